// The sound plugin (sound_plugin.h): libxmp decodes, PulseAudio's simple API
// plays, and ALSA plays where no sound server answers.
#include "sound/sound_plugin.h"

#include <alsa/asoundlib.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <xmp.h>

#include <cstdio>
#include <cstring>

namespace {

// Joins the two parts with a colon only when there is a detail, and cuts the text to fit `size`,
// ending it with a null. A `size` of 0 writes nothing.
void Say(char* error, std::size_t size, const char* what, const char* detail) {
  if (size == 0) return;
  std::snprintf(error, size, "%s%s%s", what, detail && *detail ? ": " : "", detail ? detail : "");
}

const char* XmpError(int code) {
  // libxmp returns its error codes negated, so the sign is turned back to match the constants.
  switch (-code) {
    case XMP_ERROR_FORMAT:
      return "not a music module the player knows";
    case XMP_ERROR_LOAD:
      return "the module is damaged";
    case XMP_ERROR_SYSTEM:
      return std::strerror(errno);
    default:
      return "the player cannot read it";
  }
}

void* OpenTune(const void* bytes, std::size_t size, char* error, std::size_t error_size) {
  xmp_context context = xmp_create_context();
  if (!context) {
    Say(error, error_size, "the player cannot start", nullptr);
    return nullptr;
  }
  // libxmp takes a non-const pointer but only reads through it.
  int code =
      xmp_load_module_from_memory(context, const_cast<void*>(bytes), static_cast<long>(size));
  // Started only after a good load, and `code` then holds the first failure of the two. Format 0
  // is libxmp's default, signed 16-bit stereo, which matches kChannels and the sample type.
  if (code == 0) code = xmp_start_player(context, sound::kSampleRate, 0);
  if (code != 0) {
    // A failed start comes after a good load, so the module is released before its context. A
    // format or load error skips that release.
    if (code != -XMP_ERROR_FORMAT && code != -XMP_ERROR_LOAD) xmp_release_module(context);
    xmp_free_context(context);
    Say(error, error_size, XmpError(code), nullptr);
    return nullptr;
  }
  return context;
}

std::size_t Render(void* tune, std::int16_t* samples, std::size_t frames) {
  auto context = static_cast<xmp_context>(tune);
  // libxmp counts in bytes: at 4 bytes a frame, 1024 frames make 4096.
  const std::size_t bytes = frames * sound::kChannels * sizeof(std::int16_t);
  // Loop 1: the tune ends where it would loop back the first time.
  int code = xmp_play_buffer(context, samples, static_cast<int>(bytes), 1);
  // The count is all or nothing: any code but 0 is reported as the end of the tune.
  if (code == 0) return frames;
  return 0;
}

// Undoes OpenTune in reverse: player, module, then context.
void CloseTune(void* tune) {
  auto context = static_cast<xmp_context>(tune);
  xmp_end_player(context);
  xmp_release_module(context);
  xmp_free_context(context);
}

// OpenOutput sets exactly one of the two, and the other functions choose their path by which is
// not null.
struct Output {
  pa_simple* pulse = nullptr;
  snd_pcm_t* alsa = nullptr;
};

// ALSA writes its complaints to standard error, over the presentation's
// screen; the player says why it is silent after the run instead.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Tries PulseAudio first and falls back to ALSA only if that fails. The caller owns the Output
// returned and ends it with CloseOutput.
void* OpenOutput(const char* name, char* error, std::size_t error_size) {
  snd_lib_error_set_handler(QuietAlsa);
  pa_sample_spec format{};
  format.format = PA_SAMPLE_S16LE;
  format.rate = sound::kSampleRate;
  format.channels = sound::kChannels;
  // A small buffer (about 50 ms) so that a stop or a new tune is heard at once.
  pa_buffer_attr buffer{};
  // The largest unsigned value, here and below, leaves the choice to the server.
  buffer.maxlength = static_cast<std::uint32_t>(-1);
  // 50000 microseconds is 2205 frames at 44100 a second, so 8820 bytes.
  buffer.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(50000, &format));
  buffer.prebuf = static_cast<std::uint32_t>(-1);
  buffer.minreq = static_cast<std::uint32_t>(-1);
  buffer.fragsize = static_cast<std::uint32_t>(-1);
  int pulse_error = 0;
  pa_simple* pulse = pa_simple_new(nullptr, name, PA_STREAM_PLAYBACK, nullptr, "music", &format,
                                   nullptr, &buffer, &pulse_error);
  if (pulse) return new Output{pulse, nullptr};
  snd_pcm_t* alsa = nullptr;
  // Mode 0 opens the device blocking, which makes the writes below wait while its buffer is full.
  int code = snd_pcm_open(&alsa, "default", SND_PCM_STREAM_PLAYBACK, 0);
  // The last two arguments allow resampling in software and ask for 50000 microseconds of latency,
  // like the PulseAudio buffer.
  if (code == 0)
    code = snd_pcm_set_params(alsa, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                              sound::kChannels, sound::kSampleRate, 1, 50000);
  if (code == 0) return new Output{nullptr, alsa};
  // Set when the device opened but refused the parameters; still null when the open itself failed.
  if (alsa) snd_pcm_close(alsa);
  char detail[256];
  // Both failures are told, since either one being solved would give sound.
  std::snprintf(detail, sizeof detail, "no sound server (%s) and no sound card (%s)",
                pa_strerror(pulse_error), snd_strerror(code));
  Say(error, error_size, "no sound device", detail);
  return nullptr;
}

