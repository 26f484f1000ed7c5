// A key as the PC keyboard gives it: an ordinary key, which types one
// character (the control keys the shell acts on type their control codes),
// or an extended key, which has no character and is known by its scan code.
//
// The PC hands an extended key to a program as two characters, NUL and the
// scan code; that text is made only where the shell reads keys one character
// at a time (ReadKey). Everywhere else a key is this type, never a string.
#pragma once

#include <cstdint>

namespace console {

enum KeyCharacter : char {
  kBackspace = 8,
  kEnter = 13,
  kCtrlQ = 17,
  kCtrlX = 24,
  kEsc = 27,
};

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

}  // namespace console
