#include "console/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "console/cp437.h"
#include "console/file_names.h"
#include "console/runtime_error.h"

namespace console {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of the host folder `dir` that `name` (code page 437) names: its
// spelling in UTF-8 when that exists, else the entry whose name, taken into
// the code page, equals `name` in upper case (the least such entry, so the
// choice does not depend on the listing's order), else the UTF-8 spelling.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  const std::string spelled = ToHostText(name);
  std::string joined = dir.empty() ? spelled : (dir == "/" ? "/" + spelled : dir + "/" + spelled);
  if (name == "." || name == ".." || Exists(joined)) return spelled;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return spelled;
  const std::string wanted = NameUpper(name);
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string candidate = e->d_name;
    std::optional<std::string> inside = FromHostText(candidate);
    if (inside && NameUpper(*inside) == wanted && (best.empty() || candidate < best))
      best = candidate;
  }
  ::closedir(d);
  return best.empty() ? spelled : best;
}

#if defined(O_PATH) && !defined(__EMSCRIPTEN__)
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no read permission
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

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

// A name for a file being written, unlikely to be taken; CreateExclusive
// refuses one that is.
std::string StagedName() {
  static std::uint64_t state =
      static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
  std::string name = ".wadshell-";
  for (int i = 0; i < 12; ++i, z >>= 5) name.push_back(kDigits[z & 31]);
  return name;
}

// Bytes the kernel copied from `in` to `out`, stopping at the source's end or
// wherever the kernel declines (another file system, no support, a refusal of
// any kind); the caller's own reads and writes do the rest and report what
// really fails.
std::int64_t KernelCopy(int in, std::int64_t in_offset, int out, std::int64_t out_offset,
                        std::int64_t count) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  constexpr std::int64_t kKernelPiece = std::int64_t{64} << 20;  // each call ends within ~0.1 s
  loff_t in_at = in_offset;
  loff_t out_at = out_offset;
  std::int64_t done = 0;
  while (done < count) {
    ssize_t n =
        ::copy_file_range(in, &in_at, out, &out_at,
                          static_cast<std::size_t>(std::min(count - done, kKernelPiece)), 0);
    if (n > 0) {
      done += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return done;
#else
  (void)in, (void)in_offset, (void)out, (void)out_offset, (void)count;
  return 0;
#endif
}

}  // namespace

