#include "posix/quiet_thread.h"

#include <pthread.h>
#include <signal.h>

namespace posix {

std::thread ThreadWithoutSignals(std::function<void()> body) {
  // A new thread starts with its creator's mask: block all for the creation.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return thread;
}

}  // namespace posix
