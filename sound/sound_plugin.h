// The sound plugin, wadshell-sound.so: the only code that touches the module
// decoder (libxmp) and the sound output (the desktop's sound server through
// PulseAudio's simple API, which PipeWire serves too, else ALSA). The shell
// and wadpack open it with dlopen only when a tune first plays, so a run
// without music never loads an audio library. Its one symbol gives a table of
// plain C functions; every error comes back as a line of text.
//
// Sound is 16-bit signed stereo at kSampleRate frames a second, interleaved.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sound {

inline constexpr const char* kSoundPluginFile = "wadshell-sound.so";
inline constexpr const char* kSoundApiSymbol = "wadshell_sound_api";
inline constexpr int kSampleRate = 44100;
inline constexpr int kChannels = 2;
inline constexpr int kSoundApiVersion = 1;

struct SoundApi {
  int version;  // kSoundApiVersion
  // A tune decoded from the bytes of a module file, at its start; null when the
  // bytes are no music the decoder knows, with the reason in `error`.
  void* (*open_tune)(const void* bytes, std::size_t size, char* error, std::size_t error_size);
  // Fills `frames` frames (each kChannels samples) from where the tune is; the
  // number filled, fewer than asked (0) once the tune has ended.
  std::size_t (*render)(void* tune, std::int16_t* samples, std::size_t frames);
  void (*close_tune)(void* tune);
  // The sound output, or null with the reason in `error`; `name` is what the
  // sound server shows.
  void* (*open_output)(const char* name, char* error, std::size_t error_size);
  // Plays `frames` frames, waiting while the device's buffer is full; 0 on
  // success, else non-zero with the reason.
  int (*write_output)(void* output, const std::int16_t* samples, std::size_t frames, char* error,
                      std::size_t error_size);
  // Drops what is queued and closes the device.
  void (*close_output)(void* output);
};

using SoundApiFunction = const SoundApi* (*)();

}  // namespace sound
