#include "tools/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/names.h"

namespace tools {

namespace {

[[noreturn]] void CannotWrite(const std::filesystem::path& path, int error) {
  throw ToolError(path.string(), 0, std::string("cannot be written: ") + std::strerror(error));
}

// Writes `bytes` to a new hidden file beside `path` and returns its name. The file gets the usual
// permissions (0666 less the umask) from open itself. On failure nothing is left behind.
std::string WriteBeside(const std::filesystem::path& path, std::string_view bytes) {
  static unsigned serial = 0;
  static const std::string pid = std::to_string(getpid());
  std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  std::string stem = (folder / ("." + path.filename().string() + ".")).string() + pid + "-";
  std::string temp;
  int fd = -1;
  do {
    temp = stem + std::to_string(++serial);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EEXIST);
  if (fd < 0) CannotWrite(path, errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : EIO;
      close(fd);
      unlink(temp.c_str());
      CannotWrite(path, error);
    }
    done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0) {
    int error = errno;
    unlink(temp.c_str());
    CannotWrite(path, error);
  }
  return temp;
}

// Puts the new file in the place of the old in one step. An existing file is
// swapped out and then removed rather than renamed over: on ext4 a rename
// over a file starts writing the new file's data out and waits for it, which
// cost more than a whole build; the swap is just as atomic for every reader.
// Anything but a plain file in the way (a folder) is left to rename to refuse.
void MoveIntoPlace(const std::string& temp, const std::filesystem::path& path) {
  // Where no file is in the way (the usual case of unpack) one call is enough.
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return;
  struct stat old {};
  if (lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
      renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    unlink(temp.c_str());  // now the old file
    return;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    int error = errno;
    unlink(temp.c_str());
    CannotWrite(path, error);
  }
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  MoveIntoPlace(WriteBeside(path, bytes), path);
}

void MakeFileAtomically(const std::filesystem::path& path,
                        const std::function<void(const std::string& hidden)>& make) {
  const std::string temp = WriteBeside(path, "");
  try {
    make(temp);
  } catch (...) {
    unlink(temp.c_str());
    throw;
  }
  MoveIntoPlace(temp, path);
}

void WriteFilesAtomically(const std::filesystem::path& folder,
                          const std::vector<std::pair<std::string, std::string_view>>& files) {
  std::vector<std::string> temps;
  auto discard = [&temps](std::size_t from) {
    for (std::size_t i = from; i < temps.size(); ++i) unlink(temps[i].c_str());
  };
  try {
    for (const auto& [name, bytes] : files) temps.push_back(WriteBeside(folder / name, bytes));
  } catch (const ToolError&) {
    discard(0);
    throw;
  }
  // One sync of the file system for all the data, before any rename, so no
  // name ever stands for a file whose bytes a crash could lose.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || syncfs(fd) != 0) {
    int error = errno;
    if (fd >= 0) close(fd);
    discard(0);
    CannotWrite(folder, error);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    try {
      MoveIntoPlace(temps[i], folder / files[i].first);
    } catch (const ToolError&) {
      close(fd);
      discard(i + 1);
      throw;
    }
  }
  fsync(fd);  // the renames; the data is safe already
  close(fd);
}

}  // namespace tools
