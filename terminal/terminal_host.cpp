#include "terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "model/runtime_error.h"
#include "model/screen.h"
#include "posix/file_watch.h"
#include "posix/signal_wake.h"
#include "terminal/cast_file.h"
#include "terminal/child_runner.h"
#include "terminal/program_path.h"
#include "terminal/tape_file.h"
#include "terminal/terminal_capabilities.h"
#include "vt/colour_query.h"
#include "vt/key_decoder.h"
#include "vt/renderer.h"
#include "vt/sequences.h"

namespace terminal {

using console::kColumns;
using console::Key;
using console::kRows;
using console::Screen;
using console::Terminated;
using console::WallTime;
using vt::ChooseColourDepth;
using vt::ColourDepth;
using vt::ErasesInBackground;
using vt::KeyDecoder;
using vt::Renderer;
using vt::TerminfoEntry;

namespace {

// What the signal handlers share with the host. Only one host owns the
// terminal at a time, so these are plain globals.
volatile sig_atomic_t g_stop_signal = 0;  // SIGINT, SIGTERM, SIGHUP or SIGQUIT seen
volatile sig_atomic_t g_suspend = 0;      // SIGTSTP seen: stop at the next wait
volatile sig_atomic_t g_continued = 0;    // SIGCONT seen: take the terminal back
volatile sig_atomic_t g_resized = 0;
// The terminal opened anew for writing without blocking, so a terminal that
// stops reading cannot hold a write; -1 where that fails (then standard output).
int g_output = -1;
struct termios g_saved_mode;
volatile sig_atomic_t g_have_saved_mode = 0;
// The crash reset for this terminal's sequences, made before the handler is
// installed (it may only write).
char g_crash_reset[64];
std::size_t g_crash_reset_size = 0;

// SIGQUIT from outside ends the run as SIGTERM does; from the keyboard it is
// the character 28, as raw mode gives every control key.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Job control from outside: a stop hands the terminal back first, a
// continue takes it again. Ctrl-Z at the keyboard stays the character 26.
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};
constexpr std::int32_t kFreeBufferSpace = 600000;
// How long the hand-back waits for a terminal that takes no bytes.
constexpr int kHandBackWaitMs = 500;
// How long the end of a run waits for a recording's reader to take the last frames.
constexpr int kRecordingEndWaitMs = 500;
// The key that ends the run while the size notice is up.
constexpr char kCtrlC = 3;

// What each caught signal notes before the wake-up (posix/signal_wake.h) wakes the wait.
void OnStopSignal(int signo) { g_stop_signal = signo; }

void OnJobSignal(int signo) {
  if (signo == SIGTSTP) g_suspend = 1;
  if (signo == SIGCONT) g_continued = 1;
}

void OnResize(int) { g_resized = 1; }

void OnCrash(int signo) {
  if (g_have_saved_mode) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
  ssize_t ignored =
      write(g_output >= 0 ? g_output : STDOUT_FILENO, g_crash_reset, g_crash_reset_size);
  (void)ignored;
  // The handler was reset to the default on entry: this ends the process as the crash would have.
  raise(signo);
}

// The terminal of standard output opened anew without blocking (a file
// description of its own, so the flag reaches no other process), or -1.
int OpenOutput() {
  const char* name = ttyname(STDOUT_FILENO);
  if (!name) return -1;
  int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct stat opened {
  }, out{};
  if (fd >= 0 && (fstat(fd, &opened) != 0 || fstat(STDOUT_FILENO, &out) != 0 ||
                  opened.st_rdev != out.st_rdev || !isatty(fd))) {
    close(fd);
    fd = -1;
  }
  return fd;
}

// Sets `raw` and checks that it took (tcsetattr succeeds when any part of a
// change does); 0, or the errno of the refusal.
int EnterRawMode(const struct termios& raw) {
  // TCSANOW, not TCSAFLUSH: keys typed ahead are kept.
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return errno;
  struct termios now {};
  if (tcgetattr(STDIN_FILENO, &now) != 0) return errno;
  const bool raw_enough = (now.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 &&
                          (now.c_iflag & (IXON | ICRNL | INLCR | IGNCR | ISTRIP)) == 0 &&
                          now.c_cc[VMIN] == 0 && now.c_cc[VTIME] == 0;
  return raw_enough ? 0 : EINVAL;
}

// Milliseconds to wait for `seconds`, rounded up so a short wait never becomes a busy one.
int WaitMilliseconds(double seconds) {
  if (seconds <= 0) return 0;
  double ms = std::ceil(seconds * 1000.0);
  return ms > std::numeric_limits<int>::max() / 2 ? std::numeric_limits<int>::max() / 2
                                                  : static_cast<int>(ms);
}

}  // namespace

struct TerminalHost::State {
  State(ColourDepth depth, bool background_erase, vt::Operations operations)
      : renderer(depth, background_erase, operations),
        background_erase(background_erase),
        operations(operations) {}

