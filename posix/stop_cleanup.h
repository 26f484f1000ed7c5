// What a process leaves behind when a stop signal ends it: nothing it named
// here. A program that writes files beside their places or works in a
// scratch folder names each while it exists; once EndOnStopSignals has run,
// SIGINT, SIGTERM or SIGHUP removes every file and folder named and ends the
// process with status 128 plus the signal.
//
// The handler makes only async-signal-safe calls (unlink, and openat,
// getdents64 and unlinkat to empty a folder). The list changes only with
// those signals blocked (StopSignalsHeld), so a handler never finds it half
// changed; helper threads take no signal (quiet_thread.h), so the handler
// runs on a thread that holds no change of the list in the middle.
#pragma once

#include <csignal>
#include <string>

namespace posix {

// Installs the handlers. A caller that catches some of these signals itself
// later (a SignalWake) has them back when it goes.
void EndOnStopSignals();

// Ignores SIGXFSZ, so that a write beyond the file size limit (ulimit -f)
// fails with EFBIG, the failed write it is, rather than killing the process
// with its files half made. Children started by posix::Child keep it ignored.
void IgnoreFileSizeSignal();

// Removes the file, or the folder with everything in it, at `path` (absolute,
// or from the folder the process is in when the signal comes) on a stop
// signal, until Forget names it.
void RemoveOnStop(const std::string& path, bool folder = false);
void Forget(const std::string& path);

// Blocks the stop signals for its lifetime, so that a step and the change of
// the list that goes with it (a file made and named, renamed and forgotten)
// happen as one; a signal that comes meanwhile is handled after.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace posix
