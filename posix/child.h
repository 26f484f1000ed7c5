// A child program started by fork and exec, and waited for. The child runs
// in a folder of its own choosing (the parent's stays), with every signal
// the parent catches back at its default before the program starts, as
// exec would leave it, so a signal between the fork and the exec runs no
// handler of the parent's. A program without a slash is searched on PATH.
//
// The terminal's shell runs its children as jobs with a terminal of their
// own (terminal/child_runner.h); this is the plain kind, for tools.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace posix {

struct ExitStatus {
  bool exited = false;  // ended by itself (else by a signal)
  int code = 0;         // its exit status, when it exited
  bool Succeeded() const { return exited && code == 0; }
};

// Stops this process as Ctrl-Z stops a job (SIGTSTP, whose default it
// takes); returns once it is continued, or at once where nothing stops a job
// (an orphaned process group).
void StopAsAJob();

class Child {
 public:
  Child() = default;
  // Stops a child still running, as Terminate does.
  ~Child() { Terminate(); }
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts `program` with `args` (args[0] included) in `folder`. When the
  // child cannot go there or start the program, it writes `failure`, the
  // reason and a newline to standard error and exits with 127. A child not
  // running, with errno set, when no process can be made.
  static Child Spawn(const std::string& program, const std::vector<std::string>& args,
                     const std::string& folder, const std::string& failure);

  bool running() const { return pid_ > 0; }
  // How it ended, once it has; nothing while it runs (or when none runs).
  std::optional<ExitStatus> TryWait();
  // Whether it has stopped (SIGTSTP, SIGSTOP) since the last call.
  bool TakeStop();
  // Continues it after a stop.
  void Continue();
  // Sends SIGTERM, continuing a stopped child too (or it would never act on
  // the signal); Terminate then waits.
  void AskToEnd();
  // Asks it to end and waits until it has.
  void Terminate();

 private:
  int pid_ = -1;
};

}  // namespace posix
