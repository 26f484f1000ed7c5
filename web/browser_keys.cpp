#include "web/browser_keys.h"

#include <cstdint>

#include "console/cp437.h"
#include "console/keys.h"

namespace web {

namespace {

using console::Key;

Key Extended(int scan) { return Key{'\0', static_cast<char>(scan)}; }

// The scan codes of the letter keys, A to Z, which the PC sends after a NUL for Alt letters.
constexpr std::uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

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

// The letter of a physical letter key ("KeyA" is 0), or -1.
int LetterOf(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return code[3] - 'A';
  return -1;
}

// The one Unicode character of a `key` value, or nothing when it names a key.
std::optional<char32_t> SingleCharacter(std::string_view key) {
  if (key.empty()) return std::nullopt;
  auto lead = static_cast<unsigned char>(key[0]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || key.size() != length) return std::nullopt;
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto c = static_cast<unsigned char>(key[i]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (c & 0x3F);
  }
  return cp;
}

}  // namespace

std::optional<Key> KeyFromBrowser(std::string_view key, std::string_view code, int modifiers) {
  const bool ctrl = (modifiers & kCtrlHeld) != 0;
  const bool alt = (modifiers & kAltHeld) != 0;
  if ((modifiers & kMetaHeld) != 0 || (ctrl && alt)) return std::nullopt;  // AltGr, system keys

  if (key == "Enter") return Key(1, console::kEnter);
  if (key == "Backspace") return Key(1, console::kBackspace);
  if (key == "Escape") return Key(1, console::kEsc);
  if (key == "Tab") return Key(1, '\t');
  for (const NamedKey& named : kNamedKeys)
    if (key == named.name) return Extended(named.scan);
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    int n = 0;
    for (char c : key.substr(1)) n = c >= '0' && c <= '9' ? n * 10 + (c - '0') : 100;
    if (n >= 1 && n <= 10) return Extended(console::kF1 + n - 1);
  }

  const int letter = LetterOf(code);
  if (ctrl) {
    if (letter >= 0) return Key(1, static_cast<char>(letter + 1));
    return std::nullopt;
  }
  if (alt) {
    if (letter >= 0) return Extended(kLetterScan[letter]);
    return std::nullopt;
  }
  std::optional<char32_t> cp = SingleCharacter(key);
  if (!cp || *cp < 0x20 || *cp == 0x7F) return std::nullopt;
  std::optional<std::uint8_t> pc = console::UnicodeToCp437(*cp);
  if (!pc || *pc == 0) return std::nullopt;
  return Key(1, static_cast<char>(*pc));
}

int KeyNumber(const Key& key) {
  if (key.size() >= 2 && key[0] == '\0') return static_cast<std::uint8_t>(key[1]) << 8;
  return key.empty() ? 0 : static_cast<std::uint8_t>(key[0]);
}

Key KeyFromNumber(int number) {
  if (number >= 256) return Extended(number >> 8);
  return Key(1, static_cast<char>(number));
}

}  // namespace web
