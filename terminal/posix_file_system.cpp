/*
 * Carries out file operations on raw descriptors, keeping no state between calls. Most methods
 * return 0 or the errno of the failed call and pass results through pointers. Names are resolved
 * against a folder descriptor, so a caller opens a folder with Open and then names entries within
 * it. Open and Duplicate hand out descriptors that the caller ends with Close.
 */
#include "terminal/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace terminal {

using console::FileHandle;
using console::FileKind;
using console::FileStatus;

namespace {

// Folder handles go unchanged into the openat family, so the root handle must be the value those
// calls take for the current folder.
static_assert(console::kRootFolder == AT_FDCWD);

// Opening never waits (a FIFO with no writer) and never takes a terminal.
constexpr int kAlways = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

#if defined(O_PATH)
constexpr int kPathOnly = O_PATH;  // a folder to work in needs no read permission
#else
constexpr int kPathOnly = O_RDONLY;
#endif

// The argument is the finished call's return value, so errno is read before another call can
// overwrite it.
int Result(int done) { return done == 0 ? 0 : errno; }

FileStatus StatusOf(const struct stat& st) {
  FileStatus s;
  s.kind = S_ISREG(st.st_mode)   ? FileKind::kFile
           : S_ISDIR(st.st_mode) ? FileKind::kFolder
           : S_ISLNK(st.st_mode) ? FileKind::kLink
                                 : FileKind::kOther;
  s.size = st.st_size;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.links = st.st_nlink;
  s.mine = st.st_uid == ::geteuid();
  s.by_root = st.st_uid == 0;
  s.others_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  s.sticky = (st.st_mode & S_ISVTX) != 0;
  return s;
}

}  // namespace

int PosixFileSystem::Open(FileHandle folder, const std::string& name, const console::OpenHow& how,
                          FileHandle* opened) {
  int flags = 0;
  if (how.folder) {
    flags = (how.listable ? O_RDONLY : kPathOnly) | O_DIRECTORY | O_CLOEXEC;
    if (how.listable) flags |= O_NONBLOCK | O_NOCTTY;
  } else {
    flags = how.access == console::FileAccess::kReadWrite   ? O_RDWR
            : how.access == console::FileAccess::kWriteOnly ? O_WRONLY
                                                            : O_RDONLY;
    flags |= kAlways;
    if (how.create) flags |= O_CREAT;
    // O_EXCL has no defined meaning without O_CREAT, so exclusive alone changes nothing.
    if (how.create && how.exclusive) flags |= O_EXCL;
  }
  if (!how.follow) flags |= O_NOFOLLOW;
  const int fd = ::openat(folder, name.c_str(), flags, 0666);
  *opened = fd;
  return fd < 0 ? errno : 0;
}

// Not repeated on EINTR: Linux has freed the descriptor by then, and a second close could hit one
// opened since.
int PosixFileSystem::Close(FileHandle file) { return Result(::close(file)); }

int PosixFileSystem::Duplicate(FileHandle file, FileHandle* copy) {
  *copy = ::fcntl(file, F_DUPFD_CLOEXEC, 0);
  return *copy < 0 ? errno : 0;
}

bool PosixFileSystem::ReadsAndWrites(FileHandle file) {
  // A failed fcntl gives -1, whose access bits are 3 on Linux, not O_RDWR (2), so a bad descriptor
  // answers false.
  return (::fcntl(file, F_GETFL) & O_ACCMODE) == O_RDWR;
}

int PosixFileSystem::ReadAt(FileHandle file, std::int64_t offset, char* bytes, std::int64_t count,
                            std::int64_t* done) {
  for (;;) {
    ssize_t got = ::pread(file, bytes, static_cast<std::size_t>(count), offset);
    if (got < 0 && errno == EINTR) continue;
    *done = got < 0 ? 0 : got;
    return got < 0 ? errno : 0;
  }
}

int PosixFileSystem::WriteAt(FileHandle file, std::int64_t offset, const char* bytes,
                             std::int64_t count, std::int64_t* done) {
  for (;;) {
    ssize_t put = ::pwrite(file, bytes, static_cast<std::size_t>(count), offset);
    if (put < 0 && errno == EINTR) continue;
    *done = put < 0 ? 0 : put;
    return put < 0 ? errno : 0;
  }
}

