// The self-pipe that turns signals into something a poll can wait on: a
// caught signal marks itself seen and writes a byte to the pipe, so a wait
// on fd() wakes at once, whenever the signal came (also just before the
// wait began, which a flag alone would miss).
//
// The handlers need the pipe and the marks as plain globals, so one
// SignalWake at a time exists per process. Every disposition it changes
// (the caught signals', and those set with Install) is put back as it was
// when it goes. No handler restarts the call it interrupts: a blocking
// write or wait returns at once with EINTR.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "posix/descriptor.h"

namespace posix {

// The signals that ask a program to end: SIGINT, SIGTERM, SIGHUP, SIGQUIT.
std::span<const int> StopSignals();
// SIGCHLD, that a child ended or stopped.
int ChildSignal();

class SignalWake {
 public:
  // The pipe, with no signal caught yet; nullptr (errno set) when no pipe can be made.
  static std::unique_ptr<SignalWake> Open();
  ~SignalWake();
  SignalWake(const SignalWake&) = delete;
  SignalWake& operator=(const SignalWake&) = delete;

  // Catches `signo` from now on: the handler calls `note` (which must be
  // async-signal-safe; null for none), marks the signal seen and wakes.
  void Catch(int signo, void (*note)(int) = nullptr);
  // Installs a handler of the caller's own for `signo` with sigaction's
  // `flags` (a crash handler, which wakes nothing), put back at the end.
  void Install(int signo, void (*handler)(int), int flags);
  // Every signal given to Catch or Install: what a child should have back at its default.
  std::vector<int> Handled() const;

  // Readable after any caught signal until drained.
  int fd() const { return read_.get(); }
  // The end the handlers write to, for a handler of the caller's own.
  int write_fd() const { return write_.get(); }
  // Reads the pipe empty.
  void Drain();
  // Whether `signo` came since it was last taken; takes it.
  bool Take(int signo);
  // Whether `signo` came since it was last taken, leaving it.
  bool Seen(int signo) const;
  // Writes the wake-up byte; safe in a signal handler (errno kept).
  static void Wake();

 private:
  SignalWake(Descriptor read, Descriptor write);
  struct Saved;
  Descriptor read_, write_;
  std::vector<std::unique_ptr<Saved>> saved_;
};

}  // namespace posix
