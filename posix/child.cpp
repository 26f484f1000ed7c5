/*
 * Starts a child program, watches it and ends it through one process id. Spawn forks and executes,
 * TryWait polls for the end, and Terminate asks and then waits. A pid_ above 0 marks a child to
 * act on; TryWait and Terminate set it to -1 after the wait, so later calls do nothing.
 */
#include "posix/child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace posix {

namespace {

ExitStatus StatusOf(int status) {
  if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
  return {false, 0};
}

// In the child: every caught signal back to its default (an ignored one stays ignored).
void DefaultHandlers() {
  for (int signo = 1; signo < NSIG; ++signo) {
    struct sigaction now {};
    if (sigaction(signo, nullptr, &now) != 0) continue;
    // With SA_SIGINFO the handler is a sa_sigaction, so sa_handler is compared only without that
    // flag.
    if (!(now.sa_flags & SA_SIGINFO) && (now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN))
      continue;
    signal(signo, SIG_DFL);
  }
}

}  // namespace

void StopAsAJob() {
  struct sigaction plain {
  }, before{};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(SIGTSTP, &plain, &before);
  sigset_t tstp, old;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  // A blocked SIGTSTP would merely stay pending after raise, so it is unblocked first; mask and
  // handler are put back after the process continues.
  sigprocmask(SIG_UNBLOCK, &tstp, &old);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGTSTP, &before, nullptr);
}

Child::Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The child held so far is ended and waited for before its id is overwritten.
    Terminate();
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

Child Child::Spawn(const std::string& program, const std::vector<std::string>& args,
                   const std::string& folder, const std::string& failure) {
  // Everything the child needs is made before the fork: after it, only
  // async-signal-safe calls.
  std::vector<char*> argv;
  // The pointers borrow from args, which must stay unchanged until the exec.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const bool search = program.find('/') == std::string::npos;
  Child child;
  child.pid_ = fork();
  if (child.pid_ == 0) {
    DefaultHandlers();
    if (chdir(folder.c_str()) == 0) {
      if (search)
        execvp(program.c_str(), argv.data());
      else
        execv(program.c_str(), argv.data());
    }
    // Reached only when chdir or exec failed, since a successful exec never returns.
    const char* reason = std::strerror(errno);
    ssize_t ignored = write(STDERR_FILENO, failure.data(), failure.size());
    ignored = write(STDERR_FILENO, reason, std::strlen(reason));
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  if (child.pid_ < 0) child.pid_ = -1;
  return child;
}

std::optional<ExitStatus> Child::TryWait() {
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child still runs.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
  pid_ = -1;
  return StatusOf(status);
}

bool Child::TakeStop() {
  if (pid_ <= 0) return false;
  int status = 0;
  return waitpid(pid_, &status, WNOHANG | WUNTRACED) == pid_ && WIFSTOPPED(status);
}

void Child::Continue() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

void Child::AskToEnd() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  kill(pid_, SIGCONT);
}

void Child::Terminate() {
  if (pid_ <= 0) return;
  AskToEnd();
  int status = 0;
  // A signal handled meanwhile interrupts the wait with EINTR, so it is repeated.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace posix
