#include "tools/media/wav.h"

#include <algorithm>
#include <cmath>

#include "sound/tune_player.h"
#include "tools/make/names.h"

namespace tools {

namespace {

constexpr int kRate = sound::kSampleRate;
constexpr int kChannels = sound::kChannels;
// The speaker's square wave, below full scale so a tune beside it rarely clips.
constexpr int kToneLevel = 6000;

std::int64_t FrameAt(double seconds) {
  return static_cast<std::int64_t>(std::llround(seconds * kRate));
}

void Put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// The header of a file of `frames` frames; one whose length is not yet known
// says "to the end" (the most a header holds), as streamed WAV files do.
std::string Header(std::int64_t frames) {
  const std::uint64_t data = static_cast<std::uint64_t>(frames) * kChannels * 2;
  const std::uint32_t data_size =
      frames < 0 || data > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<std::uint32_t>(data);
  std::string h = "RIFF";
  Put32(h, data_size + 36);
  h += "WAVEfmt ";
  Put32(h, 16);
  Put16(h, 1);  // PCM
  Put16(h, kChannels);
  Put32(h, kRate);
  Put32(h, kRate * kChannels * 2);
  Put16(h, kChannels * 2);
  Put16(h, 16);
  h += "data";
  Put32(h, data_size);
  return h;
}

}  // namespace

WavRecorder::WavRecorder(StreamedFile& out, const std::string& path) : out_(out) {
  std::string why;
  api_ = sound::LoadSoundApi(why);
  if (!api_) throw ToolError(path, 0, "cannot be written: " + why);
  out_.Write(Header(-1));
}

WavRecorder::~WavRecorder() { CloseTune(); }

void WavRecorder::CloseTune() {
  if (tune_) api_->close_tune(tune_);
  tune_ = nullptr;
}

void WavRecorder::Tone(int frequency, double start, double seconds) {
  tones_.push_back({FrameAt(start), FrameAt(start + seconds), frequency});
}

void WavRecorder::Tune(const std::string& name, const std::string& bytes, double seconds) {
  RenderTo(FrameAt(seconds));
  CloseTune();
  if (name.empty()) return;  // a stop
  char error[512] = "";
  tune_ = api_->open_tune(bytes.data(), bytes.size(), error, sizeof error);
  if (!tune_) problems_.push_back("music: " + name + " is not played: " + error);
}

void WavRecorder::End(double seconds) {
  RenderTo(FrameAt(seconds));
  CloseTune();
  out_.WriteAt(0, Header(frames_));
}

void WavRecorder::RenderTo(std::int64_t frame) {
  constexpr std::int64_t kPiece = 4096;
  std::vector<std::int16_t> tune(kPiece * kChannels);
  std::string bytes;
  while (frames_ < frame) {
    const std::int64_t count = std::min(kPiece, frame - frames_);
    std::fill(tune.begin(), tune.end(), 0);
    if (tune_ && api_->render(tune_, tune.data(), static_cast<std::size_t>(count)) == 0)
      CloseTune();  // the tune has ended: silence from here
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(count) * kChannels * 2);
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t at = frames_ + i;
      int speaker = 0;
      // The speaker plays one tone at a time, the earliest that sounds now.
      while (!tones_.empty() && tones_.front().end <= at) tones_.pop_front();
      for (const Tone_& t : tones_) {
        if (t.first > at) break;
        if (t.frequency > 0) {
          const std::int64_t into = at - t.first;
          const bool high = (2 * into * t.frequency / kRate) % 2 == 0;
          speaker = high ? kToneLevel : -kToneLevel;
        }
        break;
      }
      for (int c = 0; c < kChannels; ++c) {
        const int mixed = tune[static_cast<std::size_t>(i * kChannels + c)] + speaker;
        Put16(bytes,
              static_cast<unsigned>(static_cast<std::uint16_t>(std::clamp(mixed, -32768, 32767))));
      }
    }
    out_.Write(bytes);
    frames_ += count;
  }
}

}  // namespace tools
