#include "tools/dev/dev_loop.h"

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
#include "model/utf8.h"
#include "posix/child.h"
#include "posix/file_watch.h"
#include "posix/signal_wake.h"
#include "posix/wait.h"
#include "tools/atomic_output.h"
#include "tools/make/build.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// A save of one file that comes whole (written and closed, or renamed over
// its name) starts a build at once. Several files saved together (an
// editor's "save all", a checkout), or a name removed or moved away (the
// first half of some editors' saves), start one once the sources have been
// quiet this long.
constexpr int kQuietMs = 10;
constexpr char kArchiveName[] = "ZOK_P1.WAD";

class DevLoop {
 public:
  DevLoop(fs::path manifest, fs::path wadshell, std::ostream& err)
      : manifest_(std::move(manifest)), wadshell_(std::move(wadshell)), err_(err) {}

  int Run() {
    if (!SetUp()) {
      TearDown();  // what was set up before the failure: the scratch folder too
      return 1;
    }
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
    if (ec || !watch_.Open() || !(signals_ = posix::SignalWake::Open())) {
      err_ << "wadpack: cannot watch the sources: " << std::strerror(errno) << "\n";
      return false;
    }
    for (int signo : posix::StopSignals()) signals_->Catch(signo);
    signals_->Catch(posix::ChildSignal());
    return true;
  }

  // A stop signal came.
  bool Stopped() const {
    for (int signo : posix::StopSignals())
      if (signals_->Seen(signo)) return true;
    return false;
  }

  void TearDown() {
    signals_.reset();
    watch_ = posix::FolderWatch();
    std::error_code ec;
    if (scratch_.empty()) return;
    fs::remove_all(scratch_, ec);
    // Short of descriptors (remove_all opens each folder it empties), what
    // the set-up made goes by name.
    if (ec) {
      rmdir(play_.c_str());
      rmdir(scratch_.c_str());
    }
  }

  int Loop() {
    Build();
    bool pending = false;
    auto due = std::chrono::steady_clock::now();
    for (;;) {
      if (Stopped()) return 0;
      int timeout = -1;
      if (pending) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            due - std::chrono::steady_clock::now());
        timeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
      }
      posix::Readiness ready = posix::WaitReadable({watch_.fd(), signals_->fd()}, timeout);
      int n = ready.result;
      if (n < 0 && errno != EINTR) {
        err_ << "wadpack: " << std::strerror(errno) << "\n";
        return 1;
      }
      if (ready.Readable(1)) {
        signals_->Drain();
        if (std::optional<int> ended = RunEnded()) return *ended;
        if (child_.TakeStop()) FollowStop();
        if (Stopped()) return 0;
      }
      Saves saves = ready.Readable(0) ? TakeSaves() : Saves::kNone;
      if (saves == Saves::kOneWhole && !pending) {
        Build();
      } else if (saves != Saves::kNone) {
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
    std::optional<posix::ExitStatus> ended = child_.TryWait();
    if (!ended) return std::nullopt;
    return ended->Succeeded() ? 0 : 1;
  }

  // The run stopped: Ctrl-Z in a program the archive runs stops that
  // program, and the run stops with it. The whole session stops as a job
  // does, so the user's shell sees it stopped and its fg continues it (the
  // run with it). Where nothing stops a job (no job control, an orphaned
  // group), this returns at once and the run is continued.
  void FollowStop() {
    posix::StopAsAJob();
    child_.Continue();
  }

  enum class Saves { kNone, kOneWhole, kOther };

  // Reads the watch's news: whether a source (or the manifest) was saved,
  // moved or removed, and whether it was one file that stands whole now. A
  // watched folder replaced counts as a save and is watched again.
  Saves TakeSaves() {
    std::set<fs::path> files;
    bool whole = true;
    for (const auto& saved : watch_.TakeSaved()) {
      const fs::path path = fs::path(saved.folder) / saved.name;
      if (source_folders_.count(path)) {
        watched_folders_.erase(path);
        files.insert(path);
        whole = false;
      } else if (watched_.count(path)) {
        files.insert(path);
        whole = saved.whole;  // the last event of a name tells its state
      }
    }
    if (files.empty()) return Saves::kNone;
    return files.size() == 1 && whole ? Saves::kOneWhole : Saves::kOther;
  }

