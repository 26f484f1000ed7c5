// Playing a key tape on an archive without a terminal: the shell runs on the
// in-memory host, whose clock is virtual, so a Pause or a tape's wait takes
// no time on the wall and a run gives the same frames at the same moments
// every time.
//
// A tape's wait begins when the step before it is done: when the shell has
// read the key before it, or the wait before it is over. A key comes then;
// while the shell is busy (a Pause) it waits to be read, as a key typed
// ahead does, and the waits after it begin only once it is read.
//
// The screen "after a line" of the tape is the one the shell shows when it
// next asks for a key with the line's steps done (its keys taken, its wait's
// time passed), which is also the moment a user at a terminal would see it
// settle; the screen before the first line counts as line 0. Expectations
// are looked at then, against that screen; the first that fails ends the
// run. The run ends when the tape is used up at the shell's next question
// for a key, or when the shell ends it; then the waits and expectations that
// follow on the tape still count (the last screen stays, as on a terminal),
// up to a key, which no one reads.
//
// A run that goes on for longer than kLongestPlayWait of its clock without
// asking for a key (a Pause of days) fails there, at the line of the key
// before: its recording would be hours of one screen, made at the cost of
// the wait's length.
//
// A run goes out of step with its tape in silence unless told: so a key the
// shell refused (it beeped and showed nothing new), a program the archive
// would run here, and keys left over when the run ended are warnings, each
// at its tape line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/screen.h"
#include "tools/media/tape.h"

namespace tools {

// What a play run shows, told as it happens. `seconds` count from the start
// of the run on the virtual clock and never go back.
class PlayObserver {
 public:
  virtual ~PlayObserver() = default;
  // A frame: the shell presents the screen (changed or not), after `bells`
  // bell signals since the last frame.
  virtual void Frame(const console::Screen& screen, double seconds, int bells) {
    (void)screen, (void)seconds, (void)bells;
  }
  // The screen after the tape's line `line` (0: before the first), for each
  // line of keys or waits in order. May raise PlayFailure to end the run.
  virtual void Step(int line, const console::Screen& screen) { (void)line, (void)screen; }
  // A key of the tape, read by the shell at `seconds`.
  virtual void KeyRead(console::Key key, double seconds) { (void)key, (void)seconds; }
  // A tone of the PC speaker, from `start` for `seconds`.
  virtual void Tone(int frequency, double start, double seconds) {
    (void)frequency, (void)start, (void)seconds;
  }
  // The shell's own player starts the tune `bytes` (the module file `name`)
  // at `seconds`, or stops the tune that plays (`name` empty).
  virtual void Tune(const std::string& name, const std::string& bytes, double seconds) {
    (void)name, (void)bytes, (void)seconds;
  }
  // A section of the tape (a "## Title" line) begins at `seconds`.
  virtual void Marker(const std::string& title, double seconds) { (void)title, (void)seconds; }
  // The run has ended at `seconds`.
  virtual void End(double seconds) { (void)seconds; }
};

// What ends a run at a tape line: an expectation the screen does not meet.
struct PlayFailure {
  int line;
  std::string message;  // "row R, column C: expected "x", shown "y"" and the like
};

// The longest a run may work or pause at once, on its clock, in a play run:
// as long as a tape's longest wait.
inline constexpr double kLongestPlayWait = kLongestTapeWait;

struct PlayOutcome {
  int error_number = 0;  // the last Errorlevel the run reported, 0 for none
  int steps_done = 0;    // screens told to the observers: line 0 and each line of keys or waits
  double seconds = 0;    // the run's length on the virtual clock
  int unread_line = 0;   // the tape's line of the first key the run did not read
  int unread_keys = 0;   // how many keys the run did not read
  std::vector<std::pair<int, std::string>> warnings;  // tape line, message, in order
  std::optional<PlayFailure> failure;                 // the expectation that ended the run
  std::string failed_screen;                          // the screen it saw, as ScreenRowsText
};

// Reads the goldens that `expect screen` steps name, from the folder of the
// tape `tape_file`, into their steps' `golden`. ToolError for one that cannot
// be read or is no screen.
void LoadGoldens(std::vector<TapeStep>& steps, const std::string& tape_file);

// Plays `steps` on the archive's bytes in a file system of the run's own in
// memory (so files the run extracts and its temporary files vanish with it,
// and the process's folder and disk are never touched: plays in several
// threads at once keep apart); the programs the archive runs are not run.
PlayOutcome PlayTape(const std::string& archive, const std::vector<TapeStep>& steps,
                     const std::vector<PlayObserver*>& observers);

// Writes the screen after each line as DIR/NNNNN.bin, the 4000 bytes of
// character and attribute pairs, and DIR/NNNNN.txt, its rows as text
// (ScreenRowsText); NNNNN is the tape's line, 00000 the screen before it.
// Files of that form already in DIR are removed first: it holds one run's
// screens.
class ScreenFiles : public PlayObserver {
 public:
  // Makes the folder when missing; a relative one is taken from the current folder now.
  explicit ScreenFiles(const std::filesystem::path& folder);
  void Step(int line, const console::Screen& screen) override;
  // "00042.bin" for line 42 (or another extension).
  static std::string FileName(int line, const char* extension = ".bin");

 private:
  std::filesystem::path folder_;
};

// Compares the screen after each line with DIR/NNNNN.bin of an earlier
// ScreenFiles run, and ends the run at the first that differs or is missing.
class ScreenComparison : public PlayObserver {
 public:
  explicit ScreenComparison(const std::filesystem::path& folder);
  void Step(int line, const console::Screen& screen) override;

 private:
  std::filesystem::path folder_;
};

}  // namespace tools
