#include "console/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "model/runtime_error.h"

namespace console {

namespace {

// Opening never waits (a FIFO with no writer) and never takes a terminal
// for the run; only a regular file is kept open.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool RegularFile(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Bytes the kernel copied from `in` to `out`, stopping at the source's end or
// wherever the kernel declines (another file system, no support, a refusal of
// any kind); the caller's own reads and writes do the rest and report what
// really fails. `before_piece` runs before each call, and may raise.
std::int64_t KernelCopy(int in, std::int64_t in_offset, int out, std::int64_t out_offset,
                        std::int64_t count, const std::function<void()>& before_piece) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  constexpr std::int64_t kKernelPiece = std::int64_t{64} << 20;  // each call ends within ~0.1 s
  loff_t in_at = in_offset;
  loff_t out_at = out_offset;
  std::int64_t done = 0;
  while (done < count) {
    before_piece();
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
  (void)in, (void)in_offset, (void)out, (void)out_offset, (void)count, (void)before_piece;
  return 0;
#endif
}

}  // namespace

FileTable::FileTable() : fds_(kMaxFiles + 1, -1) {}

FileTable::~FileTable() { CloseAllFiles(); }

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
  const HeldFiles::Place at = Locate(name);
  const char* base = at.base.c_str();
  const int made = create ? O_CREAT : 0;
  int fd = ::openat(at.folder, base, O_RDWR | made | kOpenFlags, 0666);
  int first_error = errno;
  if (fd < 0 && (first_error == EACCES || first_error == EPERM || first_error == EROFS)) {
    fd = ::openat(at.folder, base, O_WRONLY | made | kOpenFlags, 0666);
    if (fd < 0) fd = ::openat(at.folder, base, O_RDONLY | kOpenFlags);
  }
  if (fd < 0) {
    const int error = ErrorFromErrno(first_error, at.path);
    if (!create && error == kFileNotFound) return false;
    throw RuntimeError(error);
  }
  if (!RegularFile(fd)) {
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
  std::int64_t done = KernelCopy(in, from_position - 1, out, to_position - 1, count, [this] {
    Active();
    Piece();
  });
  while (done < count) {
    Piece();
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
  const HeldFiles::Place at = Locate(name);
  const std::string& path = at.path;
  int fd = ::openat(at.folder, at.base.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) throw RuntimeError(ErrorFromErrno(errno, path));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw RuntimeError(kPathFileAccessError);
  }
  const std::int64_t wanted = std::min<std::int64_t>(max_bytes, st.st_size);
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
  const HeldFiles::Place at = Locate(name);
  if (::unlinkat(at.folder, at.base.c_str(), 0) != 0)
    throw RuntimeError(ErrorFromErrno(errno, at.path));
}

bool FileTable::IsLink(std::string_view name) const {
  struct stat st;
  const HeldFiles::Place at = Locate(name);
  return ::fstatat(at.folder, at.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(st.st_mode);
}

HeldFiles::Place FileTable::Locate(std::string_view name) const {
  if (const HeldFiles::Place* held = held_.Find(name)) return *held;
  std::string path = ResolveFileName(name);
  return HeldFiles::Place{AT_FDCWD, path, path};
}

std::string FileTable::PathOf(std::string_view name) const { return Locate(name).path; }

}  // namespace console
