// The key codes of the PC keyboard as the shell receives them: control
// characters for the ordinary keys it acts on, and the scan codes that follow
// a NUL for the extended keys. A two-character key read as a 16-bit number
// (first character low) is its scan code times 256, so Up is 4800h.
#pragma once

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

// An extended key read as a 16-bit number: NUL low, the scan code high.
constexpr int ExtendedCode(int scan) { return scan << 8; }

}  // namespace console
