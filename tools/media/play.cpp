#include "tools/media/play.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "console/console.h"
#include "driver/shell.h"
#include "model/runtime_error.h"
#include "testhost/memory_host.h"
#include "tools/atomic_output.h"
#include "tools/make/names.h"

namespace tools {

namespace {

// The in-memory host playing a tape. Time is counted in whole microseconds,
// so a tape's waits add up exactly however many polls they span.
class TapeHost : public console::MemoryHost {
 public:
  TapeHost(const std::vector<TapeStep>& steps, const std::vector<PlayObserver*>& observers)
      : steps_(steps), observers_(observers) {
    all_programs_exist = true;
  }

  std::optional<console::Key> WaitKey(int timeout_ms) override {
    TellSettled();
    for (;;) {
      if (next_ >= steps_.size()) throw console::Terminated();
      std::int64_t due = Due();
      bool key = steps_[next_].kind == TapeStep::Kind::kKey;
      if (due <= micros_) {
        done_at_ = key ? micros_ : due;
        ++next_;
        if (key) return steps_[next_ - 1].key;
        TellSettled();
        continue;
      }
      // The next step is yet to come: time passes until it or the timeout.
      std::int64_t until =
          timeout_ms < 0 ? due
                         : std::min<std::int64_t>(due, micros_ + timeout_ms * std::int64_t{1000});
      Pass(until - micros_);
      if (until < due) return std::nullopt;
    }
  }

  // Nothing but the shell itself writes the files of a headless run, so a
  // wait for a key need not wake to look at one: the first call for a path
  // answers at once, as a host must, and the others wait for the tape.
  std::optional<console::Key> WaitKeyOrFileChange(const std::string& path) override {
    if (path != watched_) {
      watched_ = path;
      return std::nullopt;
    }
    return WaitKey(-1);
  }

  void Present(const console::Screen& screen) override {
    MemoryHost::Present(screen);
    screen_ = &screen;
    int rung = bells - bells_told_;
    bells_told_ = bells;
    for (PlayObserver* o : observers_) o->Frame(screen, Seconds(), rung);
  }

  double Monotonic() override { return Seconds(); }
  // The wall clock starts where the in-memory host's does and follows the
  // virtual one to the microsecond, so a Pause ends on the same poll each time.
  console::WallTime Now() override {
    SetTime(2026, 12, 21, 12, 0, static_cast<double>(micros_ / 1000000));
    console::WallTime t = MemoryHost::Now();
    t.hundredths = static_cast<int>(micros_ % 1000000 / 10000);
    return t;
  }
  void Sleep(double seconds) override {
    Pass(seconds > 0 ? std::max<std::int64_t>(1, std::llround(seconds * 1e6)) : 0);
  }

  // Once the shell has ended: the screen stays as it left it while the
  // waits that follow on the tape pass, up to a key, which nobody reads.
  void Finish() {
    TellSettled();
    while (next_ < steps_.size() && steps_[next_].kind == TapeStep::Kind::kWait) {
      micros_ = std::max(micros_, Due());
      done_at_ = Due();
      ++next_;
      TellSettled();
    }
    for (PlayObserver* o : observers_) o->End(Seconds());
  }
  // The line of the first key the run did not read, 0 when it read them all.
  int UnreadLine() const { return next_ < steps_.size() ? steps_[next_].line : 0; }
  int told() const { return told_; }
  double Seconds() const { return static_cast<double>(micros_) / 1e6; }

 private:
  void Pass(std::int64_t micros) { micros_ += micros; }
  // When the next step happens: a key as soon as the step before it is done
  // (typed ahead if the shell is busy), a wait's end its time after that.
  std::int64_t Due() const {
    const TapeStep& step = steps_[next_];
    if (step.kind == TapeStep::Kind::kKey) return done_at_;
    return done_at_ + std::llround(step.seconds * 1e6);
  }

  // The shell asks for a key (or has ended): the screen it shows is the one
  // after every step done so far.
  void TellSettled() {
    if (!screen_) return;
    while (told_ <= static_cast<int>(next_)) {
      for (PlayObserver* o : observers_) o->Step(told_, *screen_);
      ++told_;
    }
  }

  const std::vector<TapeStep>& steps_;
  const std::vector<PlayObserver*>& observers_;
  std::size_t next_ = 0;      // the next step to happen
  std::int64_t done_at_ = 0;  // when the step before it was done: a key read, a wait over
  int told_ = 0;              // screens told: steps 0..told_-1
  std::int64_t micros_ = 0;
  int bells_told_ = 0;
  const console::Screen* screen_ = nullptr;
  std::string watched_;  // the file the last wait for a key or a change named
};

// A private folder that goes away with everything in it, and the current
// folder moved into it meanwhile (the shell finds its archive there).
class PrivateFolder {
 public:
  PrivateFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wadpack-play-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw ToolError(pattern, 0, "cannot make a folder to play in");
    path_ = name.data();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_, previous_;
};

}  // namespace

PlayOutcome PlayTape(const std::string& archive, const std::vector<TapeStep>& steps,
                     const std::vector<PlayObserver*>& observers) {
  PrivateFolder folder;
  WriteFileAtomically(folder.path() / "ZOK_P1.WAD", archive);
  TapeHost host(steps, observers);
  console::Console con(host.host());
  driver::Shell shell(con);
  shell.Run();
  host.Finish();
  PlayOutcome outcome;
  outcome.error_number = shell.reported_error();
  outcome.steps_done = host.told();
  outcome.seconds = host.Seconds();
  outcome.unread_line = host.UnreadLine();
  return outcome;
}

ScreenFiles::ScreenFiles(const std::filesystem::path& folder)
    : folder_(std::filesystem::absolute(folder)) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error) throw ToolError(folder_.string(), 0, "cannot be made: " + error.message());
  // The screens of an earlier run go, so that a longer one leaves none behind.
  for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
    std::string name = entry.path().filename().string();
    bool screen = name.size() == 9 && name.compare(5, 4, ".bin") == 0 &&
                  name.find_first_not_of("0123456789") == 5;
    if (screen && !std::filesystem::remove(entry.path(), error))
      throw ToolError(entry.path().string(), 0, "cannot be removed: " + error.message());
  }
  if (error) throw ToolError(folder_.string(), 0, "cannot be read: " + error.message());
}

std::string ScreenFiles::FileName(int step) {
  char name[32];
  std::snprintf(name, sizeof name, "%05d.bin", step);
  return name;
}

void ScreenFiles::Step(int step, const console::Screen& screen) {
  WriteFileAtomically(folder_ / FileName(step), screen.CellBytes());
}

}  // namespace tools
