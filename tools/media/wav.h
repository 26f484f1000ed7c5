// A play run's sound as a WAV file (16-bit stereo PCM at the sound plugin's
// rate): the tunes the shell's own player plays, decoded by the sound plugin
// (sound/sound_plugin.h, loaded only for this), and the PC speaker's tones as
// square waves, each at its moment on the run's virtual clock. Everything is
// computed from the tape, so the same run gives the same samples each time.
// The samples go to the file as the run goes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sound/sound_plugin.h"
#include "tools/atomic_output.h"
#include "tools/media/play.h"

namespace tools {

class WavRecorder : public PlayObserver {
 public:
  // ToolError (naming `out`'s path) when the sound plugin cannot be loaded.
  WavRecorder(StreamedFile& out, const std::string& path);
  ~WavRecorder() override;
  void Tone(int frequency, double start, double seconds) override;
  void Tune(const std::string& name, const std::string& bytes, double seconds) override;
  void End(double seconds) override;
  // Tunes that could not be decoded, a line each, for after the run.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  struct Tone_ {
    std::int64_t first, end;  // frames
    int frequency;
  };
  // Renders up to frame `frame`: the tune, then the tones over it.
  void RenderTo(std::int64_t frame);
  void CloseTune();

  StreamedFile& out_;
  const sound::SoundApi* api_;
  void* tune_ = nullptr;
  std::int64_t frames_ = 0;  // written so far
  std::deque<Tone_> tones_;
  std::vector<std::string> problems_;
};

}  // namespace tools
