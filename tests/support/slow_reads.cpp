// A slow disk for the end-to-end tests: loaded with LD_PRELOAD, it makes
// every positioned read of the program wait SLOW_READS_MS milliseconds
// (default 2) before it reads, as on a network folder.
//
// It defines pread itself, which the fortified C headers define inline.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using PreadFunction = ssize_t (*)(int, void*, size_t, off_t);

void Delay() {
  static const long ms = [] {
    const char* text = std::getenv("SLOW_READS_MS");
    return text ? std::atol(text) : 2L;
  }();
  struct timespec pause {
    ms / 1000, (ms % 1000) * 1000000L
  };
  while (nanosleep(&pause, &pause) != 0) {
  }
}

ssize_t SlowRead(const char* name, int fd, void* buffer, size_t count, off_t offset) {
  static PreadFunction real = reinterpret_cast<PreadFunction>(dlsym(RTLD_NEXT, name));
  Delay();
  return real(fd, buffer, count, offset);
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  return SlowRead("pread", fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  return SlowRead("pread64", fd, buffer, count, offset);
}
