/*
 * Turns key names into codes or keys and back, using two tables and a few computed ranges. The
 * tape functions look for an extended key first and fall back on KeyCode and KeyName for ordinary
 * ones. Searches take the first match, so the order of the tables and of the tests decides which
 * name a code gets.
 */
#include "model/key_names.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

#include "model/cp437.h"

namespace console {

namespace {

struct NamedKey {
  const char* name;
  int code;
};
// Esc stands before Escape so that KeyName(27) gives "Esc", while both names read as 27.
constexpr std::array<NamedKey, 7> kKeyNames = {{{"startup", 0},
                                                {"Backspace", 8},
                                                {"Tab", 9},
                                                {"Enter", 13},
                                                {"Esc", 27},
                                                {"Space", 32},
                                                {"Escape", 27}}};

struct ExtendedName {
  const char* name;
  int scan;
};
constexpr ExtendedName kExtendedNames[] = {
    {"Up", kUp},     {"Down", kDown}, {"Left", kLeft}, {"Right", kRight},
    {"PgUp", kPgUp}, {"PgDn", kPgDn}, {"Home", kHome}, {"End", kEnd},
    {"Ins", kIns},   {"Del", kDel},   {"F11", kF11},   {"F12", kF12},
};

}  // namespace

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::optional<int> KeyCode(std::string_view name) {
  for (const NamedKey& k : kKeyNames)
    if (SameWord(name, k.name)) return k.code;
  if (name.size() == 6 && SameWord(name.substr(0, 5), "Ctrl-")) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[5])));
    // Ctrl-C gives 'C' - 'A' + 1 = 3.
    if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 1;
  }
  // The length is tested after conversion, so a character that takes several bytes in UTF-8 still
  // counts as one code.
  std::optional<std::string> bytes = Utf8ToCp437(name);
  if (bytes && bytes->size() == 1) return static_cast<unsigned char>((*bytes)[0]);
  return std::nullopt;
}

std::string KeyName(int code) {
  // The table goes before the Ctrl range, so 8, 9 and 13 become Backspace, Tab and Enter instead
  // of Ctrl-H, Ctrl-I and Ctrl-M.
  for (const NamedKey& k : kKeyNames)
    if (k.code == code) return k.name;
  if (code >= 1 && code <= 26) return std::string("Ctrl-") + static_cast<char>('A' + code - 1);
  if (code > 32 && code < 127 && !(code >= 'a' && code <= 'z'))
    return std::string(1, static_cast<char>(code));
  return "";
}

std::optional<Key> TapeKey(std::string_view name) {
  for (const ExtendedName& e : kExtendedNames)
    if (SameWord(name, e.name)) return Key::Extended(e.scan);
  if ((name.size() == 2 || name.size() == 3) && (name[0] == 'F' || name[0] == 'f')) {
    int n = std::atoi(std::string(name.substr(1)).c_str());
    // atoi would read "F1x" as 1, so each character after the F must be a digit. F10 gives 59 + 10
    // - 1 = 68; F11 and F12 were already found in the table.
    bool digits = std::isdigit(static_cast<unsigned char>(name[1])) &&
                  (name.size() == 2 || std::isdigit(static_cast<unsigned char>(name[2])));
    if (digits && n >= 1 && n <= 10) return Key::Extended(kF1 + n - 1);
  }
  if (name.size() == 5 && SameWord(name.substr(0, 4), "Alt-")) return AltKey(name[4]);
  // "startup" is code 0, which a manifest may name but no tape key types.
  if (std::optional<int> code = KeyCode(name); code && *code != 0)
    return Key(static_cast<char>(*code));
  return std::nullopt;
}

std::string TapeKeyName(Key key) {
  if (key.extended()) {
    for (const ExtendedName& e : kExtendedNames)
      if (key.scan() == e.scan) return e.name;
    if (key.scan() >= kF1 && key.scan() < kF1 + 10)
      return "F" + std::to_string(key.scan() - kF1 + 1);
    // AltKey has no inverse, so each character it accepts is tried until one gives this key: scan
    // code 47 is found at V.
    for (char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-="))
      if (AltKey(c) == key) return std::string("Alt-") + c;
    return "";
  }
  auto code = static_cast<unsigned char>(key.character());
  if (code == 0) return "";
  // KeyName returns "" for lower-case letters, yet a tape must keep v and V apart.
  if (code >= 'a' && code <= 'z') return std::string(1, static_cast<char>(code));
  return KeyName(code);
}

}  // namespace console
