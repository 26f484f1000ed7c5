// A live run recorded as asciicast v2 (vt/asciicast.h): each frame the shell
// presents, as its own renderer draws it for an 80 x 25 terminal in 256
// colours, timed by the monotonic clock from the recording's start. The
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

class CastFile {
 public:
  // Creates the file, or empties one that holds nothing or an earlier
  // recording, and writes the header, the recording starting at `start`
  // (Monotonic seconds); nullptr with a message when it cannot be written or
  // is a file of another kind (the archive itself, say), which is left alone.
  static std::unique_ptr<CastFile> Create(const std::string& path, double start,
                                          std::string* error);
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
  CastFile(int fd, double start);
  void Write(const std::string& line);
  // Writes what the file takes of `held_` now; false (and the recording
  // ended) on an error.
  bool Flush();
  void Drop(const std::string& problem);

  int fd_;
  std::string held_;  // what the file has not taken yet
  std::string problem_;
  double start_;
  vt::Renderer renderer_;
};

}  // namespace terminal
