// The console services the shell's logic relies on: the screen model, the
// numbered files, and the effects of the host (keys, clock, sound, programs,
// memory), with the rules that do not depend on the host kept here: the
// extended-key split of ReadKey, the tone queue, date and time formats and
// the command line's length limit and its NUL-free form.
//
// The model is shown to the user whenever the program is about to wait.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/files.h"
#include "console/host.h"
#include "console/screen.h"

namespace console {

class Console {
 public:
  explicit Console(Host host);

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  FileTable& files() { return files_; }
  Host& host() { return host_; }

  // Returns at once: the key waiting, or nothing.
  std::optional<Key> PollKey();
  // Waits for a key and returns one character; an extended key gives NUL, then its scan code.
  std::string ReadKey();
  // Loads a memory-image file into the screen; the cursor and colours stay.
  void LoadScreenImage(std::string_view name);

  // Queues a tone (37..32767 Hz, else error 5) of `ticks` clock ticks, first
  // waiting while two or more earlier tones are queued or playing.
  void Sound(double frequency, double ticks);
  // Rings the error signal once.
  void Bell();

  // Seconds since midnight, with hundredths.
  double ClockSeconds();
  // "mm-dd-yyyy" and "hh:mm:ss".
  std::string CurrentDate();
  std::string CurrentTime();
  // Waits about `seconds`, showing the screen first.
  void Wait(double seconds);

  // Runs a line (at most 124 code page characters, else error 5), handed to
  // the host in UTF-8 without its NUL bytes, so no line is cut short on its
  // way, and waits for it to end.
  void RunCommand(std::string_view line) { RunCommand(line, line); }
  // Runs `quoted`, the line the shell made of `written` by quoting its user's
  // part for safety; the limit holds for the line as written.
  void RunCommand(std::string_view written, std::string_view quoted);
  std::int32_t FreeBufferSpace();

  // Shows the model now.
  void Present();

 private:
  Host host_;
  Screen screen_;
  FileTable files_;
  int pending_scan_code_ = -1;
  std::deque<double> tone_ends_;  // Monotonic end times of queued or playing tones
};

}  // namespace console
