#include "tools/media/play.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/music.h"
#include "driver/shell.h"
#include "model/cp437.h"
#include "model/runtime_error.h"
#include "testhost/memory_host.h"
#include "tools/atomic_output.h"
#include "tools/make/archive_reader.h"
#include "tools/make/names.h"
#include "tools/media/screen_text.h"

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
    asked_at_ = micros_;
    Settle();
    for (;;) {
      if (next_ >= steps_.size()) throw console::Terminated();
      const TapeStep& step = steps_[next_];
      if (Instant(step)) {
        TakeInstant(step);
        continue;
      }
      if (step.kind == TapeStep::Kind::kWaitUntil && Shows(step)) {
        done_at_ = micros_;
        ++next_;
        Settle();
        continue;
      }
      std::int64_t due = Due();
      if (due <= micros_) {
        if (step.kind == TapeStep::Kind::kWaitUntil) FailWaitUntil(step);
        done_at_ = step.kind == TapeStep::Kind::kKey ? micros_ : due;
        ++next_;
        if (step.kind == TapeStep::Kind::kKey) return Read(step);
        Settle();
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

  // A play runs no program: the keys after one go to the shell at once,
  // where at a terminal the program (and whatever it asks) would take them.
  void Run(const std::string& line, const console::Screen& screen) override {
    MemoryHost::Run(line, screen);
    std::string shown = line;
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    Warn(last_key_line_, "the run would run \"" + shown +
                             "\" here, which play does not run: the keys after it go to the "
                             "archive at once");
  }

  void Offer(const console::KeyOffer& offer) override { offer_ = offer; }

  // The machine a tape plays on has no player program, as most have not, so
  // the shell's own player takes every PlayMusic.
  bool ProgramExists(const std::string& name) override {
    return name != console::kPlayerProgram && MemoryHost::ProgramExists(name);
  }
  void Tone(int frequency, double start, double seconds) override {
    MemoryHost::Tone(frequency, start, seconds);
    for (PlayObserver* o : observers_) o->Tone(frequency, start, seconds);
  }
  void Play(const std::string& name, const std::string& tune) override {
    for (PlayObserver* o : observers_) o->Tune(name, tune, Seconds());
  }
  void Stop() override {
    for (PlayObserver* o : observers_) o->Tune("", "", Seconds());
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
  // The shell's own waits (a Pause, a tone) count towards the longest wait
  // between two questions for a key; a tape's waits pass only while it asks.
  void Sleep(double seconds) override {
    const std::int64_t micros =
        seconds > 0 ? std::max<std::int64_t>(1, std::llround(seconds * 1e6)) : 0;
    const std::int64_t longest = asked_at_ + std::llround(kLongestPlayWait * 1e6);
    if (!failure_ && micros_ + micros > longest) {
      micros_ = std::max(micros_, longest);
      Fail({last_key_line_,
            "the run waits more than an hour at once after this line (a long "
            "Pause?), which a play does not wait through: it ends here"});
    }
    Pass(micros);
  }

  // Once the shell has ended: the screen stays as it left it while the
  // waits and expectations that follow on the tape pass, up to a key, which
  // nobody reads.
  void Finish() {
    try {
      Settle();
      while (!failure_ && next_ < steps_.size() && steps_[next_].kind != TapeStep::Kind::kKey) {
        const TapeStep& step = steps_[next_];
        if (Instant(step)) {
          TakeInstant(step);
          continue;
        }
        // Nothing changes the screen any more: a wait until is met now or never.
        if (step.kind == TapeStep::Kind::kWaitUntil && !Shows(step)) FailWaitUntil(step);
        if (step.kind == TapeStep::Kind::kWait) micros_ = std::max(micros_, Due());
        done_at_ = step.kind == TapeStep::Kind::kWait ? Due() : micros_;
        ++next_;
        Settle();
      }
    } catch (const console::Terminated&) {
      // An expectation failed: the run is over already.
    }
    for (PlayObserver* o : observers_) o->End(Seconds());
  }
  // The line of the first key the run did not read, 0 when it read them all.
  int UnreadLine() const {
    if (failure_) return 0;
    for (std::size_t i = next_; i < steps_.size(); ++i)
      if (steps_[i].kind == TapeStep::Kind::kKey) return steps_[i].line;
    return 0;
  }
  int UnreadKeys() const {
    int keys = 0;
    if (!failure_)
      for (std::size_t i = next_; i < steps_.size(); ++i)
        keys += steps_[i].kind == TapeStep::Kind::kKey;
    return keys;
  }
  int told() const { return told_; }
  double Seconds() const { return static_cast<double>(micros_) / 1e6; }
  std::vector<std::pair<int, std::string>> TakeWarnings() { return std::move(warnings_); }
  const std::optional<PlayFailure>& failure() const { return failure_; }
  const std::string& failed_screen() const { return failed_screen_; }

 private:
  void Pass(std::int64_t micros) { micros_ += micros; }
  // When the next step happens: a key its delay after the step before it is
  // done (typed ahead if the shell is busy), a wait's end its time after that.
  std::int64_t Due() const {
    const TapeStep& step = steps_[next_];
    return done_at_ + std::llround(step.seconds * 1e6);
  }
  static bool Instant(const TapeStep& step) {
    return step.kind == TapeStep::Kind::kExpect || step.kind == TapeStep::Kind::kExpectScreen ||
           step.kind == TapeStep::Kind::kMarker;
  }
  std::string Cells() const { return screen_ ? screen_->CellBytes() : std::string(4000, '\0'); }
  bool Shows(const TapeStep& step) const { return ScreenShows(Cells(), step.text); }

  // An expectation or a marker: it takes no time and changes nothing.
  void TakeInstant(const TapeStep& step) {
    ++next_;
    if (step.kind == TapeStep::Kind::kMarker) {
      for (PlayObserver* o : observers_) o->Marker(step.text, Seconds());
      return;
    }
    std::string cells = Cells();
    std::optional<std::string> difference;
    if (step.kind == TapeStep::Kind::kExpectScreen)
      difference = step.golden.size() == cells.size() && step.text.ends_with(".bin")
                       ? CellsDifference(cells, step.golden)
                       : TextDifference(cells, step.golden);
    else if (step.row > 0)
      difference = RowDifference(cells, step.row, step.text);
    else if (!ScreenShows(cells, step.text))
      difference = "expected " + TapeQuoted(console::Cp437ToUtf8(step.text)) +
                   " on the screen, which does not show it";
    if (difference) Fail({step.line, *difference});
  }

  [[noreturn]] void FailWaitUntil(const TapeStep& step) {
    char bound[32];
    std::snprintf(bound, sizeof bound, "%g s", step.seconds);
    Fail({step.line, "waited " + std::string(bound) + " for " +
                         TapeQuoted(console::Cp437ToUtf8(step.text)) +
                         ", which the screen did not show"});
  }

  [[noreturn]] void Fail(PlayFailure failure) {
    failed_screen_ = ScreenRowsText(Cells());
    failure_ = std::move(failure);
    throw console::Terminated();
  }

  console::Key Read(const TapeStep& step) {
    last_key_line_ = step.line;
    pending_ = step;
    pending_cells_ = Cells();
    pending_bells_ = bells;
    pending_offered_ = Offered(step.key);
    for (PlayObserver* o : observers_) o->KeyRead(step.key, Seconds());
    return step.key;
  }

  // Whether the wait that reads `key` takes it: any key, or one of its keys
  // (a letter in either case, as the key table takes letters).
  bool Offered(console::Key key) const {
    if (offer_.kind != console::KeyOffer::Kind::kKeys) return true;
    for (const console::Key& k : offer_.keys) {
      if (k == key) return true;
      if (!k.extended() && !key.extended() &&
          console::DefinitionKeyCode(static_cast<unsigned char>(k.character())) ==
              console::DefinitionKeyCode(static_cast<unsigned char>(key.character())))
        return true;
    }
    return false;
  }

  void Warn(int line, std::string message) {
    if (warnings_.size() < kMostWarnings) warnings_.emplace_back(line, std::move(message));
  }

  // The shell asks for a key (or has ended): the key before, if refused,
  // is told, and so is the screen after every line done so far.
  void Settle() {
    if (pending_) {
      bool beeped = bells > pending_bells_;
      if ((beeped || !pending_offered_) && Cells() == pending_cells_) {
        std::string name = TapeKeyName(pending_->key);
        if (name.empty())
          name = TapeQuoted(console::Cp437ToUtf8(std::string(1, pending_->key.character())));
        Warn(pending_->line, name + (beeped ? " was refused here (the run beeped and showed "
                                              "nothing new)"
                                            : " does nothing here (no key definition takes it)"));
      }
      pending_.reset();
    }
    if (!screen_) return;
    try {
      if (told_ == 0) {
        for (PlayObserver* o : observers_) o->Step(0, *screen_);
        told_ = 1;
      }
      for (; told_steps_ < next_; ++told_steps_) {
        const TapeStep& step = steps_[told_steps_];
        bool last_of_line =
            told_steps_ + 1 == steps_.size() || steps_[told_steps_ + 1].line != step.line;
        if (!last_of_line || Instant(step)) continue;
        for (PlayObserver* o : observers_) o->Step(step.line, *screen_);
        ++told_;
      }
    } catch (PlayFailure& failure) {
      ++told_steps_;
      Fail(std::move(failure));
    }
  }

  // Enough to put a run out of step in words; a tape that goes on long after
  // that says nothing more worth reading.
  static constexpr std::size_t kMostWarnings = 100;

  const std::vector<TapeStep>& steps_;
  const std::vector<PlayObserver*>& observers_;
  std::size_t next_ = 0;        // the next step to happen
  std::size_t told_steps_ = 0;  // steps whose line's screen has been told
  std::int64_t done_at_ = 0;    // when the step before it was done: a key read, a wait over
  int told_ = 0;                // screens told
  std::int64_t micros_ = 0;
  std::int64_t asked_at_ = 0;  // when the shell last asked for a key
  int bells_told_ = 0;
  const console::Screen* screen_ = nullptr;
  std::string watched_;  // the file the last wait for a key or a change named
  // The key last read, until the shell next asks: the screen and the bells then.
  std::optional<TapeStep> pending_;
  std::string pending_cells_;
  int pending_bells_ = 0;
  bool pending_offered_ = true;
  console::KeyOffer offer_;  // what the wait for the next key takes
  int last_key_line_ = 0;
  std::vector<std::pair<int, std::string>> warnings_;
  std::optional<PlayFailure> failure_;
  std::string failed_screen_;
};

}  // namespace

PlayOutcome PlayTape(const std::string& archive, const std::vector<TapeStep>& steps,
                     const std::vector<PlayObserver*>& observers) {
  // The run's files are the host's, in memory: the archive alone at first,
  // and whatever the run makes goes with the host.
  TapeHost host(steps, observers);
  host.files().Put("ZOK_P1.WAD", archive);
  console::Console con(host.host());
  driver::Shell shell(con);
  shell.Run();
  host.Finish();
  PlayOutcome outcome;
  outcome.error_number = shell.reported_error();
  outcome.steps_done = host.told();
  outcome.seconds = host.Seconds();
  outcome.unread_line = host.UnreadLine();
  outcome.unread_keys = host.UnreadKeys();
  outcome.warnings = host.TakeWarnings();
  outcome.failure = host.failure();
  outcome.failed_screen = host.failed_screen();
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
    bool screen = name.size() == 9 &&
                  (name.compare(5, 4, ".bin") == 0 || name.compare(5, 4, ".txt") == 0) &&
                  name.find_first_not_of("0123456789") == 5;
    if (screen && !std::filesystem::remove(entry.path(), error))
      throw ToolError(entry.path().string(), 0, "cannot be removed: " + error.message());
  }
  if (error) throw ToolError(folder_.string(), 0, "cannot be read: " + error.message());
}

