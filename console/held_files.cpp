#include "console/held_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "console/cp437.h"
#include "console/file_calls.h"
#include "console/file_names.h"
#include "console/runtime_error.h"

namespace console {

HeldFiles::~HeldFiles() {
  for (auto& [name, held] : held_) ::close(held.fd);
  held_.clear();
  released_.clear();
  RemovePrivateFolder();
}

bool HeldFiles::Holds(std::string_view name) const { return held_.find(name) != held_.end(); }

const std::string* HeldFiles::PathOf(std::string_view name) const {
  auto it = held_.find(name);
  return it != held_.end() ? &it->second.path : nullptr;
}

bool HeldFiles::Claim(std::string_view name) {
  if (Holds(name)) return true;
  if (auto let_go = released_.find(name); let_go != released_.end()) released_.erase(let_go);
  // A few rounds cover another run removing or replacing the file between our
  // open and our lock, and a link or a refusing folder met on the way.
  constexpr int kAttempts = 16;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const std::string path =
        private_folder_.empty() ? ResolveFileName(name) : private_folder_ + "/" + ToHostText(name);
    // Never through a link: whatever a link points at is not ours to write.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool read_only = false;
    if (fd < 0 && (errno == EACCES || errno == EPERM)) {
      // Perhaps only the file refuses writing: a stale one can still be
      // locked, removed and made again.
      fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      read_only = fd >= 0;
      if (fd < 0 && errno == ENOENT) errno = EACCES;
    }
    if (fd < 0) {
      const int error = errno;
      if (error == ELOOP) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(path.c_str()) == 0)
          continue;
      } else if (error == EISDIR) {
        return false;  // a folder stands at the name: take the next
      } else if ((error == EACCES || error == EPERM || error == EROFS) && private_folder_.empty()) {
        MakePrivateFolder(error);
        continue;
      }
      throw RuntimeError(ErrorFromErrno(error, path));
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
        throw RuntimeError(ErrorFromErrno(error, path));
      }
    }
    struct stat opened, named;
    const bool same =
        ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(opened, named);
    if (!same || read_only) {
      // Removed or replaced since our open, or stale and read-only: start again.
      const int error = read_only && same && ::unlink(path.c_str()) != 0 ? errno : 0;
      ::close(fd);
      if (error == 0) continue;
      if ((error == EACCES || error == EPERM || error == EROFS) && private_folder_.empty()) {
        MakePrivateFolder(error);
        continue;
      }
      throw RuntimeError(ErrorFromErrno(error, path));
    }
    if (::ftruncate(fd, 0) != 0) {  // a stale file's bytes are not this run's
      const int error = errno;
      ::close(fd);
      throw RuntimeError(ErrorFromErrno(error, path));
    }
    held_.emplace(std::string(name), Held{path, fd});
    return true;
  }
  throw RuntimeError(kPathFileAccessError);
}

void HeldFiles::Release(std::string_view name) {
  auto it = held_.find(name);
  if (it == held_.end()) return;
  ::close(it->second.fd);
  released_.emplace(it->first, it->second.path);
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
    if (::unlink(held.path.c_str()) != 0) error = errno;
    ::close(held.fd);
    if (error != 0 && error != ENOENT) throw RuntimeError(ErrorFromErrno(error, held.path));
  } else if (auto let_go = released_.find(name); let_go != released_.end()) {
    const std::string path = let_go->second;
    released_.erase(let_go);
    // Ours still when no live run holds it: lock it again to know.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat opened, named;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && SameFile(opened, named) &&
        ::unlink(path.c_str()) != 0)
      error = errno;
    ::close(fd);
    if (error != 0 && error != ENOENT) throw RuntimeError(ErrorFromErrno(error, path));
  }
}

void HeldFiles::MakePrivateFolder(int refusal) {
  std::vector<std::string> bases;
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const char* value = std::getenv(variable); value != nullptr && *value == '/')
      bases.emplace_back(value);
  bases.emplace_back("/tmp");
  for (const std::string& base : bases) {
    std::string pattern = base + "/wadshell-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {  // made with mode 700
      private_folder_ = pattern;
      return;
    }
  }
  throw RuntimeError(ErrorFromErrno(refusal, ""));
}

void HeldFiles::RemovePrivateFolder() {
  if (private_folder_.empty()) return;
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->second.path.rfind(private_folder_ + "/", 0) == 0) {
      ::close(it->second.fd);
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(released_, [&](const auto& let_go) {
    return let_go.second.rfind(private_folder_ + "/", 0) == 0;
  });
  // Only the run writes there (mode 700): what is left is its own.
  if (DIR* d = ::opendir(private_folder_.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string entry = e->d_name;
      if (entry != "." && entry != "..") ::unlink((private_folder_ + "/" + entry).c_str());
    }
    ::closedir(d);
  }
  ::rmdir(private_folder_.c_str());
  private_folder_.clear();
}

}  // namespace console
