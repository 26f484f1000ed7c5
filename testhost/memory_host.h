// An in-memory host for tests: keys come from a script, the clock moves only
// when the program sleeps, when the test moves it, or (if the test asks) at
// each reading; tones, tunes, frames and command lines are recorded, and the free
// buffer space is whatever the test sets.
//
// When the script is used up, a blocking read raises Terminated at once and a
// poll does so after `max_idle_polls` empty polls, so a test never hangs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/host.h"
#include "console/memory_file_system.h"

namespace console {

class MemoryHost : public Keyboard,
                   public Display,
                   public Clock,
                   public Speaker,
                   public CommandRunner,
                   public Delivery,
                   public BufferSpace,
                   public Music {
 public:
  struct RecordedTone {
    int frequency;
    double start;
    double seconds;
  };

  // The run's files are in memory (files()), unless `disk` is given: then
  // they are those of the file system the test gives.
  explicit MemoryHost(FileSystem* disk = nullptr);
  Host host() {
    Host host{*this, *this, *this, *this, *this, *this, *this, *files_};
    host.music = this;
    return host;
  }
  // The files in memory (also when a disk was given, when the run sees none of them).
  MemoryFileSystem& files() { return memory_files_; }

  // Script: each entry is one key; nothing (std::nullopt) is an empty poll.
  void PushKeys(const std::vector<std::optional<Key>>& keys);
  void PushText(const std::string& text);  // one key per character
  std::size_t KeysLeft() const { return keys_.size(); }
  int max_idle_polls = 2000;

  // Clock: seconds since the epoch of a proleptic calendar, local time.
  void SetTime(int year, int month, int day, int hour, int minute, double second);
  void Advance(double seconds) { now_ += seconds; }
  // Seconds each reading of the monotonic clock moves it, as on a machine
  // where the work between two readings takes time (a slow disk).
  double busy_seconds = 0;

  std::vector<RecordedTone> tones;
  int bells = 0;
  std::vector<std::string> commands;
  // Called for each command line, e.g. to act as the program would.
  std::function<void(const std::string&)> on_command;
  // Programs that ProgramExists finds; every name when `all_programs_exist`.
  bool all_programs_exist = true;
  std::vector<std::string> programs;
  bool ProgramExists(const std::string& name) override;
  // The paths of the files handed to the user, in order.
  std::vector<std::string> delivered;
  void Delivered(const std::string& path) override { delivered.push_back(path); }
  std::int32_t free_buffer_space = 600000;
  int presents = 0;

  std::optional<Key> WaitKey(int timeout_ms) override;
  // What each wait for a key offered, in order.
  std::vector<KeyOffer> offers;
  void Offer(const KeyOffer& offer) override { offers.push_back(offer); }
  // The stop check of long work: counted, then `on_stop_check` runs (a test
  // may set `stop` there), and Terminated is raised while `stop` is set.
  int stop_checks = 0;
  bool stop = false;
  std::function<void()> on_stop_check;
  void CheckStop() override;
  // Called for each frame, e.g. to record what it showed.
  std::function<void(const Screen&)> on_present;
  void Present(const Screen& screen) override {
    ++presents;
    if (on_present) on_present(screen);
  }
  WallTime Now() override;
  double Monotonic() override { return now_ += busy_seconds; }
  void Sleep(double seconds) override { now_ += seconds > 0 ? seconds : 0; }
  void Bell() override { ++bells; }
  void Tone(int frequency, double start, double seconds) override {
    tones.push_back({frequency, start, seconds});
  }
  void Run(const std::string& line, const Screen&) override;
  std::int32_t FreeBufferSpace() override { return free_buffer_space; }

  // The player's work, in order, each at the clock's time: a tune started
  // (its name and bytes) or stopped (no name).
  struct RecordedTune {
    double at;  // Monotonic seconds
    std::string name;
    std::string bytes;
  };
  std::vector<RecordedTune> tunes;
  std::vector<std::string> unplayable;
  void Play(const std::string& name, const std::string& tune) override {
    tunes.push_back({now_, name, tune});
  }
  void Stop() override { tunes.push_back({now_, "", ""}); }
  void Unplayable(const std::string& why) override { unplayable.push_back(why); }

 private:
  MemoryFileSystem memory_files_;
  FileSystem* files_;
  std::deque<std::optional<Key>> keys_;
  int idle_polls_ = 0;
  double now_ = 0;  // seconds since 1970-01-01 00:00 local
};

}  // namespace console
