/*
 * Turns caught signals into bytes on a pipe and marks in a global array. Catch installs OnSignal,
 * which calls the note, marks the signal in g_seen and writes through g_wake_fd. A loop woken by
 * fd() should Drain first and Take afterwards: in the other order, a signal landing between the
 * two loses its byte while its mark waits unnoticed.
 */
#include "posix/signal_wake.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace posix {

namespace {

constexpr int kStop[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the handlers share with the SignalWake that owns them.
volatile sig_atomic_t g_wake_fd = -1;
volatile sig_atomic_t g_seen[NSIG] = {};
void (*volatile g_notes[NSIG])(int) = {};

void OnSignal(int signo) {
  if (signo <= 0 || signo >= NSIG) return;
  if (void (*note)(int) = g_notes[signo]) note(signo);
  // Marked before the wake-up byte goes out, so a reader that sees the byte finds the mark.
  g_seen[signo] = 1;
  SignalWake::Wake();
}

}  // namespace

std::span<const int> StopSignals() { return kStop; }
int ChildSignal() { return SIGCHLD; }

struct SignalWake::Saved {
  int signo;
  struct sigaction old;
};

std::unique_ptr<SignalWake> SignalWake::Open() {
  Pipe pipe = OpenPipe();
  if (!pipe.read) return nullptr;
  return std::unique_ptr<SignalWake>(new SignalWake(std::move(pipe.read), std::move(pipe.write)));
}

SignalWake::SignalWake(Descriptor read, Descriptor write)
    : read_(std::move(read)), write_(std::move(write)) {
  // The marks outlive any one SignalWake, so old ones are cleared here.
  for (auto& seen : g_seen) seen = 0;
  g_wake_fd = write_.get();
}

SignalWake::~SignalWake() {
  // Newest first: if a signal was caught twice, the second entry saved OnSignal and the first the
  // original, which must be restored last.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    sigaction((*it)->signo, &(*it)->old, nullptr);
    g_notes[(*it)->signo] = nullptr;
  }
  g_wake_fd = -1;
}

void SignalWake::Catch(int signo, void (*note)(int)) {
  if (signo <= 0 || signo >= NSIG) return;
  // Stored before the handler goes in, so the first signal already finds its note.
  g_notes[signo] = note;
  Install(signo, OnSignal, 0);
}

void SignalWake::Install(int signo, void (*handler)(int), int flags) {
  auto saved = std::make_unique<Saved>();
  saved->signo = signo;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;  // never SA_RESTART unless asked
  sigaction(signo, &action, &saved->old);
  saved_.push_back(std::move(saved));
}

std::vector<int> SignalWake::Handled() const {
  std::vector<int> handled;
  for (const auto& saved : saved_) handled.push_back(saved->signo);
  return handled;
}

void SignalWake::Drain() {
  char bytes[64];
  // Ends on an empty pipe only if the read end is non-blocking; otherwise the last read would
  // wait.
  while (read(read_.get(), bytes, sizeof bytes) > 0) {
  }
}

bool SignalWake::Take(int signo) {
  if (signo <= 0 || signo >= NSIG || !g_seen[signo]) return false;
  // Several arrivals before this leave one mark and count once.
  g_seen[signo] = 0;
  return true;
}

bool SignalWake::Seen(int signo) const { return signo > 0 && signo < NSIG && g_seen[signo]; }

void SignalWake::Wake() {
  int saved = errno;
  int fd = g_wake_fd;
  if (fd >= 0) {
    char byte = 1;
    ssize_t ignored = write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

}  // namespace posix
