// A live run recorded as asciicast v2 (vt/asciicast.h): each frame the shell
// presents, as its own renderer draws it for an 80 x 25 terminal in 256
// colours, timed by the monotonic clock from the recording's start, each
// pause cut to the idle limit when one is set. The
// terminal's size does not matter to it, and a program the archive runs,
// which writes to the terminal itself, is not in it: the recording shows the
// shell's screens. Input is never recorded.
//
// Every line goes to the file as soon as it is made, so a run killed at any
// moment leaves a recording complete up to its last frame. The writes never
// block the run: a FIFO or device takes what it can, the rest waits in
// memory for the next frame, and a recording whose reader falls more than
// kMostBehind bytes behind (or has none at all) is dropped, not waited for.
#pragma once

#include <memory>
#include <string>

#include "model/screen.h"
#include "vt/renderer.h"

namespace terminal {

// How a live run is recorded (a cast, a tape).
struct RecordingOptions {
  // An existing file that holds anything is refused unless this is set, as
  // a recorder must not lose an earlier recording to a slip.
  bool overwrite = false;
  // The longest pause a recording keeps, in seconds (0: all of it): a user
  // who left the run for lunch makes no hour of stillness.
  double idle_limit = 0;
};

// Opens a recording's file: created, or emptied when `options` allow an
// earlier one to go, never one holding anything else than `mark` at its
// start (the archive itself, say), which is left alone; a FIFO or a device
// as it is, without blocking. -1 with a message.
int OpenRecording(const std::string& path, const std::string& mark, const RecordingOptions& options,
                  std::string* error);

class CastFile {
 public:
  // Creates the file (OpenRecording) and writes the header, the recording
  // starting at `start` (Monotonic seconds); nullptr with a message.
  static std::unique_ptr<CastFile> Create(const std::string& path, double start, std::string* error,
                                          const RecordingOptions& options = {.overwrite = true});
  ~CastFile();
  CastFile(const CastFile&) = delete;
  CastFile& operator=(const CastFile&) = delete;

  // Records the frame that brings the recording to `screen` at `now` (its
  // renderer reads the screen's scroll hints at its own place), after a bell
  // when `bell`; nothing when nothing changed. A write that fails ends the
  // recording quietly: the run goes on.
  void Frame(const console::Screen& screen, bool bell, double now);
  // Writes what is still held, waiting up to `wait_ms` for the reader to
  // take it; the recording ends here.
  void Finish(int wait_ms);
  // Why the recording ended before the run did ("" while it goes on), for a
  // word once the terminal is handed back.
  const std::string& problem() const { return problem_; }

  // How far a recording's reader may fall behind before the recording is dropped.
  static constexpr std::size_t kMostBehind = 1 << 20;

 private:
  CastFile(int fd, double start, double idle_limit);
  void Write(const std::string& line);
  // Writes what the file takes of `held_` now; false (and the recording
  // ended) on an error.
  bool Flush();
  void Drop(const std::string& problem);

  int fd_;
  std::string held_;  // what the file has not taken yet
  std::string problem_;
  double idle_limit_;
  double last_ = 0;      // the real moment of the last frame
  double recorded_ = 0;  // its moment in the recording, pauses cut to the idle limit
  vt::Renderer renderer_;
};

}  // namespace terminal