  struct termios raw_mode {};
  Renderer renderer;
  std::unique_ptr<CastFile> recording;  // while the run is recorded
  std::unique_ptr<TapeFile> tape;       // while its keys are recorded
  KeyDecoder decoder;
  bool background_erase;
  vt::Operations operations;
  // Answers to the colour question (this run's, late, or an earlier run's)
  // filtered out of the keys for the whole run; when the question went out
  // (-1: never) and whether its answer is still owed.
  vt::ReplyFilter replies;
  double question_at = -1;
  bool replies_owed = false;
  // The file a key wait watches, the path last asked for, and whether its watch failed.
  posix::FileWatch watch;
  std::string watch_asked;
  bool watch_failed = false;
  double last_input = 0;  // Monotonic time of the last bytes read
  bool output_lost = false;
  // Bytes that go out ahead of the next ones sent (bells, the resize request).
  std::string queued;
  bool bell_unrecorded = false;  // the shell's bell rang since the recording's last frame
  // A child program drew on the terminal: its output stays until the
  // program writes to its screen again (the model's write count moves).
  bool child_output_shown = false;
  std::uint64_t writes_after_child = 0;
  // The screen last presented (it outlives every wait) and its cursor.
  const Screen* screen = nullptr;
  int cursor_row = 1, cursor_column = 1;
  // The terminal's size and whether the notice stands in for the picture.
  int rows = kRows, columns = kColumns;
  bool notice_shown = false;
  bool terminal_taken = false;  // raw mode set: the terminal is to be handed back
  bool raw_mode_lost = false;   // refused when taken back after a stop
  // Every handler the host installs, put back as it was when the host goes;
  // a byte per caught signal wakes a wait. No SA_RESTART: a signal
  // interrupts a blocking write or wait at once.
  std::unique_ptr<posix::SignalWake> signals;

  bool TooSmall() const { return rows < kRows || columns < kColumns; }
};

TerminalHost::TerminalHost() = default;

std::unique_ptr<TerminalHost> TerminalHost::Open(std::string* error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error = "needs a terminal for standard input and output (it draws full-screen and reads keys)";
    return nullptr;
  }
  struct termios saved {};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    *error = "cannot read the terminal's settings";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  const std::string term_name = term ? term : "";
  const TerminfoEntry terminfo = ReadTerminfo();
  if (terminfo.known && !terminfo.cursor_addressing) {
    *error = "needs a terminal that can move its cursor, and TERM=" + term_name +
             " cannot (by its terminfo entry); set TERM to the terminal's own name";
    return nullptr;
  }
  std::unique_ptr<posix::SignalWake> signals = posix::SignalWake::Open();
  if (!signals) {
    *error = "cannot set up signal handling";
    return nullptr;
  }
  const char* colorterm = std::getenv("COLORTERM");
  const bool in_screen = std::getenv("STY") != nullptr;
  const ColourDepth depth = ChooseColourDepth(
      terminfo.colours, term_name, vt::TrustedColorterm(colorterm ? colorterm : "", in_screen),
      terminfo.direct_colour);
  const bool background_erase =
      ErasesInBackground(terminfo, term_name, std::getenv("TMUX") != nullptr, in_screen);

  std::unique_ptr<TerminalHost> host(new TerminalHost());
  vt::Operations operations = vt::ChooseOperations(terminfo);
  if (vt::TmuxByEnvironment(term_name, std::getenv("TMUX") != nullptr, in_screen))
    operations = vt::WithKnownTerminal(operations, "tmux");
  host->state_ = std::make_unique<State>(depth, background_erase, operations);
  State& s = *host->state_;

