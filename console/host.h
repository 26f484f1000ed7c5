// The effects the shell needs from the machine it runs on, one small
// interface each: keys, terminal output, time, sound, child programs, the
// file system (console/file_system.h), files handed to the user and the
// space for copy buffers. The terminal host, the browser
// host and the in-memory test host all provide all of them, so everything
// above this line runs unchanged in a unit test and in a web page. Two more
// are optional: Progress, where the run has come, for a host that starts a
// later run there, and Music, the shell's own player.
//
// Any wait may raise Terminated when the host must end the run, and so may
// the stop check that long work makes between its steps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/file_system.h"
#include "model/keys.h"
#include "model/run_state.h"

namespace console {

class Screen;

// What the coming wait for a key accepts, so a host can offer those keys
// (a web page shows them as buttons) and leave every other key to the
// platform it runs on.
struct KeyOffer {
  enum class Kind {
    kAnyKey,  // every key does
    kKeys,    // only `keys` do; others are refused or ignored
    kLine,    // a typed line: characters, and `keys` to edit and end it
  };
  Kind kind = Kind::kAnyKey;
  std::vector<Key> keys;

  static KeyOffer AnyKey() { return {}; }
  static KeyOffer Keys(std::vector<Key> keys) { return {Kind::kKeys, std::move(keys)}; }
  static KeyOffer Line(std::vector<Key> keys) { return {Kind::kLine, std::move(keys)}; }
  bool operator==(const KeyOffer&) const = default;
};

class Keyboard {
 public:
  // How often a host that cannot watch files lets its caller look at one again.
  static constexpr int kFilePollMs = 10;

  virtual ~Keyboard() = default;
  // Told before each wait for a key what that wait accepts.
  virtual void Offer(const KeyOffer& offer) { (void)offer; }
  // The next key, waiting at most `timeout_ms` (-1: without limit); nothing when none came.
  virtual std::optional<Key> WaitKey(int timeout_ms) = 0;
  // The next key, waiting without limit; nothing as soon as the file at `path`
  // may have changed (written, replaced, removed) since the last call for it,
  // and at once on the first call for a path. A caller that reads the file
  // again after every nothing thus never misses a change. A host that cannot
  // watch files returns nothing every few milliseconds instead.
  virtual std::optional<Key> WaitKeyOrFileChange(const std::string& path) {
    (void)path;
    return WaitKey(kFilePollMs);
  }
  // No file is waited for from now on: the run is ending and is about to
  // remove the files it watched. A host drops its watches first, which
  // spares the removals (and the end) the kernel's work for watched files.
  virtual void StopWatching() {}
  // Raises Terminated when the run must end (a stop signal came); long work
  // without waits (a chain of events, a big copy) calls it between its steps.
  virtual void CheckStop() {}
};

class Display {
 public:
  virtual ~Display() = default;
  // Brings what the user sees up to date with the model; called before every wait.
  virtual void Present(const Screen& screen) = 0;
};

struct WallTime {
  int year, month, day;      // month 1..12, day 1..31
  int hour, minute, second;  // 24-hour clock
  int hundredths;            // 0..99
};

// The system's local date and time of day, for hosts that run on a real clock.
WallTime LocalWallTime();

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time of day.
  virtual WallTime Now() = 0;
  // Seconds on a clock that never jumps, for timing tones.
  virtual double Monotonic() = 0;
  // Waits about `seconds`, without spinning.
  virtual void Sleep(double seconds) = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  // The error signal as one event (a terminal rings its bell once).
  virtual void Bell() = 0;
  // A tone that starts at `start` (Monotonic seconds) and lasts `seconds`.
  virtual void Tone(int frequency, double start, double seconds) = 0;
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs one line (UTF-8) through the command interpreter and waits until it ends.
  virtual void Run(const std::string& line, const Screen& screen) = 0;
  // Whether a program of this name can be found where the interpreter looks (PATH).
  virtual bool ProgramExists(const std::string& name) = 0;
};

class Delivery {
 public:
  virtual ~Delivery() = default;
  // Told of each file an archive command has just written for the user, by
  // its path. Where the user sees the folder there is nothing to do; a web
  // page offers the file as a download.
  virtual void Delivered(const std::string& path) = 0;
};

class BufferSpace {
 public:
  virtual ~BufferSpace() = default;
  // Bytes the shell may take for a copy buffer now.
  virtual std::int32_t FreeBufferSpace() = 0;
};

// The shell's own music player, which takes the player's command line where
// no player program is installed (console/music.h reads the line).
class Music {
 public:
  virtual ~Music() = default;
  // Starts the tune in `tune` (the bytes of the module file `name`) and
  // returns at once while it plays on; a tune already playing stops first.
  virtual void Play(const std::string& name, const std::string& tune) = 0;
  // Stops the tune that plays, if one does.
  virtual void Stop() = 0;
  // A tune could not be played: `why` is a line for after the run.
  virtual void Unplayable(const std::string& why) = 0;
};

class Progress {
 public:
  virtual ~Progress() = default;
  // Told the answer to the sound-card question once it is known.
  virtual void SoundCardAnswered(char digit) = 0;
  // Told where the run is each time that may have changed (the same place
  // may come again), so a later run can begin there.
  virtual void Reached(const ResumePoint& place) = 0;
};

// The set of effects one run uses. The objects outlive the run.
struct Host {
  Keyboard& keyboard;
  Display& display;
  Clock& clock;
  Speaker& speaker;
  CommandRunner& commands;
  Delivery& delivery;
  BufferSpace& buffer_space;
  // Every file the run reads or writes.
  FileSystem& files;
  // Only a host that can start a later run where this one was (wadshell --dev) listens.
  Progress* progress = nullptr;
  // Only a host that can play music has a player; without one a tune is silence.
  Music* music = nullptr;
};

}  // namespace console
