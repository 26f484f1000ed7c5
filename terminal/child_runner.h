// Runs a command line as a child of the shell, the way system() does: the
// keyboard's interrupt and quit signals go to the child alone while it runs,
// and the shell waits until it ends.
//
// The runner shares the terminal host's signal handling: it waits on the
// host's wake pipe, passes a stop signal that arrives meanwhile on to the
// child as SIGTERM (once), and puts every signal the host catches back to
// its default in the child before the interpreter starts. The terminal's
// mode is the caller's to hand over and take back.
#pragma once

#include <csignal>
#include <span>
#include <string>

namespace terminal {

struct SignalLink {
  int wake_read;   // readable after any signal the host catches; drained here
  int wake_write;  // where the child-end handler writes its byte
  const volatile std::sig_atomic_t* stop_signal;  // nonzero once a stop signal came
  std::span<const int> caught;                    // the signals the host has handlers for
};

// Runs `line` through the interpreter ($COMSPEC, else /bin/sh) with -c and
// waits until it ends; signal dispositions are as before on return.
void RunChild(const std::string& line, const SignalLink& link);

}  // namespace terminal