  g_saved_mode = saved;
  g_have_saved_mode = 1;
  const std::string crash_reset = vt::CrashReset(s.operations);
  g_crash_reset_size = std::min(crash_reset.size(), sizeof g_crash_reset);
  std::memcpy(g_crash_reset, crash_reset.data(), g_crash_reset_size);
  g_output = OpenOutput();
  g_stop_signal = 0;
  g_suspend = 0;
  g_continued = 0;
  g_resized = 0;
  s.signals = std::move(signals);
  for (int signo : kStopSignals) s.signals->Catch(signo, OnStopSignal);
  for (int signo : kJobSignals) s.signals->Catch(signo, OnJobSignal);
  for (int signo : kCrashSignals) s.signals->Install(signo, OnCrash, SA_RESETHAND | SA_NODEFER);
  s.signals->Catch(SIGWINCH, OnResize);
  // A write beyond the file size limit (ulimit -f) fails with EFBIG, which the
  // shell tells as a full disk, rather than ending the run raw; the programs
  // it runs get the signal back at its default.
  s.signals->Install(SIGXFSZ, SIG_IGN, 0);

  // Keys one by one, unechoed, with Ctrl-C/Q/S/X/Z as characters; reads never
  // block (the waits are poll's); output bytes go out as written.
  s.raw_mode = saved;
  s.raw_mode.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | INPCK | PARMRK);
  s.raw_mode.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
  s.raw_mode.c_oflag &= ~OPOST;
  s.raw_mode.c_cflag |= CS8;
  s.raw_mode.c_cc[VMIN] = 0;
  s.raw_mode.c_cc[VTIME] = 0;
  if (int refused = EnterRawMode(s.raw_mode)) {
    // A run in a half-set mode would echo keys and wait for Enter: better not to start.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    *error = std::string("the terminal refuses the raw mode that reading single keys needs (") +
             std::strerror(refused) + ")";
    return nullptr;
  }
  s.terminal_taken = true;
  if (vt::WorthAskingForDirectColour(terminfo, depth, term_name)) host->AskForDirectColour();
  host->QuerySize();
  // A terminal that honours the request grows and says so with SIGWINCH;
  // one that does not ignores it, and the notice asks the user instead.
  if (s.TooSmall()) s.queued += vt::ResizeRequest(s.columns, s.rows);
  return host;
}

bool TerminalHost::Record(const std::string& path, std::string* error,
                          const RecordingOptions& options) {
  state_->recording = CastFile::Create(path, Monotonic(), error, options);
  return state_->recording != nullptr;
}

bool TerminalHost::RecordTape(const std::string& path, const RecordingOptions& options,
                              std::string* error) {
  state_->tape = TapeFile::Create(path, Monotonic(), options, error);
  return state_->tape != nullptr;
}

std::optional<Key> TerminalHost::Taped(std::optional<Key> key) {
  if (key && state_->tape) state_->tape->Key(*key, Monotonic());
  return key;
}

std::string TerminalHost::EndRecording() {
  if (!state_->recording) return "";
  state_->recording->Finish(kRecordingEndWaitMs);
  return state_->recording->problem();
}

TerminalHost::~TerminalHost() {
  if (!state_) return;
  State& s = *state_;
  if (s.terminal_taken) HandBack(true);
  g_have_saved_mode = 0;
  s.signals.reset();
  if (g_output >= 0) close(g_output);
  g_output = -1;
}

void TerminalHost::HandBack(bool place_cursor) {
  State& s = *state_;
  AwaitOwedAnswer();
  // At a size too small for the picture, the notice goes: the prompt comes on a clear terminal.
  const vt::HandBackCursor cursor = !place_cursor  ? vt::HandBackCursor::kLeave
                                    : s.TooSmall() ? vt::HandBackCursor::kClear
                                                   : vt::HandBackCursor::kPlace;
  Send(vt::HandBack(cursor, s.cursor_row, s.cursor_column, s.operations), kHandBackWaitMs);
  // At once, not once the output has drained: a terminal that stopped reading never drains.
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
}

void TerminalHost::StopShell(bool place_cursor) {
  HandBack(place_cursor);
  // Stopped as by the default action, so a job-control shell sees the job
  // stopped by SIGTSTP and can continue it. In an orphaned process group the
  // kernel drops the stop and this returns at once.
  struct sigaction plain {
  }, ours{};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(SIGTSTP, &plain, &ours);
  sigset_t tstp, old_mask;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, &old_mask);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
}

