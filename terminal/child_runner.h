// Runs a command line as a child of the shell, as a job of its own: the
// child gets a process group of its own and, while it runs, the terminal
// (so the keyboard's Ctrl-C, Ctrl-\ and Ctrl-Z go to it alone), and the shell
// waits until it ends. No child outlives the run: a stop signal for the
// shell goes on to the child's whole group, with SIGKILL after a grace time,
// and the shell waits until the group is gone.
//
// Job control nests: when the child's group stops (Ctrl-Z at the keyboard),
// the shell takes the terminal back and stops too; when the shell is
// continued it gives the terminal back in the mode the child had and
// continues the group. A stop sent to the shell from outside stops the
// child's group first, the same way.
//
// The runner shares the terminal host's signal handling: it waits on the
// host's wake pipe, reads the host's flags, and puts every signal the host
// catches back to its default in the child before the interpreter starts.
// The terminal's mode is the caller's to hand over and take back.
#pragma once

#include <csignal>
#include <functional>
#include <span>
#include <string>

namespace terminal {

struct SignalLink {
  int terminal;    // the terminal's descriptor, for its foreground process group
  int wake_read;   // readable after any signal the host catches; drained here
  int wake_write;  // where the child-status handler writes its byte
  const volatile std::sig_atomic_t* stop_signal;  // the stop signal that came, or 0
  volatile std::sig_atomic_t* suspend;            // set by SIGTSTP from outside; cleared here
  std::span<const int> caught;                    // the signals the host has handlers for
  // Hands the terminal back and stops the shell; returns once it is continued.
  std::function<void()> stop_shell;
};

// Runs `line` through the interpreter ($COMSPEC, else /bin/sh) with -c and
// waits until it ends; signal dispositions are as before on return. Raises
// RuntimeError 7 when no process can be made, 53 when the interpreter is not
// found, and the error of its kind when it cannot be started otherwise.
void RunChild(const std::string& line, const SignalLink& link);

}  // namespace terminal
