#include "console/held_files.h"

#include <cerrno>
#include <vector>

#include "console/file_calls.h"
#include "console/file_names.h"
#include "model/cp437.h"
#include "model/runtime_error.h"

namespace console {

namespace {

bool Refusal(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Held files are opened where they stand, never through a link.
OpenHow HeldOpen(FileAccess access, bool create) {
  OpenHow how;
  how.access = access;
  how.create = create;
  how.follow = false;
  return how;
}

// Whether a stale file may be emptied and used as it is: a regular file of
// this user that no other name shares. Writing to any other would change
// what is not the run's (a linked file, another user's) or could block.
bool Reusable(FileSystem& files, FileHandle fd) {
  FileStatus st;
  return files.Status(fd, &st) == 0 && st.kind == FileKind::kFile && st.links == 1 && st.mine;
}

// Whether no one but this user (and root) can rename or remove what is made
// in the folder: it is this user's or root's, and sticky when others may write it.
bool SafeToMakeIn(FileSystem& files, FileHandle folder) {
  FileStatus st;
  if (files.Status(folder, &st) != 0 || st.kind != FileKind::kFolder) return false;
  if (!st.mine && !st.by_root) return false;
  return !st.others_write || st.sticky;
}

}  // namespace

bool HeldFiles::StillThere(FileHandle folder, const std::string& base, FileHandle fd) const {
  FileStatus opened, named;
  return files_.Status(fd, &opened) == 0 && files_.StatusAt(folder, base, &named) == 0 &&
         SameFile(opened, named);
}

HeldFiles::~HeldFiles() {
  for (auto& [name, held] : held_) files_.Close(held.fd);
  held_.clear();
  released_.clear();
  RemovePrivateFolder();
}

bool HeldFiles::Holds(std::string_view name) const { return held_.find(name) != held_.end(); }

const HeldFiles::Place* HeldFiles::Find(std::string_view name) const {
  auto it = held_.find(name);
  return it != held_.end() ? &it->second.place : nullptr;
}

HeldFiles::Place HeldFiles::PlaceFor(std::string_view name) const {
  if (private_fd_ == kNoFile) {
    std::string path = ResolveFileName(files_, name);
    return Place{kRootFolder, path, path};
  }
  std::string base = ToHostText(name);
  return Place{private_fd_, base, private_access_ + "/" + base};
}

bool HeldFiles::Claim(std::string_view name) {
  if (Holds(name)) return true;
  if (auto let_go = released_.find(name); let_go != released_.end()) released_.erase(let_go);
  // A few rounds cover another run removing or replacing the file between our
  // open and our lock, and a link or a refusing folder met on the way.
  constexpr int kAttempts = 16;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const Place place = PlaceFor(name);
    const std::string& base = place.base;
    FileHandle fd = kNoFile;
    int error = files_.Open(place.folder, base, HeldOpen(FileAccess::kReadWrite, true), &fd);
    if (error == EACCES || error == EPERM) {
      // Perhaps only the file refuses writing: a stale one can still be
      // locked, removed and made again.
      error = files_.Open(place.folder, base, HeldOpen(FileAccess::kReadOnly, false), &fd);
      if (error == ENOENT) error = EACCES;
    }
    if (error != 0) {
      FileStatus st;
      const bool there = files_.StatusAt(place.folder, base, &st) == 0;
      if (error == EISDIR || (there && st.kind == FileKind::kFolder)) return false;  // the next
      if (there && (error == ELOOP || error == ENXIO)) {
        // A link, or what cannot be opened (a socket): no run's file. Never
        // followed, it is removed and the name made afresh.
        const int removed = files_.Remove(place.folder, base, false);
        if (removed == 0 || removed == ENOENT) continue;
        if (removed == EPERM) return false;  // not ours to remove: take the next
        if (Refusal(removed) && private_fd_ == kNoFile) {
          MakePrivateFolder(removed);
          continue;
        }
        throw RuntimeError(ErrorFromErrno(removed, place.path, files_));
      }
      if (Refusal(error) && private_fd_ == kNoFile) {
        MakePrivateFolder(error);
        continue;
      }
      throw RuntimeError(ErrorFromErrno(error, place.path, files_));
    }
    if (const int locked = files_.Lock(fd)) {
      if (locked == EWOULDBLOCK) {
        files_.Close(fd);
        return false;  // a live run holds it
      }
      // A file system without locks: the file is taken as it always was.
      if (locked != ENOLCK && locked != EOPNOTSUPP && locked != EINVAL) {
        files_.Close(fd);
        throw RuntimeError(ErrorFromErrno(locked, place.path, files_));
      }
    }
    if (!StillThere(place.folder, place.base, fd)) {
      files_.Close(fd);  // removed or replaced since our open: start again
      continue;
    }
    if (files_.ReadsAndWrites(fd) && Reusable(files_, fd)) {
      if (const int emptied = files_.Truncate(fd, 0)) {  // a stale file's bytes are not this run's
        files_.Close(fd);
        throw RuntimeError(ErrorFromErrno(emptied, place.path, files_));
      }
      held_.emplace(std::string(name), Held{place, fd});
      return true;
    }
    // Stale but not to be written through: removed while still locked, so no
    // other run takes it over meanwhile, then made afresh.
    const int removed = files_.Remove(place.folder, base, false);
    files_.Close(fd);
    if (removed == EPERM) return false;  // another's in a sticky folder: take the next
    if (removed != 0 && removed != ENOENT) {
      if (Refusal(removed) && private_fd_ == kNoFile) {
        MakePrivateFolder(removed);
        continue;
      }
      throw RuntimeError(ErrorFromErrno(removed, place.path, files_));
    }
    if (const int made = CreateExclusive(files_, place.folder, place.base, &fd)) {
      if (made == EEXIST) continue;  // another run was quicker: see whose it is
      if (Refusal(made) && private_fd_ == kNoFile) {
        MakePrivateFolder(made);
        continue;
      }
      throw RuntimeError(ErrorFromErrno(made, place.path, files_));
    }
    if (files_.Lock(fd) == EWOULDBLOCK) {
      files_.Close(fd);  // another run found the new file first and holds it
      return false;
    }
    held_.emplace(std::string(name), Held{place, fd});
    return true;
  }
  throw RuntimeError(kPathFileAccessError);
}

void HeldFiles::Release(std::string_view name) {
  auto it = held_.find(name);
  if (it == held_.end()) return;
  files_.Close(it->second.fd);
  released_.emplace(it->first, it->second.place);
  held_.erase(it);
}

bool HeldFiles::Rehold(std::string_view name, FileHandle fd) {
  auto it = held_.find(name);
  if (it == held_.end()) return false;
  files_.Close(it->second.fd);
  it->second.fd = fd;
  return true;
}

void HeldFiles::Delete(std::string_view name) {
  int error = 0;
  if (auto it = held_.find(name); it != held_.end()) {
    const Held held = it->second;
    held_.erase(it);
    // Removed before the lock goes, so no other run takes it for stale meanwhile.
    error = files_.Remove(held.place.folder, held.place.base, false);
    files_.Close(held.fd);
    if (error != 0 && error != ENOENT)
      throw RuntimeError(ErrorFromErrno(error, held.place.path, files_));
  } else if (auto let_go = released_.find(name); let_go != released_.end()) {
    const Place place = let_go->second;
    released_.erase(let_go);
    // Ours still when no live run holds it: lock it again to know.
    FileHandle fd = kNoFile;
    if (files_.Open(place.folder, place.base, HeldOpen(FileAccess::kReadOnly, false), &fd) != 0)
      return;
    if (files_.Lock(fd) == 0 && StillThere(place.folder, place.base, fd))
      error = files_.Remove(place.folder, place.base, false);
    files_.Close(fd);
    if (error != 0 && error != ENOENT)
      throw RuntimeError(ErrorFromErrno(error, place.path, files_));
  }
}

void HeldFiles::MakePrivateFolder(int refusal) {
  OpenHow folder_only;
  folder_only.folder = true;
  OpenHow listable = folder_only;
  listable.listable = true;
  listable.follow = false;
  for (const std::string& base : files_.TemporaryFolders()) {
    FileHandle parent = kNoFile;
    if (files_.Open(kRootFolder, base, folder_only, &parent) != 0) continue;
    if (!SafeToMakeIn(files_, parent)) {
      files_.Close(parent);  // others could swap what the run makes there
      continue;
    }
    constexpr int kAttempts = 100;
    std::string name;
    int made = -1;
    for (int attempt = 1; attempt <= kAttempts && made != 0; ++attempt) {
      name = UnlikelyName("wadshell-");
      made = files_.MakeFolder(parent, name);
      if (made != 0 && made != EEXIST) break;
    }
    FileHandle folder = kNoFile;
    if (made == 0 && files_.Open(parent, name, listable, &folder) != 0) folder = kNoFile;
    FileStatus st;
    if (folder == kNoFile || files_.Status(folder, &st) != 0 || !st.mine ||
        files_.MakePrivate(folder) != 0) {
      if (folder != kNoFile) files_.Close(folder);
      if (made == 0) files_.Remove(parent, name, true);
      files_.Close(parent);
      continue;
    }
    private_fd_ = folder;
    private_parent_ = parent;
    private_name_ = name;
    private_folder_ = base + "/" + name;
    private_access_ = files_.PathThrough(folder, private_folder_);
    return;
  }
  throw RuntimeError(ErrorFromErrno(refusal));
}

void HeldFiles::RemovePrivateFolder() {
  if (private_fd_ == kNoFile) return;
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->second.place.folder == private_fd_) {
      files_.Close(it->second.fd);
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(released_, [&](const auto& let_go) { return let_go.second.folder == private_fd_; });
  // Only the run writes there (mode 700): what is left is its own.
  std::vector<std::string> entries;
  if (files_.List(private_fd_, ".", &entries) == 0)
    for (const std::string& entry : entries) files_.Remove(private_fd_, entry, false);
  // Its name goes only while it still stands for this folder.
  FileStatus here, named;
  if (files_.Status(private_fd_, &here) == 0 &&
      files_.StatusAt(private_parent_, private_name_, &named) == 0 && SameFile(here, named))
    files_.Remove(private_parent_, private_name_, true);
  files_.Close(private_fd_);
  files_.Close(private_parent_);
  private_fd_ = private_parent_ = kNoFile;
  private_folder_.clear();
  private_name_.clear();
  private_access_.clear();
}

}  // namespace console