  // Where a file the build read really is: its name in its folder with every
  // link of the folder resolved, and, when that name is a link, the file it
  // leads to (a save may change either).
  static std::vector<fs::path> RealPlaces(const fs::path& file) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    fs::path folder = fs::weakly_canonical(absolute.parent_path(), ec);
    if (ec) folder = absolute.parent_path();
    std::vector<fs::path> places{folder / absolute.filename()};
    if (fs::is_symlink(places[0], ec)) {
      fs::path target = fs::weakly_canonical(places[0], ec);
      if (!ec) places.push_back(target);
    }
    return places;
  }

  // A folder of watched files, and its parent for the folder itself
  // replaced (renamed over, removed and made anew, as editors and checkouts
  // do); false when it is missing or cannot be watched.
  bool WatchFolder(const fs::path& folder) {
    source_folders_.insert(folder);
    // The parent first: a folder missing now is watched once it is made.
    const fs::path parent = folder.parent_path();
    if (parent != folder && !parent_folders_.count(parent) && watch_.Add(parent.string()))
      parent_folders_.insert(parent);
    if (watched_folders_.count(folder)) return true;
    if (!watch_.Add(folder.string())) return false;
    watched_folders_.insert(folder);
    return true;
  }

  // The manifest and the sources watched where they really are.
  void Watch(const std::vector<fs::path>& sources) {
    watched_.clear();
    source_folders_.clear();
    std::vector<fs::path> files = sources;
    files.push_back(manifest_);
    for (const fs::path& file : files)
      for (const fs::path& place : RealPlaces(file)) {
        watched_.insert(place);
        // A folder that is missing or cannot be watched: its files count not.
        WatchFolder(place.parent_path());
      }
  }

  void Build() {
    BuildResult result = BuildFromManifest(manifest_);
    if (!result.sources.empty() || sources_.empty()) sources_ = result.sources;
    Watch(sources_);
    std::string notice;
    for (const std::string& e : result.errors) notice += (notice.empty() ? "" : "\n") + e;
    if (result.ok()) {
      if (result.archive == archive_ && notice_.empty() && child_.running()) return;
      // The old run ends while the archive is written.
      child_.AskToEnd();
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

  void StopRun() { child_.Terminate(); }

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
    // Written when the notice changes (or there is no file yet): the run keeps the rest itself.
    std::error_code ec;
    if (state.notice != notice_ || !fs::exists(state_, ec)) {
      state.notice = notice_;
      try {
        WriteFileAtomically(state_, console::FormatRunState(state));
      } catch (const std::exception& e) {
        err_ << e.what() << "\n";
      }
    }
    const std::string program = wadshell_.string();
    const std::string state_path = state_.string();
    child_ = posix::Child::Spawn(program, {"wadshell", "--dev", state_path}, play_.string(),
                                 console::EscapedControls("wadpack: cannot run " + program) + ": ");
    if (!child_.running())
      err_ << "wadpack: cannot start wadshell: " << std::strerror(errno) << "\n";
  }

  fs::path manifest_, wadshell_;
  std::ostream& err_;
  fs::path scratch_, play_, state_;
  posix::FolderWatch watch_;
  std::unique_ptr<posix::SignalWake> signals_;
  std::vector<fs::path> sources_;
  // The files that count, the folders they are in, those of them watched
  // now, and the parents watched for those folders replaced.
  std::set<fs::path> watched_, source_folders_, watched_folders_, parent_folders_;
  std::string archive_;  // the archive the run plays; empty before the first good build
  std::string notice_;   // the errors of the last build, shown over the run
  posix::Child child_;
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
