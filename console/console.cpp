/*
 * Joins the screen model, the numbered files and the host so that the user sees the current model
 * before the run waits. Present hands the model to the display and records its version and the
 * time; after a wait, Shown moves only the time. Working compares both records to decide whether
 * file work is due a new frame. ReadKey keeps the second half of an extended key between calls,
 * and Sound keeps the end times of unfinished tones.
 */
#include "console/console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "model/cp437.h"
#include "model/memory_image.h"
#include "model/runtime_error.h"

namespace console {

namespace {
constexpr double kTicksPerSecond = 18.2;
// How long work may go on without a wait before a changed screen is shown.
constexpr double kProgressFrameSeconds = 0.05;
}  // namespace

Console::Console(Host host)
    : host_(host),
      files_(host.files),
      shown_version_(screen_.version()),
      shown_at_(host_.clock.Monotonic()) {
  // Both hooks hold this object's address, so they work only while the Console stays where it was
  // built.
  files_.OnActivity([this] { Working(); });
  files_.OnPiece([this] { CheckStop(); });
}

void Console::Present() {
  for (int bells = screen_.TakeBells(); bells > 0; --bells) host_.speaker.Bell();
  host_.display.Present(screen_);
  shown_version_ = screen_.version();
  Shown();
}

void Console::Shown() { shown_at_ = host_.clock.Monotonic(); }

void Console::Working() {
  if (screen_.version() == shown_version_) return;
  // A changed model last shown at 10.00 is skipped at 10.03 and presented at 10.06.
  if (host_.clock.Monotonic() - shown_at_ < kProgressFrameSeconds) return;
  Present();
}

Key Console::WaitKey(const KeyOffer& offer) {
  for (;;) {
    Present();
    host_.keyboard.Offer(offer);
    std::optional<Key> key = host_.keyboard.WaitKey(-1);
    Shown();
    if (key) return *key;
  }
}

std::optional<Key> Console::WaitKeyOrChange(std::string_view name, const KeyOffer& offer) {
  Present();
  host_.keyboard.Offer(offer);
  std::optional<Key> key = host_.keyboard.WaitKeyOrFileChange(files_.PathOf(name));
  Shown();
  return key;
}

std::string Console::ReadKey(const KeyOffer& offer) {
  // The kept code goes out before any new wait, and 0 counts as a code because only -1 means none.
  // An extended key with scan code 72 thus reads as NUL, then "H".
  if (pending_scan_code_ >= 0) {
    std::string second(1, static_cast<char>(pending_scan_code_));
    pending_scan_code_ = -1;
    return second;
  }
  std::optional<Key> key;
  while (!key) {
    Present();
    host_.keyboard.Offer(offer);
    key = host_.keyboard.WaitKey(-1);
    Shown();
  }
  // An extended key reads as NUL now and its scan code on the next call.
  if (key->extended()) pending_scan_code_ = key->scan();
  return std::string(1, key->character());
}

void Console::LoadScreenImage(std::string_view name) {
  screen_.LoadMemoryImage(files_.ReadExisting(name, kMaxImageSize));
}

void Console::Sound(double frequency, double ticks) {
  Require(frequency >= 37 && frequency <= 32767);
  Require(ticks >= 0 && ticks <= 65535);
  Clock& clock = host_.clock;
  auto drop_finished = [&] {
    double now = clock.Monotonic();
    while (!tone_ends_.empty() && tone_ends_.front() <= now) tone_ends_.pop_front();
  };
  drop_finished();
  // With tones ending at 1.0 and 2.0, a third waits here until 1.0 and then starts at 2.0, so
  // tones follow each other without overlap.
  while (tone_ends_.size() >= 2) {
    Present();
    // The clock may pass the first end between two readings; the 1 ms floor keeps the sleep above
    // zero.
    clock.Sleep(std::max(0.001, tone_ends_.front() - clock.Monotonic()));
    Shown();
    drop_finished();
  }
  double start = tone_ends_.empty() ? clock.Monotonic() : tone_ends_.back();
  double seconds = ticks / kTicksPerSecond;
  tone_ends_.push_back(start + seconds);
  host_.speaker.Tone(static_cast<int>(std::lround(frequency)), start, seconds);
}

void Console::Bell() { host_.speaker.Bell(); }

double Console::ClockSeconds() {
  WallTime t = host_.clock.Now();
  return t.hour * 3600 + t.minute * 60 + t.second + t.hundredths / 100.0;
}

std::string Console::CurrentDate() {
  WallTime t = host_.clock.Now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.month, t.day, t.year);
  return text;
}

std::string Console::CurrentTime() {
  WallTime t = host_.clock.Now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

void Console::Wait(double seconds) {
  Present();
  host_.clock.Sleep(seconds);
  Shown();
}

void Console::RunCommand(std::string_view written, std::string_view quoted) {
  // The limit is tested on the line as written, so quoting may make the line that runs longer than
  // that.
  Require(written.size() <= kMaxCommandLine);
  // An extended key typed into a line leaves its NUL there; the interpreter
  // would take the line only up to it.
  std::string line;
  std::remove_copy(quoted.begin(), quoted.end(), std::back_inserter(line), '\0');
  Present();
  host_.commands.Run(ToHostText(line), screen_);
  Shown();
}

std::int32_t Console::FreeBufferSpace() { return host_.buffer_space.FreeBufferSpace(); }

}  // namespace console
