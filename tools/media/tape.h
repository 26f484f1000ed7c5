// Key tapes: the keys a user would press, the time between them and what the
// screen must show, one step a line, so a run of an archive can be played
// and tested without a keyboard.
//
//   # the demo's colour chart       a comment (only as a whole line)
//   ## The viewer                    a section: a marker in a recording
//   5                                a key as the manifest names keys, or an
//   Down                             extended key: Up Down Left Right PgUp PgDn
//   Ctrl-Q                           Home End Ins Del F1..F12 Alt-X
//   Down 3                           a key pressed 3 times
//   type Hello there                 each character a key (code page 437)
//   type@80ms Hello                  each character 80 ms after the one before
//   wait 500ms                       time passes: ms or s, fractions allowed
//   wait until "Done"                time passes until the screen shows it (at
//   wait until "Done" within 30s     most 10 s, or the time given), else a failure
//   set key-delay 100ms              each later key comes that long after the
//                                    step before it (0ms: at once again)
//   expect "Main menu"               the screen shows the text somewhere
//   expect row 3 "Sound"             row 3 (1..25) begins with the text
//   expect screen menu.txt           the screen is the golden: rows as UTF-8
//                                    text (.txt) or 4000 bytes of cells (.bin)
//
// Quoted texts take \" and \\ for a quote and a backslash; they are code page
// 437, written in UTF-8, as typed text is. A golden's name is taken from the
// tape's folder.
//
// A tape reads the same for any line ending and with or without a UTF-8
// byte order mark; blanks around a step do not count; every step remembers
// its line, so a fault while the tape plays can name it too. A tape with
// mistakes is refused whole, every bad line told.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/keys.h"
#include "tools/make/names.h"

namespace tools {

struct TapeStep {
  enum class Kind {
    kKey,           // `key`, `seconds` after the step before it is done
    kWait,          // `seconds` pass
    kWaitUntil,     // time passes until a row shows `text`, at most `seconds`
    kExpect,        // row `row` begins with `text`; any row shows it when `row` is 0
    kExpectScreen,  // the screen is the golden `text` names
    kMarker,        // a section of the tape begins, titled `text` (UTF-8)
  };
  Kind kind = Kind::kKey;
  console::Key key = console::Key('\0');
  double seconds = 0;
  std::string text;  // code page 437 but for a marker's title and a golden's name
  int row = 0;
  int line = 0;        // 1-based line of the tape
  std::string golden;  // kExpectScreen: the golden's bytes, once loaded (tools/play.h)
};

// The longest wait one line may ask for, so a slip of the finger cannot make
// a tape that runs for days.
inline constexpr double kLongestTapeWait = 3600;
// How long `wait until` waits when the tape does not say.
inline constexpr double kDefaultWaitUntil = 10;
// The most times one line may repeat a key.
inline constexpr int kMostRepeats = 1000;

// A tape refused: every bad line, in order; what() tells them all, one a line.
class TapeError : public ToolError {
 public:
  TapeError(const std::string& file, std::vector<std::pair<int, std::string>> problems);
  const char* what() const noexcept override { return all_.c_str(); }
  const std::vector<std::pair<int, std::string>>& problems() const { return problems_; }

 private:
  std::vector<std::pair<int, std::string>> problems_;
  std::string all_;
};

// The steps of a tape in order (a `type` line or a repeated key gives one
// step per key); TapeError for a tape with bad lines.
std::vector<TapeStep> ParseTape(std::string_view text, const std::string& file);

// The keys a tape names (model/key_names.h).
using console::TapeKey;
using console::TapeKeyName;

// A quoted tape text that reads back as these UTF-8 bytes.
std::string TapeQuoted(std::string_view utf8);

}  // namespace tools
