#include "web/browser_keys.h"

#include <cstdint>

#include "model/cp437.h"
#include "model/keys.h"
#include "model/utf8.h"

namespace web {

namespace {

using console::Key;

struct NamedKey {
  std::string_view name;
  int scan;
};

constexpr NamedKey kNamedKeys[] = {
    {"ArrowUp", console::kUp},       {"ArrowDown", console::kDown}, {"ArrowLeft", console::kLeft},
    {"ArrowRight", console::kRight}, {"PageUp", console::kPgUp},    {"PageDown", console::kPgDn},
    {"Home", console::kHome},        {"End", console::kEnd},        {"Insert", console::kIns},
    {"Delete", console::kDel},       {"F11", console::kF11},        {"F12", console::kF12},
};

// The character a physical key types unshifted on the PC's keyboard, for
// the keys that make Ctrl and Alt keys ("KeyA" is 'a', "Digit1" '1'); NUL
// for the others.
char PlainCharacterOf(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return static_cast<char>(code[3] - 'A' + 'a');
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return code[5];
  if (code == "Minus") return '-';
  if (code == "Equal") return '=';
  return '\0';
}

// The one Unicode character of a `key` value, or nothing when it names a key.
std::optional<char32_t> SingleCharacter(std::string_view key) {
  if (key.empty()) return std::nullopt;
  const console::Utf8Char c = console::DecodeUtf8(key);
  if (c.kind != console::Utf8Char::Kind::kCharacter || c.length != key.size()) return std::nullopt;
  return c.cp;
}

}  // namespace

std::optional<Key> KeyFromBrowser(std::string_view key, std::string_view code, int modifiers) {
  const bool ctrl = (modifiers & kCtrlHeld) != 0;
  const bool alt = (modifiers & kAltHeld) != 0;
  if ((modifiers & kMetaHeld) != 0 || (ctrl && alt)) return std::nullopt;  // AltGr, system keys

  if (key == "Enter") return Key(console::kEnter);
  if (key == "Backspace") return Key(console::kBackspace);
  if (key == "Escape") return Key(console::kEsc);
  // Shift-Tab stays the browser's, so the keyboard can always leave the screen.
  if (key == "Tab") return (modifiers & kShiftHeld) ? std::nullopt : std::optional<Key>('\t');
  for (const NamedKey& named : kNamedKeys)
    if (key == named.name) return Key::Extended(named.scan);
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    int n = 0;
    for (char c : key.substr(1)) n = c >= '0' && c <= '9' ? n * 10 + (c - '0') : 100;
    if (n >= 1 && n <= 10) return Key::Extended(console::kF1 + n - 1);
  }

  const char plain = PlainCharacterOf(code);
  if (ctrl) {
    if (plain >= 'a' && plain <= 'z') return Key(static_cast<char>(plain - 'a' + 1));
    return std::nullopt;
  }
  if (alt) return plain != '\0' ? console::AltKey(plain) : std::nullopt;
  std::optional<char32_t> cp = SingleCharacter(key);
  if (!cp || *cp < 0x20 || *cp == 0x7F) return std::nullopt;
  std::optional<std::uint8_t> pc = console::UnicodeToCp437(*cp);
  if (!pc || *pc == 0) return std::nullopt;
  return Key(static_cast<char>(*pc));
}

}  // namespace web
