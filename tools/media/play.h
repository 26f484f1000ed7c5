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
// The screen "after a step" is the one the shell shows when it next asks for
// a key with the step done (a key taken, a wait's time passed), which is
// also the moment a user at a terminal would see it settle; the screen
// before the first step counts as step 0. The run ends when the tape is used
// up at the shell's next question for a key, or when the shell ends it; then
// the waits that follow on the tape still pass (the last screen stays, as on
// a terminal), up to a key, which no one reads.
#pragma once

#include <filesystem>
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
  // The screen after step `step` (0: before the first).
  virtual void Step(int step, const console::Screen& screen) { (void)step, (void)screen; }
  // The run has ended at `seconds`.
  virtual void End(double seconds) { (void)seconds; }
};

struct PlayOutcome {
  int error_number = 0;  // the last Errorlevel the run reported, 0 for none
  int steps_done = 0;    // steps whose screen was told to the observers
  double seconds = 0;    // the run's length on the virtual clock
  int unread_line = 0;   // the tape's line of the first key the run did not read
};

// Plays `steps` on the archive's bytes in a private folder of its own (so
// files the run extracts and its temporary files vanish with it); the
// programs the archive runs are not run.
PlayOutcome PlayTape(const std::string& archive, const std::vector<TapeStep>& steps,
                     const std::vector<PlayObserver*>& observers);

// Writes the screen after each step as DIR/NNNNN.bin, the 4000 bytes of
// character and attribute pairs (NNNNN the step, from 00000). Files of that
// form already in DIR are removed first: it holds one run's screens.
class ScreenFiles : public PlayObserver {
 public:
  // Makes the folder when missing; a relative one is taken from the current folder now.
  explicit ScreenFiles(const std::filesystem::path& folder);
  void Step(int step, const console::Screen& screen) override;
  // "00042.bin" for step 42.
  static std::string FileName(int step);

 private:
  std::filesystem::path folder_;
};

}  // namespace tools
