#include "console/held_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "console/file_calls.h"
#include "console/file_names.h"
#include "model/cp437.h"
#include "model/runtime_error.h"

namespace console {

namespace {

// Opening never blocks (a FIFO at the name) and never takes a terminal.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool Refusal(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Whether the file at `base` in `folder` is still the open file `fd`.
bool StillThere(int folder, const std::string& base, int fd) {
  struct stat opened, named;
  return ::fstat(fd, &opened) == 0 &&
         ::fstatat(folder, base.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(opened, named);
}

// Whether a stale file may be emptied and used as it is: a regular file of
// this user that no other name shares. Writing to any other would change
// what is not the run's (a linked file, another user's) or could block.
bool Reusable(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
         st.st_uid == ::geteuid();
}

// Whether no one but this user (and root) can rename or remove what is made
// in the folder: it is this user's or root's, and sticky when others may write it.
bool SafeToMakeIn(int folder) {
  struct stat st;
  if (::fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

}  // namespace

HeldFiles::~HeldFiles() {
  for (auto& [name, held] : held_) ::close(held.fd);
  held_.clear();
  released_.clear();
  RemovePrivateFolder();
}

bool HeldFiles::Holds(std::string_view name) const { return held_.find(name) != held_.end(); }

const HeldFiles::Place* HeldFiles::Find(std::string_view name) const {
  auto it = held_.find(name);
  return it != held_.end() ? &it->second.place : nullptr;
}

HeldFiles::Place HeldFiles::PlaceFor(std::string_view name) const {
  if (private_fd_ < 0) {
    std::string path = ResolveFileName(name);
    return Place{AT_FDCWD, path, path};
  }
  std::string base = ToHostText(name);
  return Place{private_fd_, base, private_access_ + "/" + base};
}

bool HeldFiles::Claim(std::string_view name) {
  if (Holds(name)) return true;
  if (auto let_go = released_.find(name); let_go != released_.end()) released_.erase(let_go);
  // A few rounds cover another run removing or replacing the file between our
  // open and our lock, and a link or a refusing folder met on the way.
  constexpr int kAttempts = 16;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const Place place = PlaceFor(name);
    const char* base = place.base.c_str();
    int fd = ::openat(place.folder, base, O_RDWR | O_CREAT | kOpenFlags, 0666);
    if (fd < 0 && (errno == EACCES || errno == EPERM)) {
      // Perhaps only the file refuses writing: a stale one can still be
      // locked, removed and made again.
      fd = ::openat(place.folder, base, O_RDONLY | kOpenFlags);
      if (fd < 0 && errno == ENOENT) errno = EACCES;
    }
    if (fd < 0) {
      const int error = errno;
      struct stat st;
      const bool there = ::fstatat(place.folder, base, &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (error == EISDIR || (there && S_ISDIR(st.st_mode))) return false;  // take the next
      if (there && (error == ELOOP || error == ENXIO)) {
        // A link, or what cannot be opened (a socket): no run's file. Never
        // followed, it is removed and the name made afresh.
        if (::unlinkat(place.folder, base, 0) == 0 || errno == ENOENT) continue;
        if (errno == EPERM) return false;  // not ours to remove: take the next
        if (Refusal(errno) && private_fd_ < 0) {
          MakePrivateFolder(errno);
          continue;
        }
        throw RuntimeError(ErrorFromErrno(errno, place.path));
      }
      if (Refusal(error) && private_fd_ < 0) {
        MakePrivateFolder(error);
        continue;
      }
      throw RuntimeError(ErrorFromErrno(error, place.path));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (error == EWOULDBLOCK) {
        ::close(fd);
        return false;  // a live run holds it
      }
      // A file system without locks: the file is taken as it always was.
      if (error != ENOLCK && error != EOPNOTSUPP && error != EINVAL) {
        ::close(fd);
        throw RuntimeError(ErrorFromErrno(error, place.path));
      }
    }
    if (!StillThere(place.folder, place.base, fd)) {
      ::close(fd);  // removed or replaced since our open: start again
      continue;
    }
    const bool writable = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
    if (writable && Reusable(fd)) {
      if (::ftruncate(fd, 0) != 0) {  // a stale file's bytes are not this run's
        const int error = errno;
        ::close(fd);
        throw RuntimeError(ErrorFromErrno(error, place.path));
      }
      held_.emplace(std::string(name), Held{place, fd});
      return true;
    }
    // Stale but not to be written through: removed while still locked, so no
    // other run takes it over meanwhile, then made afresh.
    const int removed = ::unlinkat(place.folder, base, 0) == 0 ? 0 : errno;
    ::close(fd);
    if (removed == EPERM) return false;  // another's in a sticky folder: take the next
    if (removed != 0 && removed != ENOENT) {
      if (Refusal(removed) && private_fd_ < 0) {
        MakePrivateFolder(removed);
        continue;
      }
      throw RuntimeError(ErrorFromErrno(removed, place.path));
    }
    fd = CreateExclusive(place.folder, place.base);
    if (fd < 0) {
      const int error = errno;
      if (error == EEXIST) continue;  // another run was quicker: see whose it is
      if (Refusal(error) && private_fd_ < 0) {
        MakePrivateFolder(error);
        continue;
      }
      throw RuntimeError(ErrorFromErrno(error, place.path));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      ::close(fd);  // another run found the new file first and holds it
      return false;
    }
    held_.emplace(std::string(name), Held{place, fd});
    return true;
  }
  throw RuntimeError(kPathFileAccessError);
}

void HeldFiles::Release(std::string_view name) {
  auto it = held_.find(name);
  if (it == held_.end()) return;
  ::close(it->second.fd);
  released_.emplace(it->first, it->second.place);
  held_.erase(it);
}

bool HeldFiles::Rehold(std::string_view name, int fd) {
  auto it = held_.find(name);
  if (it == held_.end()) return false;
  ::close(it->second.fd);
  it->second.fd = fd;
  return true;
}

void HeldFiles::Delete(std::string_view name) {
  int error = 0;
  if (auto it = held_.find(name); it != held_.end()) {
    const Held held = it->second;
    held_.erase(it);
    // Removed before the lock goes, so no other run takes it for stale meanwhile.
    if (::unlinkat(held.place.folder, held.place.base.c_str(), 0) != 0) error = errno;
    ::close(held.fd);
    if (error != 0 && error != ENOENT) throw RuntimeError(ErrorFromErrno(error, held.place.path));
  } else if (auto let_go = released_.find(name); let_go != released_.end()) {
    const Place place = let_go->second;
    released_.erase(let_go);
    // Ours still when no live run holds it: lock it again to know.
    const int fd = ::openat(place.folder, place.base.c_str(), O_RDONLY | kOpenFlags);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillThere(place.folder, place.base, fd) &&
        ::unlinkat(place.folder, place.base.c_str(), 0) != 0)
      error = errno;
    ::close(fd);
    if (error != 0 && error != ENOENT) throw RuntimeError(ErrorFromErrno(error, place.path));
  }
}

void HeldFiles::MakePrivateFolder(int refusal) {
  std::vector<std::string> bases;
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const char* value = std::getenv(variable); value != nullptr && *value == '/')
      bases.emplace_back(value);
  bases.emplace_back("/tmp");
  for (const std::string& base : bases) {
    const int parent = ::open(base.c_str(), kFolderFlags);
    if (parent < 0) continue;
    if (!SafeToMakeIn(parent)) {
      ::close(parent);  // others could swap what the run makes there
      continue;
    }
    constexpr int kAttempts = 100;
    std::string name;
    int made = -1;
    for (int attempt = 1; attempt <= kAttempts && made != 0; ++attempt) {
      name = UnlikelyName("wadshell-");
      made = ::mkdirat(parent, name.c_str(), 0700) == 0 ? 0 : errno;
      if (made != 0 && made != EEXIST) break;
    }
    const int folder =
        made == 0 ? ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags) : -1;
    struct stat st;
    if (folder < 0 || ::fstat(folder, &st) != 0 || st.st_uid != ::geteuid() ||
        ::fchmod(folder, 0700) != 0) {
      if (folder >= 0) ::close(folder);
      if (made == 0) ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
      ::close(parent);
      continue;
    }
    private_fd_ = folder;
    private_parent_ = parent;
    private_name_ = name;
    private_folder_ = base + "/" + name;
    // Where the system shows a process its descriptors, a path through the
    // descriptor leads to the folder whatever is done to its name.
    const std::string through = "/proc/self/fd/" + std::to_string(folder);
    struct stat seen;
    private_access_ =
        ::stat(through.c_str(), &seen) == 0 && SameFile(seen, st) ? through : private_folder_;
    return;
  }
  throw RuntimeError(ErrorFromErrno(refusal, ""));
}

void HeldFiles::RemovePrivateFolder() {
  if (private_fd_ < 0) return;
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->second.place.folder == private_fd_) {
      ::close(it->second.fd);
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(released_, [&](const auto& let_go) { return let_go.second.folder == private_fd_; });
  // Only the run writes there (mode 700): what is left is its own.
  const int listing = ::openat(private_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr) {
    while (dirent* e = ::readdir(d)) {
      const std::string entry = e->d_name;
      if (entry != "." && entry != "..") ::unlinkat(private_fd_, entry.c_str(), 0);
    }
    ::closedir(d);
  } else if (listing >= 0) {
    ::close(listing);
  }
  // Its name goes only while it still stands for this folder.
  struct stat here, named;
  if (::fstat(private_fd_, &here) == 0 &&
      ::fstatat(private_parent_, private_name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(here, named))
    ::unlinkat(private_parent_, private_name_.c_str(), AT_REMOVEDIR);
  ::close(private_fd_);
  ::close(private_parent_);
  private_fd_ = private_parent_ = -1;
  private_folder_.clear();
  private_name_.clear();
  private_access_.clear();
}

}  // namespace console
