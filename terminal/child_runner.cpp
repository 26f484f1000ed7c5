#include "terminal/child_runner.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace terminal {

namespace {

// The wake pipe's write end while a child runs, for the handler.
volatile int g_wake_write = -1;

void OnChildEnd(int) {
  int saved_errno = errno;
  if (g_wake_write >= 0) {
    char byte = 1;
    ssize_t ignored = write(g_wake_write, &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

void DrainWakePipe(int fd) {
  char bytes[64];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

void RunChild(const std::string& line, const SignalLink& link) {
  const char* comspec = std::getenv("COMSPEC");
  std::string interpreter = comspec && *comspec ? comspec : "/bin/sh";

  struct sigaction ignore {
  }, old_int{}, old_quit{}, old_child{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  g_wake_write = link.wake_write;
  struct sigaction child_end {};
  child_end.sa_handler = OnChildEnd;
  sigemptyset(&child_end.sa_mask);
  // No SA_RESTART: the end of the child interrupts the wait at once.
  child_end.sa_flags = SA_NOCLDSTOP;
  sigaction(SIGCHLD, &child_end, &old_child);

  pid_t child = fork();
  if (child == 0) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    for (int signo : {SIGINT, SIGQUIT, SIGCHLD}) sigaction(signo, &plain, nullptr);
    for (int signo : link.caught) sigaction(signo, &plain, nullptr);
    execlp(interpreter.c_str(), interpreter.c_str(), "-c", line.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  bool forwarded = false;
  if (child > 0) {
    for (;;) {
      int status = 0;
      pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child || (done < 0 && errno != EINTR)) break;
      if (*link.stop_signal && !forwarded) {
        kill(child, SIGTERM);
        forwarded = true;
      }
      struct pollfd wake {
        link.wake_read, POLLIN, 0
      };
      if (poll(&wake, 1, -1) > 0) DrainWakePipe(link.wake_read);
    }
  }

  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  sigaction(SIGCHLD, &old_child, nullptr);
  g_wake_write = -1;
}

}  // namespace terminal
