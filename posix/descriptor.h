// A descriptor that closes itself: the one owner of an open file, pipe end,
// watch or folder. It moves and never copies; a moved-from or reset one
// holds -1. Closing ignores the result, as every caller that cares about a
// close's failure (a written file) calls Close and looks at it.
#pragma once

#include <utility>

namespace posix {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  // Gives the descriptor up without closing it.
  int Release() { return std::exchange(fd_, -1); }
  // Closes what is held and holds `fd` instead.
  void Reset(int fd = -1);
  // Closes now; 0, or the errno of a failed close (which still lets the descriptor go).
  int Close();

 private:
  int fd_ = -1;
};

// A pipe whose ends do not block and close on exec; invalid ends, with errno set, on failure.
struct Pipe {
  Descriptor read, write;
};
Pipe OpenPipe();

}  // namespace posix
