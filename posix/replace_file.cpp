#include "posix/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "posix/descriptor.h"
#include "posix/stop_cleanup.h"

namespace posix {

FileError::FileError(std::string path, int error)
    : std::runtime_error(path + ": " + std::strerror(error)),
      path_(std::move(path)),
      error_(error) {}

FileError::FileError(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason),
      path_(std::move(path)),
      error_(0),
      reason_(std::move(reason)) {}

std::string FileError::reason() const {
  return reason_.empty() ? std::string(std::strerror(error_)) : reason_;
}

namespace {

constexpr const char* kNoFile = "it is not a regular file (a FIFO, a device or a socket)";

[[noreturn]] void CannotWrite(const std::filesystem::path& path, int error) {
  throw FileError(path.string(), error);
}

// Whether `path` reaches (through links) a FIFO or a character device.
bool IsStream(const std::filesystem::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

// Opens the stream at `path` for writing in place; a FIFO waits for its reader.
Descriptor OpenStream(const std::filesystem::path& path) {
  Descriptor fd;
  do {
    fd.Reset(open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  } while (!fd && errno == EINTR);
  if (!fd) CannotWrite(path, errno);
  return fd;
}

// Makes a new hidden file beside `path`, open for writing, and gives its name. The file gets the
// usual permissions (0666 less the umask) from open itself.
Descriptor OpenBeside(const std::filesystem::path& path, std::string* temp) {
  static std::atomic<unsigned> serial = 0;
  static const std::string pid = std::to_string(getpid());
  std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  std::string stem = (folder / ("." + path.filename().string() + ".")).string() + pid + "-";
  Descriptor fd;
  // Made and named for a stop signal's clean-up in one step.
  StopSignalsHeld held;
  do {
    *temp = stem + std::to_string(++serial);
    fd.Reset(open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  } while (!fd && errno == EEXIST);
  if (!fd) CannotWrite(path, errno);
  RemoveOnStop(*temp);
  return fd;
}

// Removes a hidden file, which a stop signal then no longer needs to.
void Discard(const std::string& temp) {
  StopSignalsHeld held;
  unlink(temp.c_str());
  Forget(temp);
}

// Writes all of `bytes`; 0, or the errno of the failure.
int WriteAll(const Descriptor& fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Writes `bytes` to a new hidden file beside `path` and returns its name. On failure nothing is
// left behind.
std::string WriteBeside(const std::filesystem::path& path, std::string_view bytes) {
  std::string temp;
  Descriptor fd = OpenBeside(path, &temp);
  if (int error = WriteAll(fd, bytes)) {
    fd.Reset();
    Discard(temp);
    CannotWrite(path, error);
  }
  if (int error = fd.Close()) {
    Discard(temp);
    CannotWrite(path, error);
  }
  return temp;
}

// How a new file took its place, so that the step can be undone.
struct Placed {
  std::filesystem::path path;
  std::string temp;      // the old file, swapped out, when `swapped`
  bool swapped = false;  // the old file waits at `temp`
  bool fresh = false;    // nothing was in the way
};

// Refuses what no file can replace: a folder in the way, a socket or a
// block device (and a stream, where none is wanted).
void CheckTarget(const std::filesystem::path& path, bool streams = false) {
  struct stat old {};
  if (lstat(path.c_str(), &old) != 0) return;
  if (S_ISDIR(old.st_mode)) CannotWrite(path, EISDIR);
  struct stat reached {};
  if (S_ISLNK(old.st_mode) && stat(path.c_str(), &reached) == 0) old = reached;
  if (S_ISSOCK(old.st_mode) || S_ISBLK(old.st_mode) ||
      (!streams && (S_ISFIFO(old.st_mode) || S_ISCHR(old.st_mode))))
    throw FileError(path.string(), kNoFile);
}

// Puts the new file in the place of the old in one step. An existing file is
// swapped out, to be removed once every file is in place (or swapped back),
// rather than renamed over: on ext4 a rename over a file starts writing the
// new file's data out and waits for it, which cost more than a whole build;
// the swap is just as atomic for every reader, and can be undone. Whatever
// else is in the way (a link) is swapped out the same way; a folder is
// refused. On failure the new file is removed and the old one left as it was.
Placed MoveIntoPlace(const std::string& temp, const std::filesystem::path& path) {
  // A rename and what a stop signal then removes change together.
  StopSignalsHeld held;
  // Where no file is in the way (the usual case of unpack) one call is enough.
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    Forget(temp);
    return {path, "", false, true};
  }
  struct stat old {};
  const bool exists = lstat(path.c_str(), &old) == 0;
  if (exists && !S_ISDIR(old.st_mode) &&
      renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0)
    return {path, temp, true, false};
  if ((exists && S_ISDIR(old.st_mode)) || std::rename(temp.c_str(), path.c_str()) != 0) {
    int error = exists && S_ISDIR(old.st_mode) ? EISDIR : errno;
    Discard(temp);
    CannotWrite(path, error);
  }
  // Renamed over what was there (where the file system cannot swap): that is gone.
  Forget(temp);
  return {path, "", false, false};
}

// Removes the old file a swap left beside its place.
void Commit(const Placed& placed) {
  if (placed.swapped) Discard(placed.temp);
}

// Puts the old file back, or where none was removes the new one.
void Undo(const Placed& placed) {
  if (placed.swapped) {
    if (renameat2(AT_FDCWD, placed.temp.c_str(), AT_FDCWD, placed.path.c_str(), RENAME_EXCHANGE) ==
        0)
      Discard(placed.temp);  // now the new file
  } else if (placed.fresh) {
    unlink(placed.path.c_str());
  }
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view bytes) {
  CheckTarget(path, true);
  if (IsStream(path)) {
    Descriptor fd = OpenStream(path);
    if (int error = WriteAll(fd, bytes)) CannotWrite(path, error);
    if (int error = fd.Close()) CannotWrite(path, error);
    return;
  }
  Commit(MoveIntoPlace(WriteBeside(path, bytes), path));
}

void ReplaceFileMadeBy(const std::string& path,
                       const std::function<void(const std::string& hidden)>& make) {
  CheckTarget(path, true);
  if (IsStream(path)) {
    // Made in a private file of the temporary folder (none goes beside a
    // device), then copied into the stream.
    std::string temp = (std::filesystem::temp_directory_path() / "wadpack-made-XXXXXX").string();
    Descriptor made;
    {
      StopSignalsHeld held;
      made.Reset(mkostemp(temp.data(), O_CLOEXEC));
      if (!made) CannotWrite(path, errno);
      RemoveOnStop(temp);
    }
    try {
      make(temp);
    } catch (...) {
      Discard(temp);
      throw;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
      ssize_t n = read(made.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    made.Reset();
    Discard(temp);
    ReplaceFile(path, bytes);
    return;
  }
  const std::string temp = WriteBeside(path, "");
  try {
    make(temp);
  } catch (...) {
    Discard(temp);
    throw;
  }
  Commit(MoveIntoPlace(temp, path));
}

void ReplaceFiles(const std::string& folder_path,
                  const std::vector<std::pair<std::string, std::string_view>>& files) {
  const std::filesystem::path folder(folder_path);
  // What is sure to fail is found before anything is written.
  for (const auto& file : files) CheckTarget(folder / file.first);
  std::vector<std::string> temps;
  auto discard = [&temps](std::size_t from) {
    for (std::size_t i = from; i < temps.size(); ++i) Discard(temps[i]);
  };
  try {
    for (const auto& [name, bytes] : files) temps.push_back(WriteBeside(folder / name, bytes));
  } catch (const FileError&) {
    discard(0);
    throw;
  }
  // One sync of the file system for all the data, before any rename, so no
  // name ever stands for a file whose bytes a crash could lose.
  Descriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || syncfs(fd.get()) != 0) {
    int error = errno;
    fd.Reset();
    discard(0);
    CannotWrite(folder, error);
  }
  // A rename that fails after others (a folder made in the way meanwhile)
  // undoes those, so the folder is as it was; a stop signal waits for the end.
  StopSignalsHeld held;
  std::vector<Placed> placed;
  for (std::size_t i = 0; i < files.size(); ++i) {
    try {
      placed.push_back(MoveIntoPlace(temps[i], folder / files[i].first));
    } catch (const FileError&) {
      for (auto undo = placed.rbegin(); undo != placed.rend(); ++undo) Undo(*undo);
      fd.Reset();
      discard(i + 1);
      throw;
    }
  }
  for (const Placed& p : placed) Commit(p);
  fsync(fd.get());  // the renames; the data is safe already
}

namespace {

// Whether `folder` holds nothing; false when it cannot be read.
bool Empty(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  return !ec && it == std::filesystem::directory_iterator();
}

// A hidden folder beside `place` being filled, removed with what it holds
// unless it was put in place.
class HiddenFolder {
 public:
  explicit HiddenFolder(const std::filesystem::path& place) {
    static std::atomic<unsigned> serial = 0;
    static const std::string pid = std::to_string(getpid());
    std::filesystem::path parent = place.parent_path().empty() ? "." : place.parent_path();
    std::string stem = (parent / ("." + place.filename().string() + ".")).string() + pid + "-";
    int made;
    do {
      path_ = stem + std::to_string(++serial);
      made = mkdir(path_.c_str(), 0777);
    } while (made != 0 && errno == EEXIST);
    if (made != 0) CannotWrite(place, errno);
    fd_.Reset(open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd_) {
      int error = errno;
      rmdir(path_.c_str());
      CannotWrite(place, error);
    }
  }
  ~HiddenFolder() {
    if (published_) return;
    for (const std::string& name : names_) unlinkat(fd_.get(), name.c_str(), 0);
    fd_.Reset();
    rmdir(path_.c_str());
  }
  HiddenFolder(const HiddenFolder&) = delete;
  HiddenFolder& operator=(const HiddenFolder&) = delete;

  void Add(const std::string& name, std::string_view bytes, const std::filesystem::path& shown) {
    Descriptor file(openat(fd_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file) CannotWrite(shown, errno);
    names_.push_back(name);
    if (int error = WriteAll(file, bytes)) CannotWrite(shown, error);
    if (int error = file.Close()) CannotWrite(shown, error);
  }
  const std::string& path() const { return path_; }
  int fd() const { return fd_.get(); }
  void Published() { published_ = true; }

 private:
  std::string path_;
  Descriptor fd_;
  std::vector<std::string> names_;
  bool published_ = false;
};

}  // namespace

bool PublishFolder(const std::string& folder_path,
                   const std::vector<std::pair<std::string, std::string_view>>& files, bool sync) {
  std::filesystem::path place = std::filesystem::path(folder_path).lexically_normal();
  if (!place.has_filename()) place = place.parent_path();  // "out/"
  struct stat old {};
  const bool exists = lstat(place.c_str(), &old) == 0;
  if (exists && !(S_ISDIR(old.st_mode) && Empty(place))) return false;
  HiddenFolder hidden(place);
  for (const auto& [name, bytes] : files) hidden.Add(name, bytes, place / name);
  if (sync && syncfs(hidden.fd()) != 0) CannotWrite(place, errno);
  if (exists) {
    // The folder that was there keeps its permissions; rename replaces it
    // only while it is still empty.
    if (fchmod(hidden.fd(), old.st_mode & 07777) != 0) CannotWrite(place, errno);
    // (Where it cannot be, filled meanwhile or a mount point, the files go into it instead.)
    if (std::rename(hidden.path().c_str(), place.c_str()) != 0) return false;
  } else if (renameat2(AT_FDCWD, hidden.path().c_str(), AT_FDCWD, place.c_str(),
                       RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return false;  // made meanwhile
    CannotWrite(place, errno);
  }
  hidden.Published();
  if (sync) {
    std::filesystem::path parent = place.parent_path().empty() ? "." : place.parent_path();
    Descriptor parent_fd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent_fd) fsync(parent_fd.get());  // the rename; the data is safe already
  }
  return true;
}

ReplacingFile::ReplacingFile(const std::string& path) : path_(path) {
  CheckTarget(path_, true);
  if (IsStream(path_))
    fd_ = OpenStream(path_);
  else
    fd_ = OpenBeside(path_, &temp_);
}

ReplacingFile::~ReplacingFile() {
  if (fd_) {
    fd_.Reset();
    if (!temp_.empty()) Discard(temp_);
  }
}

void ReplacingFile::Write(std::string_view bytes) {
  if (!fd_) CannotWrite(path_, EBADF);
  if (int error = WriteAll(fd_, bytes)) CannotWrite(path_, error);
}

bool ReplacingFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
  if (!fd_) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

void ReplacingFile::Commit() {
  if (!fd_) CannotWrite(path_, EBADF);
  if (int error = fd_.Close()) {
    if (!temp_.empty()) Discard(temp_);
    CannotWrite(path_, error);
  }
  if (!temp_.empty()) ::posix::Commit(MoveIntoPlace(temp_, path_));
}

}  // namespace posix
