/*
 * Turns errno values into run-time error numbers and supplies the two halves of making a new file:
 * an unlikely name and an exclusive create. A caller that gets EEXIST can draw another name and
 * try again. The name generator's counter is the only state, shared by the whole process.
 */
#include "console/file_calls.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "model/runtime_error.h"

namespace console {

namespace {
const char kSeedMark = 0;
}  // namespace

int CreateExclusive(FileSystem& files, FileHandle folder, const std::string& name,
                    FileHandle* made) {
  OpenHow how;
  how.access = FileAccess::kReadWrite;
  how.create = how.exclusive = true;
  how.follow = false;
  return files.Open(folder, name, how, made);
}

std::string UnlikelyName(const std::string& prefix) {
  // Seeded apart in each process (where the program was loaded, and when);
  // the threads of one process share it, each taking its own step.
  static std::atomic<std::uint64_t> state{
      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&kSeedMark)) *
          0x9E3779B97F4A7C15ull ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  // fetch_add returns the old state, so the step is added again to get this call's own value;
  // calls on different threads never share one.
  std::uint64_t z = state.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
  std::string name = prefix;
  // Each character takes the low five bits, so 10 gives 'a' and 31 gives 'v'; twelve of them use
  // 60 of the 64 bits.
  for (int i = 0; i < 12; ++i, z >>= 5) name.push_back(kDigits[z & 31]);
  return name;
}

bool PathExists(FileSystem& files, const std::string& path) {
  FileStatus status;
  return files.StatusAt(kRootFolder, path, &status) == 0;
}

int ErrorFromErrno(int error, const std::string& path, FileSystem& files) {
  if (error == ENOENT) {
    std::string::size_type slash = path.rfind('/');
    // For "a/b.txt" the folder tested is "a". A bare name, or one directly under "/", has no
    // folder to test and stays a missing file.
    if (slash != std::string::npos && slash > 0 && !PathExists(files, path.substr(0, slash)))
      return kPathNotFound;
  }
  return ErrorFromErrno(error);
}

int ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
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
