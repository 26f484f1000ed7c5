#include "terminal/child_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "console/files.h"
#include "model/runtime_error.h"

namespace terminal {

namespace {

// A group told to end gets this long before SIGKILL, and then this long to go.
constexpr double kEndGraceSeconds = 2.0;
constexpr double kKilledWaitSeconds = 1.0;
// A group told to stop (SIGTSTP, which it may ignore) gets this long before SIGSTOP.
constexpr double kStopGraceSeconds = 1.0;
// How often to look whether a group told to end is gone: its members are no
// children of ours, so nothing tells when the last one ends.
constexpr int kGroupCheckMs = 20;

// The wake pipe's write end while a child runs, for the handler.
volatile int g_wake_write = -1;

void OnChildStatus(int) {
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

double Now() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

int MillisecondsUntil(double when) {
  double ms = std::ceil((when - Now()) * 1000.0);
  return ms < 1 ? 1 : static_cast<int>(ms);
}

// Makes `group` the terminal's foreground process group. From the
// background the call would stop the caller with SIGTTOU unless that is
// blocked, and the shell takes the terminal back from the background.
void GiveTerminal(int fd, pid_t group) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(fd, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void SetModeBlockingTtou(int fd, const struct termios& mode) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetattr(fd, TCSADRAIN, &mode);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The run-time error for a child that could not be made or started.
int StartError(int error) {
  if (error == EAGAIN || error == ENOMEM) return console::kOutOfMemory;
  if (error == ENOENT || error == ENOTDIR) return console::kFileNotFound;
  return console::ErrorFromErrno(error);
}

// The child's group has stopped: the shell stops with it, terminal taken
// back, and once continued in the foreground hands the terminal over again
// in the child's mode and continues the group.
void StopWithChild(const SignalLink& link, pid_t group, bool foreground) {
  struct termios child_mode {};
  bool have_mode = tcgetattr(link.terminal, &child_mode) == 0;
  if (foreground) GiveTerminal(link.terminal, getpgrp());
  link.stop_shell();
  if (foreground && tcgetpgrp(link.terminal) == getpgrp()) {
    if (have_mode) SetModeBlockingTtou(link.terminal, child_mode);
    GiveTerminal(link.terminal, group);
  }
  // Continued in the background (bg), the group runs on there, as a job would.
  kill(-group, SIGCONT);
}

// Waits until no process of the group is left, killing it when the grace
// time is over. The members that lose their parent meanwhile are the
// shell's to reap (it is their subreaper by then), so they do not linger as
// zombies on a system whose init reaps slowly or never.
void WaitGroupGone(pid_t group, double kill_at, bool killed) {
  for (;;) {
    while (waitpid(-group, nullptr, WNOHANG) > 0) {
    }
    if (kill(-group, 0) != 0) return;
    double now = Now();
    if (!killed && now >= kill_at) {
      kill(-group, SIGKILL);
      killed = true;
    }
    // A member stuck in the kernel, or a zombie nobody reaps, is not waited for longer.
    if (killed && now >= kill_at + kKilledWaitSeconds) return;
    poll(nullptr, 0, kGroupCheckMs);
  }
}

// One child program's run, in three parts: Spawn makes the child (its own
// group, the terminal handed to it), Supervise waits until it ends while
// passing on stops and job control, and the destructor is the teardown,
// which runs however the run ends (a start that fails raises from Spawn):
// the terminal goes back to the shell's group and the child-status handler
// back to the one before.
class ChildRun {
 public:
  explicit ChildRun(const SignalLink& link)
      : link_(link), foreground_(tcgetpgrp(link.terminal) == getpgrp()) {
    g_wake_write = link.wake_write;
    struct sigaction child_status {};
    child_status.sa_handler = OnChildStatus;
    sigemptyset(&child_status.sa_mask);
    // No SA_RESTART: the child's end interrupts the wait at once. Stops are
    // reported too (no SA_NOCLDSTOP): the shell stops with its child.
    child_status.sa_flags = 0;
    sigaction(SIGCHLD, &child_status, &old_child_);
  }
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  ~ChildRun() {
    if (subreaper_) prctl(PR_SET_CHILD_SUBREAPER, 0);
    if (handed_) GiveTerminal(link_.terminal, getpgrp());
    sigaction(SIGCHLD, &old_child_, nullptr);
    g_wake_write = -1;
  }

  // Starts `line` through `interpreter` with -c; returns once the
  // interpreter runs, or raises the error of a child that could not be made
  // or started (and is reaped already).
  void Spawn(const std::string& interpreter, const std::string& line);

  // Waits until the child ends. A stop signal for the shell goes on to the
  // child's whole group, with SIGKILL after the grace time, and the wait goes
  // on until the group is gone.
  void Supervise();

 private:
  // A stop signal came: the group is told to end, and killed after the grace time.
  void ForwardStop(double now);
  // How long the wait may sleep before a deadline of its own, or -1.
  int Timeout() const;

  const SignalLink& link_;
  // Only a shell in the foreground hands the terminal on; one in the
  // background leaves it to whoever has it.
  const bool foreground_;
  struct sigaction old_child_ {};
  pid_t child_ = -1;
  bool handed_ = false;     // the terminal is the child's group's
  bool subreaper_ = false;  // the shell adopts the group's orphans
  bool forwarded_ = false, killed_ = false;
  double kill_at_ = 0;
  double stop_fallback_at_ = -1;  // SIGTSTP sent to the group; SIGSTOP if it does not stop
};

void ChildRun::Spawn(const std::string& interpreter, const std::string& line) {
  // The child reports a failed exec through this pipe; a successful one closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw console::RuntimeError(StartError(errno));

  // No handler of the shell may run in the child before the defaults are back.
  sigset_t all, old_mask;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old_mask);
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    // Signals are blocked, so SIGTTOU does not stop this background call.
    if (foreground_) tcsetpgrp(link_.terminal, getpid());
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(SIGCHLD, &plain, nullptr);
    for (int signo : link_.caught) sigaction(signo, &plain, nullptr);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    execlp(interpreter.c_str(), interpreter.c_str(), "-c", line.c_str(),
           static_cast<char*>(nullptr));
    int error = errno;
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  const int fork_error = errno;
  if (child > 0) {
    child_ = child;
    // Both sides ask for the same, so whichever runs first wins the race.
    setpgid(child, child);
    if (foreground_) {
      tcsetpgrp(link_.terminal, child);
      handed_ = true;
    }
  }
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    throw console::RuntimeError(StartError(fork_error));
  }

  int exec_error = 0;
  ssize_t got;
  do {
    got = read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error) && exec_error != 0) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw console::RuntimeError(StartError(exec_error));
  }
}