void TerminalHost::TakeBack() {
  State& s = *state_;
  // Whoever had the terminal meanwhile (the shell that continued us) left it
  // in its own mode. Refused, the run ends at its next wait.
  if (EnterRawMode(s.raw_mode) != 0) {
    s.raw_mode_lost = true;
    return;
  }
  g_resized = 0;
  QuerySize();
  s.renderer.Invalidate();
  s.notice_shown = false;
  s.child_output_shown = false;
  if (s.screen) Present(*s.screen);
}

bool TerminalHost::ReadAnswers(double deadline, bool heed_stop) {
  State& s = *state_;
  while (!s.replies.answered() && !s.output_lost && !(heed_stop && g_stop_signal)) {
    double left = deadline - Monotonic();
    if (left <= 0) return false;
    struct pollfd in {
      STDIN_FILENO, POLLIN, 0
    };
    if (poll(&in, 1, std::max(1, WaitMilliseconds(left))) <= 0) continue;  // a signal or the end
    if (in.revents & (POLLHUP | POLLERR | POLLNVAL) && !(in.revents & POLLIN)) return false;
    char bytes[512];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return false;  // the terminal went away: the first wait finds out
    }
    s.replies.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), Monotonic());
  }
  return s.replies.answered();
}

void TerminalHost::AskForDirectColour() {
  State& s = *state_;
  Send(vt::kDirectColourQuery);
  s.replies.Asked();
  s.question_at = Monotonic();
  s.replies_owed = !ReadAnswers(s.question_at + kColourAnswerWaitMs / 1000.0);
  if (s.replies_owed) s.replies.GiveUp();
  // Keys typed meanwhile go to the decoder as one read.
  std::string keys = s.replies.TakeKeys();
  if (!keys.empty()) {
    s.decoder.Feed(keys);
    s.last_input = Monotonic();
  }
  // A terminal that named itself gets the sequences it is known to have.
  const vt::Operations operations = vt::WithKnownTerminal(s.operations, s.replies.terminal_name());
  const ColourDepth depth = s.replies.direct_colour() ? ColourDepth::kDirect : s.renderer.depth();
  if (depth != s.renderer.depth() || !(operations == s.operations)) {
    s.operations = operations;
    s.renderer = Renderer(depth, s.background_erase, s.operations);
  }
}

void TerminalHost::AwaitOwedAnswer() {
  State& s = *state_;
  if (!s.replies_owed) return;
  s.replies_owed = false;
  // Also on the way out after a stop signal: the wait is short and bounded.
  // What is typed meanwhile goes to the decoder, for a child program or for none.
  ReadAnswers(s.question_at + kLateAnswerWaitMs / 1000.0, false);
  s.decoder.Feed(s.replies.TakeKeys());
}

void TerminalHost::QuerySize() {
  State& s = *state_;
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    s.rows = size.ws_row;
    s.columns = size.ws_col;
  } else {
    // A terminal that does not tell its size is taken to be large enough.
    s.rows = kRows;
    s.columns = kColumns;
  }
}

void TerminalHost::Send(std::string_view frame, int hand_back_ms) {
  State& s = *state_;
  std::string bytes;
  bytes.swap(s.queued);
  bytes += frame;
  if (s.output_lost || bytes.empty()) return;
  const bool hand_back = hand_back_ms >= 0;
  const double deadline = hand_back ? Monotonic() + hand_back_ms / 1000.0 : 0;
  const int out_fd = g_output >= 0 ? g_output : STDOUT_FILENO;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Once the run is ending only the hand-back matters: a frame is dropped,
    // also after part of it went out.
    if (g_stop_signal && !hand_back) break;
    ssize_t n = write(out_fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      // A signal: the loop's head sees a stop.
    } else if (n < 0 && errno == EAGAIN) {
      // The terminal takes no more for now: wait for room, a signal, or the hand-back's deadline.
      int wait_ms = -1;
      if (hand_back) {
        double left = deadline - Monotonic();
        if (left <= 0) break;
        wait_ms = std::max(1, WaitMilliseconds(left));
      }
      struct pollfd fds[2] = {{out_fd, POLLOUT, 0}, {s.signals->fd(), POLLIN, 0}};
      if (poll(fds, 2, wait_ms) > 0 && (fds[1].revents & POLLIN)) s.signals->Drain();
    } else {
      s.output_lost = true;  // the terminal is gone
      break;
    }
  }
  // Whatever did not arrive leaves the terminal unknown.
  if (done < bytes.size()) s.renderer.Invalidate();
}