// Returns 0 alike for an error, the end of the input and a system without this call, so 0 does not
// prove the input is used up. The kernel advances the local offsets, leaving both descriptors' own
// positions alone.
std::int64_t PosixFileSystem::CopyRange(FileHandle in, std::int64_t in_offset, FileHandle out,
                                        std::int64_t out_offset, std::int64_t count) {
#if defined(__linux__)
  loff_t in_at = in_offset;
  loff_t out_at = out_offset;
  for (;;) {
    ssize_t n = ::copy_file_range(in, &in_at, out, &out_at, static_cast<std::size_t>(count), 0);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? n : 0;
  }
#else
  (void)in, (void)in_offset, (void)out, (void)out_offset, (void)count;
  return 0;
#endif
}

int PosixFileSystem::Truncate(FileHandle file, std::int64_t size) {
  return Result(::ftruncate(file, size));
}

// Fails with EWOULDBLOCK instead of waiting. The lock belongs to the open file description, so a
// copy from Duplicate keeps it after the first descriptor is closed.
int PosixFileSystem::Lock(FileHandle file) { return Result(::flock(file, LOCK_EX | LOCK_NB)); }

int PosixFileSystem::Status(FileHandle file, FileStatus* status) {
  struct stat st;
  if (::fstat(file, &st) != 0) return errno;
  *status = StatusOf(st);
  return 0;
}

int PosixFileSystem::StatusAt(FileHandle folder, const std::string& name, FileStatus* status) {
  struct stat st;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  *status = StatusOf(st);
  return 0;
}

int PosixFileSystem::List(FileHandle folder, const std::string& name,
                          std::vector<std::string>* names) {
  const int listing = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return errno;
  DIR* d = ::fdopendir(listing);
  if (d == nullptr) {
    // A failed fdopendir leaves the descriptor to be closed here, and close may change errno, so
    // the reason is kept first.
    const int error = errno;
    ::close(listing);
    return error;
  }
  while (dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry != "." && entry != "..") names->push_back(entry);
  }
  ::closedir(d);
  return 0;
}

int PosixFileSystem::Remove(FileHandle folder, const std::string& name, bool is_folder) {
  return Result(::unlinkat(folder, name.c_str(), is_folder ? AT_REMOVEDIR : 0));
}

int PosixFileSystem::Rename(FileHandle folder, const std::string& from, const std::string& to) {
  return Result(::renameat(folder, from.c_str(), folder, to.c_str()));
}

int PosixFileSystem::MakeFolder(FileHandle parent, const std::string& name) {
  return Result(::mkdirat(parent, name.c_str(), 0700));
}

// On Linux fchmod refuses an O_PATH descriptor, so the folder must have been opened with listable.
// Unlike the mode in MakeFolder, this one is not cut by the umask.
int PosixFileSystem::MakePrivate(FileHandle folder) { return Result(::fchmod(folder, 0700)); }

// Candidates in order of preference; an unset, empty or relative value is passed over, and /tmp
// always comes last.
std::vector<std::string> PosixFileSystem::TemporaryFolders() {
  std::vector<std::string> folders;
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const char* value = std::getenv(variable); value != nullptr && *value == '/')
      folders.emplace_back(value);
  folders.emplace_back("/tmp");
  return folders;
}

std::string PosixFileSystem::PathThrough(FileHandle folder, const std::string& path) {
  // Where the system shows a process its descriptors, a path through the
  // descriptor leads to the folder whatever is done to its name.
  const std::string through = "/proc/self/fd/" + std::to_string(folder);
  struct stat seen, held;
  // Device and inode must both match, since /proc may be absent or show something else. For
  // descriptor 5 the result is /proc/self/fd/5, which holds only in this process and while 5 stays
  // open.
  if (::stat(through.c_str(), &seen) == 0 && ::fstat(folder, &held) == 0 &&
      seen.st_dev == held.st_dev && seen.st_ino == held.st_ino)
    return through;
  return path;
}

}  // namespace terminal
