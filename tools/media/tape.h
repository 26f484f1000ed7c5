// Key tapes: the keys a user would press and the time between them, one step
// a line, so a run of an archive can be played without a keyboard.
//
//   # the demo's colour chart       a comment (only as a whole line)
//   5                                a key as the manifest names keys, or an
//   Down                             extended key: Up Down Left Right PgUp PgDn
//   Ctrl-Q                           Home End Ins Del F1..F12 Alt-X
//   type Hello there                 each character a key (code page 437)
//   wait 500ms                       time passes: ms or s, fractions allowed
//
// A tape reads the same for any line ending and with or without a UTF-8
// byte order mark; blanks around a step do not count; every step remembers
// its line, so a fault while the tape plays can name it too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/keys.h"

namespace tools {

struct TapeStep {
  enum class Kind { kKey, kWait };
  Kind kind;
  console::Key key = console::Key('\0');  // kKey
  double seconds = 0;                     // kWait
  int line = 0;                           // 1-based line of the tape
};

// The longest wait one line may ask for, so a slip of the finger cannot make
// a tape that runs for days.
inline constexpr double kLongestTapeWait = 3600;

// The steps of a tape in order (a `type` line gives one step per character);
// ToolError "TAPE:LINE: message" for the first bad line.
std::vector<TapeStep> ParseTape(std::string_view text, const std::string& file);

// The key a tape line names ("Enter", "PgDn", "Alt-V", "v"), or nothing.
std::optional<console::Key> TapeKey(std::string_view name);

// The name ParseTape reads back as `key`; "" when a tape can only `type` it.
std::string TapeKeyName(console::Key key);

}  // namespace tools