int CreateExclusive(int folder, const std::string& name) {
  return ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int ErrorFromErrno(int error, const std::string& path) {
  switch (error) {
    case ENOENT: {
      std::string::size_type slash = path.rfind('/');
      if (slash != std::string::npos && slash > 0 && !Exists(path.substr(0, slash)))
        return kPathNotFound;
      return kFileNotFound;
    }
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case EIO:
      return kDeviceIoError;
    case ENAMETOOLONG:
      return kBadFileName;
    case EBADF:
      return kBadFileMode;
    case ENOMEM:
      return kOutOfMemory;
    default:
      return kPathFileAccessError;
  }
}

std::string FileTable::ResolveName(std::string_view name) {
  std::optional<FileNameParts> parts = SplitFileName(name);
  if (!parts) throw RuntimeError(kBadFileName);
  const std::string& dir = parts->folder;
  const std::string& base = parts->base;

  // Walk the folders, matching each part whatever its case.
  std::string resolved = !dir.empty() && dir.front() == '/' ? "/" : "";
  std::string::size_type start = resolved.size();
  while (start <= dir.size() && !dir.empty()) {
    std::string::size_type end = dir.find('/', start);
    if (end == std::string::npos) end = dir.size();
    std::string part = dir.substr(start, end - start);
    if (!part.empty()) {
      std::string found = FindIgnoringCase(resolved.empty() ? "" : resolved, part);
      resolved += (resolved.empty() || resolved.back() == '/') ? found : "/" + found;
    }
    start = end + 1;
  }
  std::string found = FindIgnoringCase(resolved, base);
  if (resolved.empty()) return found;
  return resolved.back() == '/' ? resolved + found : resolved + "/" + found;
}

FileTable::FileTable() : fds_(kMaxFiles + 1, -1) {}

FileTable::~FileTable() {
  CloseAllFiles();
  for (auto& [name, held] : held_) ::close(held.fd);
  held_.clear();
  released_.clear();
  RemovePrivateFolder();
}

int FileTable::NextFreeFileNumber() const {
  for (int n = 1; n <= kMaxFiles; ++n)
    if (fds_[n] < 0) return n;
  throw RuntimeError(kTooManyFiles);
}

bool FileTable::IsOpen(int number) const {
  return number >= 1 && number <= kMaxFiles && fds_[number] >= 0;
}

int FileTable::OpenCount() const {
  int count = 0;
  for (int n = 1; n <= kMaxFiles; ++n) count += fds_[n] >= 0;
  return count;
}

int FileTable::Descriptor(int number) const {
  if (!IsOpen(number)) throw RuntimeError(kBadFileNumber);
  return fds_[number];
}

void FileTable::OpenBinary(std::string_view name, int number) { Open(name, number, true); }

bool FileTable::OpenExisting(std::string_view name, int number) {
  return Open(name, number, false);
}

bool FileTable::Open(std::string_view name, int number, bool create) {
  Active();
  if (number < 1 || number > kMaxFiles || fds_[number] >= 0) throw RuntimeError(kBadFileNumber);
  std::string path = PathOf(name);
  const int made = create ? O_CREAT : 0;
  int fd = ::open(path.c_str(), O_RDWR | made | O_CLOEXEC, 0666);
  int first_error = errno;
  if (fd < 0 && (first_error == EACCES || first_error == EPERM || first_error == EROFS)) {
    fd = ::open(path.c_str(), O_WRONLY | made | O_CLOEXEC, 0666);
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    const int error = ErrorFromErrno(first_error, path);
    if (!create && error == kFileNotFound) return false;
    throw RuntimeError(error);
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw RuntimeError(kPathFileAccessError);
  }
  fds_[number] = fd;
  return true;
}

std::string FileTable::ReadAt(int number, std::int64_t position, std::int64_t count) {
  Active();
  int fd = Descriptor(number);
  if (position < 1) throw RuntimeError(kBadRecordNumber);
  Require(count >= 0);
  std::string bytes(static_cast<std::size_t>(count), '\0');
  std::int64_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd, bytes.data() + done, count - done, position - 1 + done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw RuntimeError(ErrorFromErrno(errno, ""));
    }
    if (got == 0) break;  // past the end: the rest stays zero
    done += got;
  }
  return bytes;
}

void FileTable::WriteAt(int number, std::int64_t position, std::string_view bytes) {
  Active();
  int fd = Descriptor(number);
  if (position < 1) throw RuntimeError(kBadRecordNumber);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                           position - 1 + static_cast<std::int64_t>(done));
    if (put < 0) {
      if (errno == EINTR) continue;
      throw RuntimeError(ErrorFromErrno(errno, ""));
    }
    if (put == 0) throw RuntimeError(kDiskFull);
    done += put;
  }
}

void FileTable::CopyAt(int from, std::int64_t from_position, int to, std::int64_t to_position,
                       std::int64_t count, std::int64_t piece) {
  Active();
  const int in = Descriptor(from);
  const int out = Descriptor(to);
  if (from_position < 1 || to_position < 1) throw RuntimeError(kBadRecordNumber);
  Require(count >= 0 && piece >= 1);
  std::int64_t done = KernelCopy(in, from_position - 1, out, to_position - 1, count);
  while (done < count) {
    const std::int64_t n = std::min(piece, count - done);
    WriteAt(to, to_position + done, ReadAt(from, from_position + done, n));
    done += n;
  }
}

