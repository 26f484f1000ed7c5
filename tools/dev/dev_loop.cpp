#include "tools/dev/dev_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/run_state.h"
#include "tools/atomic_output.h"
#include "tools/make/build.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// Saves often come as several events (a write, then a rename; an editor's
// files one after another): a build starts once the sources have been quiet
// this long.
constexpr int kQuietMs = 10;
constexpr char kArchiveName[] = "ZOK_P1.WAD";
constexpr std::uint32_t kSaveEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;

int g_signal_pipe[2] = {-1, -1};
volatile sig_atomic_t g_stop = 0;

void OnSignal(int signo) {
  int saved = errno;
  if (signo != SIGCHLD) g_stop = 1;
  char byte = 1;
  ssize_t ignored = write(g_signal_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD};

class DevLoop {
 public:
  DevLoop(fs::path manifest, fs::path wadshell, std::ostream& err)
      : manifest_(std::move(manifest)), wadshell_(std::move(wadshell)), err_(err) {}

  int Run() {
    if (!SetUp()) return 1;
    int status = Loop();
    StopRun();
    TearDown();
    return status;
  }

 private:
  bool SetUp() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/wadpack-dev-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      err_ << "wadpack: cannot make a scratch folder in "
           << fs::path(pattern).parent_path().string() << ": " << std::strerror(errno) << "\n";
      return false;
    }
    scratch_ = pattern;
    play_ = scratch_ / "play";
    state_ = scratch_ / "state";
    std::error_code ec;
    fs::create_directory(play_, ec);
    watch_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (ec || watch_fd_ < 0 || pipe2(g_signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
      err_ << "wadpack: cannot watch the sources: " << std::strerror(errno) << "\n";
      return false;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &old_[i]);
    return true;
  }

  void TearDown() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &old_[i], nullptr);
    for (int fd : {watch_fd_, g_signal_pipe[0], g_signal_pipe[1]})
      if (fd >= 0) close(fd);
    g_signal_pipe[0] = g_signal_pipe[1] = -1;
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }

  int Loop() {
    Build();
    bool pending = false;
    auto due = std::chrono::steady_clock::now();
    for (;;) {
      if (g_stop) return 0;
      int timeout = -1;
      if (pending) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            due - std::chrono::steady_clock::now());
        timeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
      }
      pollfd fds[2] = {{watch_fd_, POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
      int n = poll(fds, 2, timeout);
      if (n < 0 && errno != EINTR) {
        err_ << "wadpack: " << std::strerror(errno) << "\n";
        return 1;
      }
      if (fds[1].revents & POLLIN) {
        char bytes[64];
        while (read(g_signal_pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (std::optional<int> ended = RunEnded()) return *ended;
      }
      if (fds[0].revents & POLLIN && SourcesSaved()) {
        pending = true;
        due = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuietMs);
      } else if (pending && n == 0) {
        pending = false;
        Build();
      }
    }
  }

  // The status to end with when the run has ended by itself; nothing while it runs.
  std::optional<int> RunEnded() {
    if (child_ <= 0) return std::nullopt;
    int status = 0;
    if (waitpid(child_, &status, WNOHANG) != child_) return std::nullopt;
    child_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? 0 : 1;
    return 1;
  }

  // Reads the watch's news; true when a source (or the manifest) was saved, moved or removed.
  bool SourcesSaved() {
    bool saved = false;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch_fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        auto folder = folders_.find(event->wd);
        if (folder == folders_.end() || event->len == 0) continue;
        if (watched_.count(folder->second / fs::path(event->name))) saved = true;
      }
    }
    return saved;
  }

  // The folders of the manifest and the sources watched, and their files noted.
  void Watch(const std::vector<fs::path>& sources) {
    watched_.clear();
    std::vector<fs::path> files = sources;
    files.push_back(manifest_);
    for (const fs::path& file : files) {
      fs::path folder = file.parent_path();
      if (folder.empty()) folder = ".";
      watched_.insert(folder / file.filename());
      if (watched_folders_.count(folder)) continue;
      int wd = inotify_add_watch(watch_fd_, folder.c_str(), kSaveEvents | IN_ONLYDIR);
      if (wd < 0) continue;  // a folder that is missing or cannot be watched: its files count not
      watched_folders_.insert(folder);
      folders_[wd] = folder;
    }
  }

  void Build() {
    BuildResult result = BuildFromManifest(manifest_);
    if (!result.sources.empty() || sources_.empty()) sources_ = result.sources;
    Watch(sources_);
    std::string notice;
    for (const std::string& e : result.errors) notice += (notice.empty() ? "" : "\n") + e;
    if (result.ok()) {
      if (result.archive == archive_ && notice_.empty() && child_ > 0) return;
      try {
        WriteFileAtomically(play_ / kArchiveName, result.archive);
      } catch (const std::exception& e) {
        notice = e.what();
      }
      if (notice.empty()) archive_ = std::move(result.archive);
    }
    if (archive_.empty()) {
      // Nothing to play yet: the terminal is this program's, so it says so.
      err_ << notice << "\nwadpack: waiting for a save that builds (Ctrl-C ends)\n";
      err_.flush();
      return;
    }
    notice_ = notice;
    Restart();
  }

  void StopRun() {
    if (child_ <= 0) return;
    kill(child_, SIGTERM);
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
  }

  // A new run where the last one was, with the notice of the last build.
  void Restart() {
    StopRun();
    console::RunState state;
    {
      std::ifstream in(state_, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      state = console::ParseRunState(text.str());
    }
    state.notice = notice_;
    try {
      WriteFileAtomically(state_, console::FormatRunState(state));
    } catch (const std::exception& e) {
      err_ << e.what() << "\n";
    }
    const std::string program = wadshell_.string();
    const std::string state_path = state_.string();
    pid_t child = fork();
    if (child == 0) {
      for (int signo : kSignals) signal(signo, SIG_DFL);
      if (chdir(play_.c_str()) == 0) {
        char* argv[] = {const_cast<char*>("wadshell"), const_cast<char*>("--dev"),
                        const_cast<char*>(state_path.c_str()), nullptr};
        if (program.find('/') == std::string::npos)
          execvp(program.c_str(), argv);
        else
          execv(program.c_str(), argv);
      }
      std::string message = "wadpack: cannot run " + program + ": " + std::strerror(errno) + "\n";
      ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
      (void)ignored;
      _exit(127);
    }
    if (child < 0) err_ << "wadpack: cannot start wadshell: " << std::strerror(errno) << "\n";
    child_ = child;
  }

  fs::path manifest_, wadshell_;
  std::ostream& err_;
  fs::path scratch_, play_, state_;
  int watch_fd_ = -1;
  struct sigaction old_[std::size(kSignals)]{};
  std::vector<fs::path> sources_;
  std::set<fs::path> watched_, watched_folders_;
  std::map<int, fs::path> folders_;
  std::string archive_;  // the archive the run plays; empty before the first good build
  std::string notice_;   // the errors of the last build, shown over the run
  pid_t child_ = -1;
};

}  // namespace

fs::path WadshellBesideUs() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    fs::path beside = self.parent_path() / "wadshell";
    if (access(beside.c_str(), X_OK) == 0) return beside;
  }
  return "wadshell";
}

int RunDevLoop(const fs::path& manifest, const fs::path& wadshell, std::ostream& err) {
  return DevLoop(manifest, wadshell, err).Run();
}

}  // namespace tools