void TerminalHost::CheckSignals() {
  State& s = *state_;
  if (g_stop_signal || s.raw_mode_lost) throw Terminated();
  FollowJobControl();
  if (s.raw_mode_lost) throw Terminated();
  if (g_resized) {
    g_resized = 0;
    QuerySize();
    s.renderer.Invalidate();
    s.notice_shown = false;
    if (s.screen) Present(*s.screen);
  }
}

void TerminalHost::FollowJobControl() {
  if (g_suspend) {
    g_suspend = 0;
    StopShell(true);
    g_continued = 1;  // whether or not the stop took, the terminal is ours again
  }
  if (g_continued) {
    g_continued = 0;
    // Also after a SIGSTOP, which no handler sees: whoever continued us may
    // have changed the terminal's mode and screen.
    TakeBack();
  }
}

void TerminalHost::Present(const Screen& screen) {
  State& s = *state_;
  s.screen = &screen;
  // Long work presents its progress without waiting: a stop comes now, not when the work is done.
  FollowJobControl();
  s.cursor_row = std::clamp(screen.CursorRow(), 1, kRows);
  s.cursor_column = std::clamp(screen.CursorColumn(), 1, kColumns);
  std::string frame;
  // The recording is its own 80 x 25 terminal, whatever this one shows.
  if (s.recording) s.recording->Frame(screen, s.bell_unrecorded, Monotonic());
  s.bell_unrecorded = false;
  if (s.TooSmall()) {
    if (!s.notice_shown) {
      frame = vt::SizeNotice(s.columns, s.rows, s.operations);
      s.notice_shown = true;
      s.renderer.Invalidate();
    }
  } else {
    if (s.child_output_shown && screen.writes() == s.writes_after_child) {
      // Nothing drawn since the child ended: leave its output to be read.
    } else {
      s.child_output_shown = false;
      s.renderer.Render(screen, &frame);
    }
  }
  Send(frame);
}

bool TerminalHost::ReadInput(int timeout_ms, bool watching) {
  State& s = *state_;
  struct pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0},
                          {s.signals->fd(), POLLIN, 0},
                          {watching ? s.watch.fd() : -1, POLLIN, 0}};
  int ready = poll(fds, 3, timeout_ms);
  if (ready <= 0) return false;  // timeout, or a signal that the caller looks at
  if (fds[1].revents & POLLIN) s.signals->Drain();
  bool changed = (fds[2].revents & POLLIN) && s.watch.TakeChanges();
  if (fds[0].revents & POLLIN) {
    char bytes[4096];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) {
      // Answers, late ones and an earlier run's too, are no keys.
      s.last_input = Monotonic();
      s.replies.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), s.last_input);
      s.decoder.Feed(s.replies.TakeKeys());
      if (s.replies.answered()) s.replies_owed = false;
      return changed;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return changed;
    throw Terminated();  // end of input: the terminal went away
  }
  if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) throw Terminated();
  return changed;
}

std::optional<Key> TerminalHost::WaitKey(int timeout_ms) {
  return Taped(NextKey(timeout_ms, false));
}

std::optional<Key> TerminalHost::WaitKeyOrFileChange(const std::string& path) {
  State& s = *state_;
  if (path != s.watch_asked) {
    // A new file: the caller read it before the watch stood, so it reads once more.
    s.watch_asked = path;
    s.watch_failed = !s.watch.Watch(path);
    return std::nullopt;
  }
  // Without a watch the caller looks again every few milliseconds, as a poll would.
  if (s.watch_failed) return Taped(NextKey(kFilePollMs, false));
  return Taped(NextKey(-1, true));
}

void TerminalHost::StopWatching() {
  State& s = *state_;
  s.watch.Stop();
  s.watch_asked.clear();
  s.watch_failed = false;
}

void TerminalHost::CheckStop() {
  if (g_stop_signal) throw Terminated();
}

