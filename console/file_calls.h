// The few system calls that every part of the file table shares: how a
// failed call's errno becomes a run-time error number, how a file is made
// without ever opening something that stood at its name, and how folders are
// held open and compared. Nothing here keeps state.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace console {

#if defined(O_PATH) && !defined(__EMSCRIPTEN__)
inline constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no read permission
#else
inline constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Creates a new file `name` in the folder `folder` (a descriptor, or AT_FDCWD)
// for reading and writing, failing rather than opening anything that stands
// there already, a link included; the descriptor, or -1 with errno set.
int CreateExclusive(int folder, const std::string& name);

// The run-time error number for a failed system call's errno.
int ErrorFromErrno(int error, const std::string& path);

// `prefix` and twelve random letters and digits: a name for a file or folder
// about to be made exclusively, unlikely to be taken (an exclusive create
// refuses one that is).
std::string UnlikelyName(const std::string& prefix);

// Whether anything, a dangling link included, stands at the path.
bool PathExists(const std::string& path);

// Whether two stat results describe one file.
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace console
