/*
 * Plays one tune at a time on a background thread, through a table of functions taken from a
 * plugin loaded at run time. Play ends the previous thread and checks that the plugin loads, then
 * starts Run, which renders a piece and writes it out until the tune ends, the output fails or
 * stop_ is set. stop_ carries the request to the thread, playing_ carries its state back, and
 * mutex_ guards the problem lines both sides may add.
 */
#include "sound/tune_player.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "posix/quiet_thread.h"

namespace sound {

const SoundApi* LoadSoundApi(std::string& why) {
  static std::once_flag once;
  static const SoundApi* api = nullptr;
  static std::string failure;
  // The outcome is kept for the whole process: a failed load is not tried again, and later callers
  // get the same text.
  std::call_once(once, [] {
    void* plugin = nullptr;
    std::string loader_words;
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
      for (const std::filesystem::path& folder :
           {self.parent_path(), self.parent_path() / WADSHELL_SOUND_FROM_BIN}) {
        std::filesystem::path candidate = folder / kSoundPluginFile;
        if (std::filesystem::exists(candidate, error)) {
          plugin = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
          if (!plugin) {
            const char* words = dlerror();
            loader_words = words ? words : candidate.string();
          }
          break;
        }
      }
    }
    // Reached with no words only when neither folder held the file. One that was found but failed
    // to load has left its message, which ends the search.
    if (!plugin && loader_words.empty()) {
      plugin = dlopen(kSoundPluginFile, RTLD_NOW | RTLD_LOCAL);
      if (!plugin) {
        const char* words = dlerror();
        loader_words = words ? words : kSoundPluginFile;
      }
    }
    if (plugin) {
      auto function = reinterpret_cast<SoundApiFunction>(dlsym(plugin, kSoundApiSymbol));
      const SoundApi* table = function ? function() : nullptr;
      if (table && table->version == kSoundApiVersion) {
        api = table;
        return;
      }
      loader_words = std::string(kSoundPluginFile) + " is of another version";
    }
    failure = "the sound plugin cannot be loaded (" + loader_words + ")";
  });
  why = failure;
  return api;
}

TunePlayer::TunePlayer(std::string client) : client_(std::move(client)) {}

TunePlayer::~TunePlayer() { Stop(); }

void TunePlayer::Note(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(problems_.begin(), problems_.end(), line) == problems_.end())
    problems_.push_back(line);
}

std::vector<std::string> TunePlayer::Problems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return problems_;
}

void TunePlayer::Stop() {
  // The flag must be set before the join, as Run looks at it only between pieces. A thread whose
  // tune ended by itself is still joinable, and assigning a new one over it would terminate the
  // program, so Play comes through here first.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  playing_ = false;
}

void TunePlayer::Play(const std::string& name, std::string bytes) {
  Stop();
  std::string why;
  if (!LoadSoundApi(why)) {
    Note("music: " + name + " is not played: " + why);
    return;
  }
  // Both are set before the thread exists: a stop_ left true would end the loop at once, and a
  // late playing_ = true could overwrite the false of a tune that failed quickly.
  stop_ = false;
  playing_ = true;
  // The player's thread takes no signal: they all go to the shell, whose own
  // wake-up handles them.
  thread_ = posix::ThreadWithoutSignals(
      [this, name, tune = std::move(bytes)]() mutable { Run(name, std::move(tune)); });
}

void TunePlayer::Run(std::string name, std::string bytes) {
  std::string why;
  // Not null here, since Play starts the thread only after the load succeeded.
  const SoundApi* api = LoadSoundApi(why);
  char error[512] = "";
  void* tune = api->open_tune(bytes.data(), bytes.size(), error, sizeof error);
  if (!tune) {
    Note("music: " + name + " is not played: " + error);
    playing_ = false;
    return;
  }
  void* output = api->open_output(client_.c_str(), error, sizeof error);
  if (!output) {
    api->close_tune(tune);
    Note("music: " + name + " is not played: " + error);
    playing_ = false;
    return;
  }
  // About 23 ms a piece: a stop is heard within a piece and the device's buffer.
  constexpr std::size_t kFrames = 1024;
  std::vector<std::int16_t> samples(kFrames * kChannels);
  while (!stop_) {
    std::size_t frames = api->render(tune, samples.data(), kFrames);
    if (frames == 0) break;
    if (api->write_output(output, samples.data(), frames, error, sizeof error) != 0) {
      Note("music: " + name + " stopped: " + error);
      break;
    }
  }
  api->close_output(output);
  api->close_tune(tune);
  playing_ = false;
}

}  // namespace sound