std::optional<Key> TerminalHost::NextKey(int timeout_ms, bool watching) {
  State& s = *state_;
  const double infinity = std::numeric_limits<double>::infinity();
  const double deadline = timeout_ms < 0 ? infinity : Monotonic() + timeout_ms / 1000.0;
  for (;;) {
    CheckSignals();
    if (std::optional<Key> key = s.decoder.Next()) {
      if (Admitted(*key)) return key;
      continue;
    }
    double now = Monotonic();
    double until = deadline;
    if (std::optional<double> held = s.replies.deadline()) {
      // The start of an answer that never came whole: the bytes after it are keys.
      if (now >= *held) {
        s.replies.Expire(now);
        s.decoder.Feed(s.replies.TakeKeys());
        continue;
      }
      until = std::min(until, *held);
    }
    if (s.decoder.Pending()) {
      // The start of a sequence: the rest comes at once, or it was a key of its own.
      double settle_at = s.last_input + KeyDecoder::kEscapeWaitMs / 1000.0;
      if (now >= settle_at) {
        if (std::optional<Key> key = s.decoder.Next(true); key && Admitted(*key)) return key;
        continue;
      }
      until = std::min(until, settle_at);
    }
    if (now >= deadline) return std::nullopt;
    if (ReadInput(until == infinity ? -1 : std::max(1, WaitMilliseconds(until - now)), watching)) {
      // A key that came with the change goes first; the file is read again after it anyway.
      if (std::optional<Key> key = s.decoder.Next(); key && Admitted(*key)) return key;
      return std::nullopt;
    }
  }
}

bool TerminalHost::Admitted(const Key& key) {
  State& s = *state_;
  if (!s.TooSmall()) return true;
  // Behind the size notice the run sees no key: Ctrl-C ends it, others only beep.
  if (key == Key(kCtrlC)) throw Terminated();
  s.queued += vt::kBell;
  Send({});
  return false;
}

WallTime TerminalHost::Now() { return console::LocalWallTime(); }

double TerminalHost::Monotonic() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void TerminalHost::Sleep(double seconds) {
  const double deadline = Monotonic() + std::max(0.0, seconds);
  for (;;) {
    CheckSignals();
    double left = deadline - Monotonic();
    if (left <= 0) return;
    // Keys stay in the terminal's queue for the next read; the terminal is
    // watched only for going away, which no SIGHUP need announce.
    struct pollfd fds[2] = {{state_->signals->fd(), POLLIN, 0}, {STDIN_FILENO, 0, 0}};
    if (poll(fds, 2, std::max(1, WaitMilliseconds(left))) > 0) {
      if (fds[0].revents & POLLIN) state_->signals->Drain();
      if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) throw Terminated();
    }
  }
}

void TerminalHost::Bell() {
  state_->queued += vt::kBell;
  state_->bell_unrecorded = true;
}

void TerminalHost::Tone(int, double, double) {}

void TerminalHost::Run(const std::string& line, const Screen& screen) {
  State& s = *state_;
  CheckSignals();
  AwaitOwedAnswer();  // the child reads the terminal: an answer must not reach it
  // Hand the terminal over as the model leaves it: colours, cursor, normal mode.
  Send(vt::HandOver(screen.Attribute(), s.renderer.depth(),
                    std::clamp(screen.CursorRow(), 1, kRows),
                    std::clamp(screen.CursorColumn(), 1, kColumns), s.operations));
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);

  // Every signal the host catches goes back to its default in the child.
  const std::vector<int> caught = s.signals->Handled();
  SignalLink link{STDIN_FILENO, s.signals->fd(), s.signals->write_fd(),       &g_stop_signal,
                  &g_suspend,   caught,          [this] { StopShell(false); }};
  auto take_back = [&] {
    // A continue seen while the child ran belongs to it; the frame below redraws anyway.
    g_continued = 0;
    if (EnterRawMode(s.raw_mode) != 0) throw Terminated();
    // What the child left stays until the program draws again, and that frame
    // draws everything afresh.
    s.renderer.Invalidate();
    s.child_output_shown = true;
    s.writes_after_child = screen.writes();
    s.notice_shown = false;
    QuerySize();  // the size may have changed meanwhile
  };
  try {
    RunChild(line, link);
  } catch (const console::RuntimeError&) {
    take_back();
    throw;
  }
  take_back();
  if (g_stop_signal) throw Terminated();
}

bool TerminalHost::ProgramExists(const std::string& name) { return FindOnPath(name); }

std::int32_t TerminalHost::FreeBufferSpace() { return kFreeBufferSpace; }

}  // namespace terminal