std::int64_t FileTable::FileLength(int number) {
  Active();
  struct stat st;
  if (::fstat(Descriptor(number), &st) != 0) throw RuntimeError(ErrorFromErrno(errno, ""));
  return st.st_size;
}

void FileTable::CloseFile(int number) {
  if (!IsOpen(number)) return;
  ::close(fds_[number]);
  fds_[number] = -1;
}

void FileTable::CloseAllFiles() {
  for (int n = 1; n <= kMaxFiles; ++n) CloseFile(n);
}

std::string FileTable::ReadExisting(std::string_view name, std::int64_t max_bytes) {
  Active();
  std::string path = PathOf(name);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw RuntimeError(ErrorFromErrno(errno, path));
  struct stat st;
  std::int64_t wanted = max_bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    wanted = std::min<std::int64_t>(wanted, st.st_size);
  std::string bytes(static_cast<std::size_t>(wanted), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      ::close(fd);
      throw RuntimeError(ErrorFromErrno(error, path));
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

void FileTable::DeleteFile(std::string_view name) {
  Active();
  std::string path = PathOf(name);
  if (::unlink(path.c_str()) != 0) throw RuntimeError(ErrorFromErrno(errno, path));
}

bool FileTable::IsLink(std::string_view name) const {
  struct stat st;
  return ::lstat(PathOf(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

FileReplacement::FileReplacement(FileTable& files, std::string_view name, int number, Folder where)
    : files_(files), number_(number) {
  if (number < 1 || number > FileTable::kMaxFiles || files.fds_[number] >= 0)
    throw RuntimeError(kBadFileNumber);
  path_ = files.PathOf(name);
  if (files.Holds(name)) held_name_ = name;
  const std::string::size_type slash = path_.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path_.substr(0, slash));
  base_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  folder_ = ::open(folder.c_str(), kFolderFlags);
  if (folder_ < 0) throw RuntimeError(ErrorFromErrno(errno, path_));
  // A held file lies where the run put it, perhaps in its private folder.
  if (where == Folder::kInsideCurrent && held_name_.empty() && !InsideCurrentFolder(folder_)) {
    Discard();
    throw RuntimeError(kBadFileName);
  }
  constexpr int kAttempts = 100;
  for (int attempt = 1;; ++attempt) {
    std::string staged = StagedName();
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
  if (keep >= 0) {
    auto held = files_.held_.find(held_name_);
    const bool still_held = held != files_.held_.end();
    ::close(still_held ? held->second.fd : keep);
    if (still_held) held->second.fd = keep;
  }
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

std::string FileTable::PathOf(std::string_view name) const {
  auto it = held_.find(name);
  return it != held_.end() ? it->second.path : ResolveName(name);
}

bool FileTable::Holds(std::string_view name) const { return held_.find(name) != held_.end(); }

bool FileTable::ClaimTemporary(std::string_view name) {
  if (Holds(name)) return true;
  if (auto let_go = released_.find(name); let_go != released_.end()) released_.erase(let_go);
  // A few rounds cover another run removing or replacing the file between our
  // open and our lock, and a link or a refusing folder met on the way.
  constexpr int kAttempts = 16;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const std::string path =
        private_folder_.empty() ? ResolveName(name) : private_folder_ + "/" + ToHostText(name);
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
    const bool same = ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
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

void FileTable::ReleaseTemporary(std::string_view name) {
  auto it = held_.find(name);
  if (it == held_.end()) return;
  ::close(it->second.fd);
  released_.emplace(it->first, it->second.path);
  held_.erase(it);
}

void FileTable::DeleteTemporary(std::string_view name) {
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
        ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino && ::unlink(path.c_str()) != 0)
      error = errno;
    ::close(fd);
    if (error != 0 && error != ENOENT) throw RuntimeError(ErrorFromErrno(error, path));
  }
}

void FileTable::MakePrivateFolder(int refusal) {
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

void FileTable::RemovePrivateFolder() {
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
