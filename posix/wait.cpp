/*
 * Runs one poll over the descriptors in the order given and folds the answers into a bit mask.
 */
#include "posix/wait.h"

#include <poll.h>

#include <vector>

namespace posix {

Readiness WaitReadable(std::initializer_list<int> fds, int timeout_ms) {
  std::vector<pollfd> polled;
  for (int fd : fds) polled.push_back({fd, POLLIN, 0});
  Readiness ready;
  ready.result = poll(polled.data(), polled.size(), timeout_ms);
  // With {5, -1, 7} and input only on 7, bit 2 is set and readable is 4.
  if (ready.result > 0)
    for (std::size_t i = 0; i < polled.size() && i < 32; ++i)
      if (polled[i].revents & POLLIN) ready.readable |= 1u << i;
  return ready;
}

}  // namespace posix
