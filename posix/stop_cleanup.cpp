/*
 * Keeps a process-wide list of paths and removes them when a stop signal arrives. RemoveOnStop and
 * Forget edit the list with those signals blocked, and OnStop walks it inside the handler, then
 * exits. EndOnStopSignals should run early, as nothing is removed on a signal before it.
 */
#include "posix/stop_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace posix {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Deeper than any folder the programs make; what lies below stays.
constexpr int kDeepest = 16;

struct Named {
  std::string path;
  bool folder;
};

// Never destroyed, so a signal during the exit still finds it.
std::vector<Named>& List() {
  static auto* list = new std::vector<Named>();
  return *list;
}

// The record getdents64 fills in.
struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

bool Dots(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes `name` in the folder `at`, a folder with what it holds.
void RemoveAt(int at, const char* name, int depth) {
  // A plain file or link is gone after this call. Only EISDIR or EPERM suggests a folder and goes
  // on; any other error, such as a missing name, ends here.
  if (unlinkat(at, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
  if (depth < kDeepest) {
    // O_NOFOLLOW keeps the walk from entering a link's target.
    int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      alignas(LinuxDirent64) char buffer[4096];
      for (;;) {
        // The raw call fills a stack buffer, where opendir would allocate memory, which a signal
        // handler must not do.
        long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long offset = 0; offset < n;) {
          auto* entry = reinterpret_cast<LinuxDirent64*>(buffer + offset);
          if (!Dots(entry->d_name)) RemoveAt(fd, entry->d_name, depth + 1);
          // Records vary in length, so each one tells where the next begins.
          offset += entry->d_reclen;
        }
      }
      close(fd);
    }
  }
  // Succeeds only on an empty folder, so one with something left in it stays, as do its parents.
  unlinkat(at, name, AT_REMOVEDIR);
}

void OnStop(int signo) {
  for (const Named& n : List()) {
    if (n.folder)
      RemoveAt(AT_FDCWD, n.path.c_str(), 0);
    else
      unlink(n.path.c_str());
  }
  // Skips exit handlers and destructors, which are not safe here; SIGTERM (15) gives status 143.
  _exit(128 + signo);
}

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signo : kSignals) sigaddset(&set, signo);
  return set;
}

}  // namespace

void EndOnStopSignals() {
  // Also creates the list, so the handler never has to allocate it.
  List().reserve(64);
  struct sigaction action {};
  action.sa_handler = OnStop;
  // The other stop signals wait while one cleans up.
  action.sa_mask = StopSet();
  for (int signo : kSignals) sigaction(signo, &action, nullptr);
}

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

void RemoveOnStop(const std::string& path, bool folder) {
  std::error_code ignored;
  // Made absolute now, so a later change of working folder does not redirect the removal.
  std::string whole = std::filesystem::absolute(path, ignored).string();
  StopSignalsHeld held;
  List().push_back({whole.empty() ? path : whole, folder});
}

void Forget(const std::string& path) {
  std::error_code ignored;
  std::string whole = std::filesystem::absolute(path, ignored).string();
  StopSignalsHeld held;
  std::vector<Named>& list = List();
  // Searched from the end, so a path named twice loses its newest entry and keeps the older one.
  auto found = std::find_if(list.rbegin(), list.rend(),
                            [&](const Named& n) { return n.path == whole || n.path == path; });
  // A reverse iterator's base lies one past its element, hence the step before converting.
  if (found != list.rend()) list.erase(std::next(found).base());
}

StopSignalsHeld::StopSignalsHeld() {
  sigset_t set = StopSet();
  // The earlier mask is kept, so a nested hold leaves the signals blocked until the outermost one
  // ends.
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace posix
