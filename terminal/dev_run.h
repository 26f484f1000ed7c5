// The run that "wadpack dev" starts (wadshell --dev FILE): it begins where
// the state file says (model/run_state.h), keeps in that file where it has
// come, shows the file's notice (a build error) over the screen, and ends at
// Ctrl-C, which the keyboard sees as a key in raw mode.
//
// DevRun stands between the shell and a host: the keys, the frames and the
// progress go through it, every other effect straight to the host. After
// Ctrl-C it shows a blank screen, so the terminal comes back clean. The file
// is rewritten whole each time its facts change, and only then, so a reader
// that waits until the run has ended reads the last place. The notice is
// drawn into a copy of each frame, never into the model, so whatever the
// archive draws, it stays until the run ends.
#pragma once

#include <optional>
#include <string>

#include "console/host.h"
#include "model/run_state.h"
#include "model/screen.h"

namespace terminal {

// The longest state file read: its facts and a notice of ten rows need far
// less, and a file that is longer (a device, a stray big file) is read only
// that far.
inline constexpr std::size_t kMostRunStateBytes = 64 * 1024;

// Reads the state file at `path` without ever blocking (a FIFO is not
// waited on) and at most kMostRunStateBytes of it: a missing or unreadable
// file knows nothing. Nothing, with the reason in `error`, when it is no
// regular file (a FIFO, a device, a socket), which is no state.
std::optional<console::RunState> ReadRunStateFile(const std::string& path, std::string* error);

class DevRun : public console::Keyboard, public console::Display, public console::Progress {
 public:
  // Reads the state file at `path` (missing, unreadable or no regular file:
  // nothing known) over `inner`.
  DevRun(std::string path, console::Host inner);
  // The run beginning at `start`, read from `path` (ReadRunStateFile).
  DevRun(std::string path, console::RunState start, console::Host inner);

  // `inner` with the keys, the frames and the progress taken through this run.
  console::Host host();
  // What the file said at the start.
  const console::RunState& start() const { return start_; }

  void Offer(const console::KeyOffer& offer) override { inner_.keyboard.Offer(offer); }
  std::optional<console::Key> WaitKey(int timeout_ms) override;
  std::optional<console::Key> WaitKeyOrFileChange(const std::string& path) override;
  void CheckStop() override { inner_.keyboard.CheckStop(); }
  void StopWatching() override { inner_.keyboard.StopWatching(); }
  void Present(const console::Screen& screen) override;
  void SoundCardAnswered(char digit) override;
  void Reached(const console::ResumePoint& place) override;

 private:
  std::optional<console::Key> Checked(std::optional<console::Key> key);
  void Save();

  std::string path_;
  console::Host inner_;
  console::RunState start_;
  console::RunState now_;  // what the file holds from the first change on (no notice)
  console::Screen shown_;  // the last frame with the notice on it; the host keeps its address
  bool stopped_ = false;   // Ctrl-C came: the run ends on a blank screen
};

// Paints the notice's lines over the bottom rows of `screen`, white on red, a
// line longer than a row broken at a blank (at most ten rows; a longer notice
// says how many more rows it has).
void PaintNotice(console::Screen& screen, const std::string& notice);

}  // namespace terminal
