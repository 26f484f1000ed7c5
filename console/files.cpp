#include "console/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "console/cp437.h"
#include "console/runtime_error.h"

namespace console {

namespace {

bool RefusedCharacter(unsigned char c) {
  return c < 32 || std::strchr("\"+,:;<=>[]|", c) != nullptr;
}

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

}  // namespace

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
  for (char c : name)
    if (RefusedCharacter(static_cast<unsigned char>(c))) throw RuntimeError(kBadFileName);
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';

  // Split into folders and the file name proper.
  std::string::size_type slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (slash == 0) dir = "/";
  if (base != "." && base != "..") {
    std::string::size_type dot = base.find('.');
    if (dot != std::string::npos && base.size() > dot + 4) base.resize(dot + 4);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (!base.empty() && base.back() == '.' && base.find('.') == base.size() - 1) base.pop_back();
  }
  if (base.empty()) throw RuntimeError(kBadFileName);

  // Walk the folders, matching each part whatever its case.
  std::string resolved = path.front() == '/' ? "/" : "";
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

void FileTable::OpenBinary(std::string_view name, int number) {
  if (number < 1 || number > kMaxFiles || fds_[number] >= 0) throw RuntimeError(kBadFileNumber);
  std::string path = ResolveName(name);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  int first_error = errno;
  if (fd < 0 && (first_error == EACCES || first_error == EPERM || first_error == EROFS)) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) throw RuntimeError(ErrorFromErrno(first_error, path));
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw RuntimeError(kPathFileAccessError);
  }
  fds_[number] = fd;
}

std::string FileTable::ReadAt(int number, std::int64_t position, std::int64_t count) {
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

std::int64_t FileTable::FileLength(int number) {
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
  std::string path = ResolveName(name);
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
  std::string path = ResolveName(name);
  if (::unlink(path.c_str()) != 0) throw RuntimeError(ErrorFromErrno(errno, path));
}

}  // namespace console
