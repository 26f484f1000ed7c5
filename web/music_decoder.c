// The page's music decoder: libxmp compiled to a WebAssembly module of its
// own, apart from the player, so that only pages whose archive plays music
// carry it. It holds one tune at a time; the page hands it the module's
// bytes and pulls samples from it in its audio callback, as 16-bit stereo
// at the rate the page asks for. A tune ends where it would loop back the
// first time, as the terminal's player does.
#include <stdlib.h>
#include <xmp.h>

#define EXPORT __attribute__((used, visibility("default")))

static xmp_context tune;
static short* samples;
static int sample_frames;

EXPORT void music_stop(void) {
  if (!tune) return;
  xmp_end_player(tune);
  xmp_release_module(tune);
  xmp_free_context(tune);
  tune = 0;
}

// Starts the tune in `size` bytes at `bytes` (the caller frees them):
// 0, or libxmp's negative error code.
EXPORT int music_start(void* bytes, int size, int rate) {
  music_stop();
  tune = xmp_create_context();
  if (!tune) return -XMP_ERROR_SYSTEM;
  int code = xmp_load_module_from_memory(tune, bytes, size);
  if (code == 0) code = xmp_start_player(tune, rate, 0);
  if (code != 0) {
    if (code != -XMP_ERROR_FORMAT && code != -XMP_ERROR_LOAD) xmp_release_module(tune);
    xmp_free_context(tune);
    tune = 0;
  }
  return code;
}

// The next `frames` stereo frames of the tune (left, right, ...), or null
// once it has ended; the buffer is the decoder's and is reused.
EXPORT short* music_render(int frames) {
  if (!tune) return 0;
  if (frames > sample_frames) {
    short* grown = realloc(samples, (size_t)frames * 2 * sizeof(short));
    if (!grown) return 0;
    samples = grown;
    sample_frames = frames;
  }
  if (xmp_play_buffer(tune, samples, frames * 2 * (int)sizeof(short), 1) != 0) {
    music_stop();
    return 0;
  }
  return samples;
}

EXPORT void* music_alloc(int size) { return malloc((size_t)size); }
EXPORT void music_free(void* p) { free(p); }
