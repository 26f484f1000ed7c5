// A key as the PC keyboard gives it: an ordinary key, which types one
// character (the control keys the shell acts on type their control codes),
// or an extended key, which has no character and is known by its scan code.
//
// The PC hands an extended key to a program as two characters, NUL and the
// scan code; that text is made only where the shell reads keys one character
// at a time (ReadKey). Everywhere else a key is this type, never a string.
//
// Alt with a letter, a digit, minus or equals is an extended key on the PC,
// its scan code that of the key's place on the keyboard; Alt with anything
// else gives the PC no key at all.
#pragma once

#include <cstdint>
#include <optional>

namespace console {

enum KeyCharacter : char {
  kBackspace = 8,
  kEnter = 13,
  kCtrlQ = 17,
  kCtrlX = 24,
  kEsc = 27,
};

// Whether a key's character code ends the run after its own definitions
// (Ctrl-Q, Ctrl-X, Esc), defined or not.
constexpr bool IsQuitKey(int code) { return code == kCtrlQ || code == kCtrlX || code == kEsc; }

// The code a key press's character runs definitions for: letters a..z are
// taken as A..Z first, so a lower-case code never runs from the keyboard.
constexpr int DefinitionKeyCode(unsigned char character) {
  return character >= 'a' && character <= 'z' ? character - 32 : character;
}

enum ScanCode : int {
  kF1 = 59,  // F1..F10 are 59..68
  kHome = 71,
  kUp = 72,
  kPgUp = 73,
  kLeft = 75,
  kRight = 77,
  kEnd = 79,
  kDown = 80,
  kPgDn = 81,
  kIns = 82,
  kDel = 83,
  kF11 = 133,
  kF12 = 134,
};

class Key {
 public:
  // The ordinary key that types `character`.
  constexpr Key(char character) : code_(static_cast<std::uint8_t>(character)) {}
  // A number is no character: an extended key is made with Extended.
  Key(int) = delete;
  // The extended key with scan code `scan` (0..255).
  static constexpr Key Extended(int scan) { return Key(static_cast<std::uint8_t>(scan), true); }

  constexpr bool extended() const { return extended_; }
  // The character an ordinary key types; NUL for an extended key, as the PC gives it.
  constexpr char character() const { return extended_ ? '\0' : static_cast<char>(code_); }
  // The scan code of an extended key; 0 for an ordinary key.
  constexpr int scan() const { return extended_ ? code_ : 0; }

  friend constexpr bool operator==(const Key&, const Key&) = default;

 private:
  constexpr Key(std::uint8_t code, bool extended) : code_(code), extended_(extended) {}

  std::uint8_t code_;
  bool extended_ = false;
};

// A key as one number, as the web page passes keys (and wadpack web writes
// an attract tape's): an ordinary key's character code, an extended key's
// scan code times 256 (the PC's two characters read as a 16-bit number).
constexpr int KeyNumber(const Key& key) {
  return key.extended() ? key.scan() << 8 : static_cast<std::uint8_t>(key.character());
}
constexpr Key KeyFromNumber(int number) {
  return number >= 256 ? Key::Extended(number >> 8) : Key(static_cast<char>(number));
}

// The key the PC gives for Alt and `c` (either case of a letter alike);
// nothing when the PC has no key for that combination.
constexpr std::optional<Key> AltKey(char c) {
  // Alt-A..Alt-Z: the scan codes of the letters' keys (Q W E R T Y U I O P
  // are 16..25, A S D F G H J K L 30..38, Z X C V B N M 44..50).
  constexpr std::uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (c >= 'a' && c <= 'z') return Key::Extended(kLetters[c - 'a']);
  if (c >= 'A' && c <= 'Z') return Key::Extended(kLetters[c - 'A']);
  // Alt-1..Alt-9 are 120..128 and Alt-0 129, as the top row runs; then Alt-- and Alt-=.
  if (c >= '1' && c <= '9') return Key::Extended(120 + (c - '1'));
  if (c == '0') return Key::Extended(129);
  if (c == '-') return Key::Extended(130);
  if (c == '=') return Key::Extended(131);
  return std::nullopt;
}

}  // namespace console
