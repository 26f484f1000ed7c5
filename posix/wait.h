// Waiting on several descriptors at once without spinning: the one poll a
// tool's loop needs, so that it names no device header itself.
#pragma once

#include <initializer_list>

namespace posix {

struct Readiness {
  int result = 0;  // poll's: how many are ready, 0 when the time ran out, -1 (errno) on error
  unsigned readable = 0;  // bit i: the i-th descriptor has input (or its end)
  bool Readable(int i) const { return (readable >> i) & 1u; }
};

// Waits until one of `fds` (at most 32; -1 is skipped) has input, or
// `timeout_ms` passed (-1: no limit). A signal ends the wait early, with
// result -1 and errno EINTR.
Readiness WaitReadable(std::initializer_list<int> fds, int timeout_ms);

}  // namespace posix