std::string ScreenFiles::FileName(int line, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "%05d%s", line, extension);
  return name;
}

void ScreenFiles::Step(int line, const console::Screen& screen) {
  std::string cells = screen.CellBytes();
  WriteFileAtomically(folder_ / FileName(line), cells);
  WriteFileAtomically(folder_ / FileName(line, ".txt"), ScreenRowsText(cells));
}

ScreenComparison::ScreenComparison(const std::filesystem::path& folder)
    : folder_(std::filesystem::absolute(folder)) {
  if (!std::filesystem::is_directory(folder_))
    throw ToolError(folder_.string(), 0, "is no folder of screens (wadpack play --screens)");
}

void ScreenComparison::Step(int line, const console::Screen& screen) {
  std::filesystem::path golden = folder_ / ScreenFiles::FileName(line);
  std::error_code error;
  if (!std::filesystem::is_regular_file(golden, error))
    throw PlayFailure{line, "expected the screen of " + golden.string() + ", which is missing"};
  std::string want = ReadWholeFile(golden.string());
  if (want.size() != 4000)
    throw PlayFailure{line, golden.string() + " is no screen (4000 bytes of cells)"};
  if (std::optional<std::string> difference = CellsDifference(screen.CellBytes(), want))
    throw PlayFailure{line, *difference + " (against " + golden.string() + ")"};
}

void LoadGoldens(std::vector<TapeStep>& steps, const std::string& tape_file) {
  std::filesystem::path folder = std::filesystem::absolute(tape_file).parent_path();
  for (TapeStep& step : steps) {
    if (step.kind != TapeStep::Kind::kExpectScreen) continue;
    std::filesystem::path golden = folder / step.text;
    std::error_code error;
    if (!std::filesystem::is_regular_file(golden, error))
      throw ToolError(tape_file, step.line, "expect screen: " + golden.string() + " is missing");
    step.golden = ReadWholeFile(golden.string());
    if (step.text.ends_with(".bin") && step.golden.size() != 4000)
      throw ToolError(tape_file, step.line,
                      "expect screen: " + step.text + " is no screen (4000 bytes of cells)");
  }
}

}  // namespace tools
