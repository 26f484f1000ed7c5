// The console services the shell's logic relies on: the screen model, the
// numbered files, and the effects of the host (keys, clock, sound, programs,
// memory), with the rules that do not depend on the host kept here: the
// extended-key split of ReadKey, the tone queue, date and time formats and
// the command line's length limit and its NUL-free form.
//
// The model is shown to the user whenever the program is about to wait, and
// while it works without waiting (file work on a slow disk) whenever it has
// changed and nothing was shown for about 50 ms, so a counter counts up in
// place. A run whose work takes less than that between two waits is shown
// only at the waits.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/files.h"
#include "console/host.h"
#include "model/screen.h"

namespace console {

// The most code page characters a line for the command interpreter holds.
inline constexpr std::size_t kMaxCommandLine = 124;

class Console {
 public:
  explicit Console(Host host);

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  FileTable& files() { return files_; }
  Host& host() { return host_; }

  // Each wait for a key tells the host first what it accepts (`offer`).
  // Waits for a key, showing the screen first.
  Key WaitKey(const KeyOffer& offer = KeyOffer::AnyKey());
  // Waits for a key, showing the screen first; nothing as soon as the file
  // `name` may have changed, so the caller reads it again (the host watches
  // the file, or lets the caller look every few milliseconds).
  std::optional<Key> WaitKeyOrChange(std::string_view name,
                                     const KeyOffer& offer = KeyOffer::AnyKey());
  // The run is ending: the host watches no file any more (Keyboard::StopWatching).
  void StopWatching() { host_.keyboard.StopWatching(); }
  // Waits for a key and returns one character; an extended key gives NUL, then its scan code.
  std::string ReadKey(const KeyOffer& offer = KeyOffer::AnyKey());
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

  // Tells the host where the run now is; nothing when it does not listen.
  void Reached(const ResumePoint& place) {
    if (host_.progress) host_.progress->Reached(place);
  }
  void SoundCardAnswered(char digit) {
    if (host_.progress) host_.progress->SoundCardAnswered(digit);
  }

  // Raises Terminated when the host must end the run; long work calls it
  // between its steps (the events of a chain, the pieces of a copy).
  void CheckStop() { host_.keyboard.CheckStop(); }

  // Shows the model now.
  void Present();
  // Shows the model if it changed and the user has seen nothing newer for
  // about 50 ms (by the host's clock); the file table calls it before each operation.
  void Working();

 private:
  Host host_;
  Screen screen_;
  FileTable files_;
  int pending_scan_code_ = -1;
  std::deque<double> tone_ends_;  // Monotonic end times of queued or playing tones
  // What the user has seen: the model's version in the last frame, and the
  // Monotonic time of that frame or of the end of the last wait since.
  std::uint64_t shown_version_;
  double shown_at_;
  // Notes that the user saw the model as it is until now (a wait just ended).
  void Shown();
};

}  // namespace console
