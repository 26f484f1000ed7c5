// The shell's own music player: one tune at a time, played on a thread of its
// own through the sound plugin (sound_plugin.h), which is loaded when the
// first tune plays, so a run without music loads no audio library. Play
// returns at once while the tune plays on; a later Play replaces the tune,
// Stop and the destructor end it. Whatever keeps a tune from being heard (no
// plugin, no sound device, bytes that are no music) is kept as a line for
// after the run, since the screen belongs to the presentation meanwhile.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/sound_plugin.h"

namespace sound {

// The plugin's table, loaded once: looked for beside the program (the build
// folder), in the installed private library folder relative to it, then by
// the loader's own search. Null with `why` (the loader's own words) when it
// cannot be loaded.
const SoundApi* LoadSoundApi(std::string& why);

class TunePlayer {
 public:
  // `client` is the name the sound server shows for the stream.
  explicit TunePlayer(std::string client);
  ~TunePlayer();
  TunePlayer(const TunePlayer&) = delete;
  TunePlayer& operator=(const TunePlayer&) = delete;

  // Starts the tune in `bytes` (a module file named `name`), stopping the one
  // playing; returns at once.
  void Play(const std::string& name, std::string bytes);
  void Stop();
  // Whether a tune is being played now (false once it has ended).
  bool Playing() const { return playing_; }
  // A line for after the run, kept once.
  void Note(const std::string& line);
  // What kept tunes from being heard, each line once, in order.
  std::vector<std::string> Problems() const;

 private:
  void Run(std::string name, std::string bytes);

  std::string client_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> playing_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> problems_;
};

}  // namespace sound
