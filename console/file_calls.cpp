#include "console/file_calls.h"

#include <unistd.h>

#include <cerrno>

#include "console/runtime_error.h"

namespace console {

int CreateExclusive(int folder, const std::string& name) {
  return ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

int ErrorFromErrno(int error, const std::string& path) {
  switch (error) {
    case ENOENT: {
      std::string::size_type slash = path.rfind('/');
      if (slash != std::string::npos && slash > 0 && !PathExists(path.substr(0, slash)))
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

}  // namespace console