int WriteOutput(void* output, const std::int16_t* samples, std::size_t frames, char* error,
                std::size_t error_size) {
  auto* out = static_cast<Output*>(output);
  if (out->pulse) {
    int code = 0;
    if (pa_simple_write(out->pulse, samples, frames * sound::kChannels * sizeof(std::int16_t),
                        &code) < 0) {
      Say(error, error_size, "the sound server stopped playing", pa_strerror(code));
      return 1;
    }
    return 0;
  }
  // ALSA may take fewer frames than offered, so the rest is offered again until none remain.
  while (frames > 0) {
    snd_pcm_sframes_t done = snd_pcm_writei(out->alsa, samples, frames);
    // Recovers from an underrun, a suspend or an interrupted call. It returns 0 on success, so
    // nothing advances below and the same samples are written again; a negative result is final.
    if (done < 0) done = snd_pcm_recover(out->alsa, static_cast<int>(done), 1);
    if (done < 0) {
      Say(error, error_size, "the sound card stopped playing",
          snd_strerror(static_cast<int>(done)));
      return 1;
    }
    // The pointer moves by samples and the count by frames: 100 frames written skip 200 samples.
    samples += done * sound::kChannels;
    frames -= static_cast<std::size_t>(done);
  }
  return 0;
}

void CloseOutput(void* output) {
  auto* out = static_cast<Output*>(output);
  if (out->pulse) {
    int code = 0;
    // Discards what is queued so the sound stops at once. The result is not looked at, as the
    // stream is freed next.
    pa_simple_flush(out->pulse, &code);
    pa_simple_free(out->pulse);
  }
  if (out->alsa) {
    // Stops at once, where snd_pcm_drain would play out the queue first.
    snd_pcm_drop(out->alsa);
    snd_pcm_close(out->alsa);
  }
  delete out;
}

// The order must follow SoundApi's fields. CloseTune and CloseOutput have the same type, so the
// compiler would not notice them swapped.
const sound::SoundApi kApi = {
    sound::kSoundApiVersion, OpenTune, Render, CloseTune, OpenOutput, WriteOutput, CloseOutput};

}  // namespace

// C linkage and default visibility let dlsym find the plain name, which must equal
// kSoundApiSymbol. The table is static, so the pointer holds only while the plugin stays loaded.
extern "C" __attribute__((visibility("default"))) const sound::SoundApi* wadshell_sound_api() {
  return &kApi;
}
