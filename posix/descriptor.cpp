/*
 * Closes owned descriptors and makes pipes.
 */
#include "posix/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace posix {

void Descriptor::Reset(int fd) {
  // Resetting to the number already held must not close it.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

int Descriptor::Close() {
  if (fd_ < 0) return 0;
  // The number is given up before the result is known.
  int result = ::close(std::exchange(fd_, -1));
  return result == 0 ? 0 : errno;
}

Pipe OpenPipe() {
  int ends[2] = {-1, -1};
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return {};
  return {Descriptor(ends[0]), Descriptor(ends[1])};
}

}  // namespace posix