void ChildRun::ForwardStop(double now) {
  // The terminal is gone after SIGHUP, which the group gets as the news;
  // any other way out asks it to end. A stopped group must be continued to act.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  subreaper_ = true;
  kill(-child_, *link_.stop_signal == SIGHUP ? SIGHUP : SIGTERM);
  kill(-child_, SIGCONT);
  forwarded_ = true;
  kill_at_ = now + kEndGraceSeconds;
}

int ChildRun::Timeout() const {
  int timeout = -1;
  if (forwarded_ && !killed_) timeout = MillisecondsUntil(kill_at_);
  if (stop_fallback_at_ >= 0) {
    int until_stop = MillisecondsUntil(stop_fallback_at_);
    timeout = timeout < 0 ? until_stop : std::min(timeout, until_stop);
  }
  return timeout;
}

void ChildRun::Supervise() {
  for (;;) {
    int status = 0;
    pid_t done = waitpid(child_, &status, WNOHANG | WUNTRACED);
    if (done == child_ && !WIFSTOPPED(status)) break;
    if (done < 0 && errno != EINTR) break;
    const double now = Now();
    if (*link_.stop_signal && !forwarded_) ForwardStop(now);
    if (forwarded_ && !killed_ && now >= kill_at_) {
      kill(-child_, SIGKILL);
      killed_ = true;
    }
    if (done == child_) {  // stopped
      stop_fallback_at_ = -1;
      if (forwarded_) {
        kill(-child_, SIGCONT);
      } else {
        StopWithChild(link_, child_, foreground_);
      }
      continue;
    }
    if (*link_.suspend) {
      *link_.suspend = 0;
      if (!forwarded_ && stop_fallback_at_ < 0) {
        kill(-child_, SIGTSTP);
        stop_fallback_at_ = now + kStopGraceSeconds;
      }
    }
    if (stop_fallback_at_ >= 0 && now >= stop_fallback_at_) {
      kill(-child_, SIGSTOP);
      stop_fallback_at_ = -1;
    }
    struct pollfd wake {
      link_.wake_read, POLLIN, 0
    };
    if (poll(&wake, 1, Timeout()) > 0) DrainWakePipe(link_.wake_read);
  }
  if (forwarded_) WaitGroupGone(child_, kill_at_, killed_);
}

}  // namespace

void RunChild(const std::string& line, const SignalLink& link) {
  const char* comspec = std::getenv("COMSPEC");
  const std::string interpreter = comspec && *comspec ? comspec : "/bin/sh";
  ChildRun run(link);
  run.Spawn(interpreter, line);
  run.Supervise();
}

}  // namespace terminal
