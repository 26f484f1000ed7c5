#include "console/file_replacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/file_calls.h"
#include "console/files.h"
#include "model/runtime_error.h"

namespace console {

namespace {

// Whether the open folder is the current folder or lies below it. The walk
// goes up through the folder's real parents, so no name or link on the way
// can lead it astray, and the folder cannot be swapped once it is open.
bool InsideCurrentFolder(int folder) {
  struct stat top, here;
  if (::stat(".", &top) != 0 || ::fstat(folder, &here) != 0) return false;
  constexpr int kMaxDepth = 4096;
  bool inside = false;
  int at = folder;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    if (SameFile(here, top)) {
      inside = true;
      break;
    }
    int parent = ::openat(at, "..", kFolderFlags);
    if (at != folder) ::close(at);
    at = parent;
    struct stat up;
    if (parent < 0 || ::fstat(parent, &up) != 0 || SameFile(up, here)) break;  // the root
    here = up;
  }
  if (at != folder && at >= 0) ::close(at);
  return inside;
}

}  // namespace

FileReplacement::FileReplacement(FileTable& files, std::string_view name, int number, Folder where)
    : files_(files), number_(number) {
  if (number < 1 || number > FileTable::kMaxFiles || files.fds_[number] >= 0)
    throw RuntimeError(kBadFileNumber);
  const HeldFiles::Place at = files.Locate(name);
  path_ = at.path;
  if (files.Holds(name)) held_name_ = name;
  if (at.folder != AT_FDCWD) {
    // The private folder is never found by its path again.
    base_ = at.base;
    folder_ = ::fcntl(at.folder, F_DUPFD_CLOEXEC, 0);
  } else {
    const std::string::size_type slash = path_.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path_.substr(0, slash));
    base_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    folder_ = ::open(folder.c_str(), kFolderFlags);
  }
  if (folder_ < 0) throw RuntimeError(ErrorFromErrno(errno, path_));
  // A held file lies where the run put it, perhaps in its private folder.
  if (where == Folder::kInsideCurrent && held_name_.empty() && !InsideCurrentFolder(folder_)) {
    Discard();
    throw RuntimeError(kBadFileName);
  }
  constexpr int kAttempts = 100;
  for (int attempt = 1;; ++attempt) {
    std::string staged = UnlikelyName(".wadshell-");
    const int fd = CreateExclusive(folder_, staged);
    if (fd >= 0) {
      staged_ = std::move(staged);
      files.fds_[number] = fd;
      return;
    }
    if (errno != EEXIST || attempt == kAttempts) {
      const int error = ErrorFromErrno(errno, path_);
      Discard();
      throw RuntimeError(error);
    }
  }
}

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Commit() {
  const int fd = files_.fds_[number_];
  files_.fds_[number_] = -1;
  // A held name stays held: the new file is locked, on a descriptor of its
  // own, before the rename shows it under the name.
  int keep = -1;
  if (!held_name_.empty()) {
    keep = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (keep >= 0) ::flock(keep, LOCK_EX | LOCK_NB);  // no one else knows the new file yet
  }
  // Some file systems report a failed write only when the file is closed.
  if (::close(fd) != 0 && errno != EINTR) {
    const int error = ErrorFromErrno(errno, path_);
    if (keep >= 0) ::close(keep);
    Discard();
    throw RuntimeError(error);
  }
  if (::renameat(folder_, staged_.c_str(), folder_, base_.c_str()) != 0) {
    const int error = ErrorFromErrno(errno, path_);
    if (keep >= 0) ::close(keep);
    Discard();
    throw RuntimeError(error);
  }
  if (keep >= 0 && !files_.held_.Rehold(held_name_, keep)) ::close(keep);
  staged_.clear();
  Discard();
}

void FileReplacement::Discard() noexcept {
  if (!staged_.empty()) {
    files_.CloseFile(number_);
    ::unlinkat(folder_, staged_.c_str(), 0);
    staged_.clear();
  }
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

}  // namespace console
