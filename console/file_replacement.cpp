#include "console/file_replacement.h"

#include <cerrno>

#include "console/file_calls.h"
#include "console/files.h"
#include "model/runtime_error.h"

namespace console {

namespace {

OpenHow FolderOnly() {
  OpenHow how;
  how.folder = true;
  return how;
}

// Whether the open folder is the root folder or lies below it. The walk
// goes up through the folder's real parents, so no name or link on the way
// can lead it astray, and the folder cannot be swapped once it is open.
bool InsideRootFolder(FileSystem& files, FileHandle folder) {
  FileStatus top, here;
  if (files.StatusAt(kRootFolder, ".", &top) != 0 || files.Status(folder, &here) != 0) return false;
  constexpr int kMaxDepth = 4096;
  bool inside = false;
  FileHandle at = folder;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    if (SameFile(here, top)) {
      inside = true;
      break;
    }
    FileHandle parent = kNoFile;
    if (files.Open(at, "..", FolderOnly(), &parent) != 0) parent = kNoFile;
    if (at != folder) files.Close(at);
    at = parent;
    FileStatus up;
    if (parent == kNoFile || files.Status(parent, &up) != 0 || SameFile(up, here))
      break;  // the root
    here = up;
  }
  if (at != folder && at != kNoFile) files.Close(at);
  return inside;
}

}  // namespace

FileReplacement::FileReplacement(FileTable& files, std::string_view name, int number, Folder where)
    : files_(files), number_(number) {
  FileSystem& fs = files.files_;
  if (number < 1 || number > FileTable::kMaxFiles || files.fds_[number] != kNoFile)
    throw RuntimeError(kBadFileNumber);
  const HeldFiles::Place at = files.Locate(name);
  path_ = at.path;
  if (files.Holds(name)) held_name_ = name;
  int error = 0;
  if (at.folder != kRootFolder) {
    // The private folder is never found by its path again.
    base_ = at.base;
    error = fs.Duplicate(at.folder, &folder_);
  } else {
    const std::string::size_type slash = path_.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path_.substr(0, slash));
    base_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    error = fs.Open(kRootFolder, folder, FolderOnly(), &folder_);
  }
  if (error != 0) {
    folder_ = kNoFile;
    throw RuntimeError(ErrorFromErrno(error, path_, fs));
  }
  // A held file lies where the run put it, perhaps in its private folder.
  if (where == Folder::kInsideCurrent && held_name_.empty() && !InsideRootFolder(fs, folder_)) {
    Discard();
    throw RuntimeError(kBadFileName);
  }
  constexpr int kAttempts = 100;
  for (int attempt = 1;; ++attempt) {
    std::string staged = UnlikelyName(".wadshell-");
    FileHandle fd = kNoFile;
    const int made = CreateExclusive(fs, folder_, staged, &fd);
    if (made == 0) {
      staged_ = std::move(staged);
      files.fds_[number] = fd;
      return;
    }
    if (made != EEXIST || attempt == kAttempts) {
      const int number_of_error = ErrorFromErrno(made, path_, fs);
      Discard();
      throw RuntimeError(number_of_error);
    }
  }
}

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Commit() {
  FileSystem& fs = files_.files_;
  const FileHandle fd = files_.fds_[number_];
  files_.fds_[number_] = kNoFile;
  // A held name stays held: the new file is locked, on a handle of its
  // own, before the rename shows it under the name.
  FileHandle keep = kNoFile;
  if (!held_name_.empty()) {
    if (fs.Duplicate(fd, &keep) != 0) keep = kNoFile;
    if (keep != kNoFile) fs.Lock(keep);  // no one else knows the new file yet
  }
  // Some file systems report a failed write only when the file is closed.
  if (const int closed = fs.Close(fd); closed != 0 && closed != EINTR) {
    const int error = ErrorFromErrno(closed, path_, fs);
    if (keep != kNoFile) fs.Close(keep);
    Discard();
    throw RuntimeError(error);
  }
  if (const int renamed = fs.Rename(folder_, staged_, base_)) {
    const int error = ErrorFromErrno(renamed, path_, fs);
    if (keep != kNoFile) fs.Close(keep);
    Discard();
    throw RuntimeError(error);
  }
  if (keep != kNoFile && !files_.held_.Rehold(held_name_, keep)) fs.Close(keep);
  staged_.clear();
  Discard();
}

void FileReplacement::Discard() noexcept {
  FileSystem& fs = files_.files_;
  if (!staged_.empty()) {
    files_.CloseFile(number_);
    fs.Remove(folder_, staged_, false);
    staged_.clear();
  }
  if (folder_ != kNoFile) fs.Close(folder_);
  folder_ = kNoFile;
}

}  // namespace console
