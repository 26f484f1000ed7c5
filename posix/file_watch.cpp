#include "posix/file_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace posix {

namespace {

// What happens to the name in its folder, and to the folder itself.
constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// What happens to the file: its bytes, its attributes and links, its end.
constexpr std::uint32_t kFileEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// What a save does to a name: an editor writes the file, or writes another
// and renames it over; a folder may be made anew too.
constexpr std::uint32_t kSaveEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_CREATE;

}  // namespace

bool FileWatch::Watch(const std::string& path) {
  // A fresh instance drops every watch of the one before.
  path_.clear();
  folder_watch_ = file_watch_ = -1;
  fd_.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd_) return false;
  std::string::size_type slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  folder_watch_ = inotify_add_watch(fd_.get(), folder.c_str(), kFolderEvents | IN_ONLYDIR);
  if (folder_watch_ < 0) {
    fd_.Reset();
    return false;
  }
  path_ = path;
  WatchFile();
  return true;
}

void FileWatch::WatchFile() {
  // The same file keeps its watch; another file at the name gets a new one.
  int watch = inotify_add_watch(fd_.get(), path_.c_str(), kFileEvents);
  if (file_watch_ >= 0 && watch != file_watch_) inotify_rm_watch(fd_.get(), file_watch_);
  file_watch_ = watch;
}

void FileWatch::Stop() {
  folder_watch_ = file_watch_ = -1;
  path_.clear();
  if (!fd_) return;
  // The child waits on the gate until this process has let go of the
  // instance; its end then closes the last reference.
  int gate[2];
  if (pipe2(gate, O_CLOEXEC) != 0) {
    fd_.Reset();
    return;
  }
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);  // no handler of the parent's runs in the child
  const pid_t child = fork();
  if (child == 0) {
    const unsigned keep_a = static_cast<unsigned>(std::min(fd_.get(), gate[0]));
    const unsigned keep_b = static_cast<unsigned>(std::max(fd_.get(), gate[0]));
    // Every other descriptor first: the terminal and the files are held no longer.
    if (keep_a > 0) close_range(0, keep_a - 1, 0);
    if (keep_b > keep_a + 1) close_range(keep_a + 1, keep_b - 1, 0);
    close_range(keep_b + 1, ~0U, 0);
    char byte;
    while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  close(gate[0]);
  fd_.Reset();
  close(gate[1]);
}

bool FileWatch::TakeChanges() {
  if (!fd_ || path_.empty()) return false;
  bool changed = false;
  alignas(struct inotify_event) char buffer[4096];
  for (;;) {
    ssize_t got = read(fd_.get(), buffer, sizeof buffer);
    if (got <= 0) break;  // all read (EAGAIN)
    for (ssize_t at = 0; at < got;) {
      struct inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        changed = true;  // events were lost: anything may have happened
      } else if (event.wd == file_watch_ && file_watch_ >= 0) {
        changed = changed || (event.mask & (kFileEvents | IN_IGNORED)) != 0;
      } else if (event.wd == folder_watch_) {
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
          changed = true;
        } else if (event.len > 0 && name_ == name) {
          changed = true;
        }
      }
    }
  }
  if (changed) WatchFile();
  return changed;
}

bool FolderWatch::Open() {
  folders_.clear();
  fd_.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  return fd_.valid();
}

bool FolderWatch::Add(const std::string& folder) {
  int wd = inotify_add_watch(fd_.get(), folder.c_str(), kSaveEvents | IN_ONLYDIR);
  if (wd < 0) return false;
  folders_[wd] = folder;
  return true;
}

std::vector<FolderWatch::Saved> FolderWatch::TakeSaved() {
  std::vector<Saved> saved;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = read(fd_.get(), buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      at += sizeof(inotify_event) + event->len;
      auto folder = folders_.find(event->wd);
      if (folder == folders_.end() || event->len == 0) continue;
      // A file made is not saved yet: its close after writing tells.
      if ((event->mask & IN_CREATE) && !(event->mask & IN_ISDIR)) continue;
      saved.push_back(
          {folder->second, event->name, (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0});
    }
  }
  return saved;
}

}  // namespace posix
