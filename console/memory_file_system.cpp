/*
 * Keeps a tree of nodes in memory and answers file calls on it with 0 or an errno value. A call
 * that takes a path goes through Find, which walks down from the root or an open folder and
 * reports the last name, its folder and the node there; the caller then decides whether a missing
 * or a present node is an error. A call on a handle goes through Opened, which leads from the
 * number to a shared open file and from there to the node. Shared pointers keep nodes and open
 * files alive, so dropping an entry or a handle frees only what nothing else holds.
 */
#include "console/memory_file_system.h"

#include <algorithm>
#include <cerrno>

namespace console {

// A folder owns its children through shared pointers, while the way up is weak: a strong pointer
// there would close a cycle and the nodes would never be freed.
struct MemoryFileSystem::Node {
  bool folder = false;
  std::uint64_t inode = 0;
  std::string bytes;
  std::map<std::string, std::shared_ptr<Node>> children;
  std::weak_ptr<Node> parent;    // expired for the root and for a removed node
  bool named = false;            // it stands in the tree
  std::weak_ptr<OpenFile> lock;  // the open file that holds its lock
};

// The state behind one or more handle numbers. Duplicates point to this same object, and Lock
// compares its address to tell one holder from another.
struct MemoryFileSystem::OpenFile {
  std::shared_ptr<Node> node;
  FileAccess access = FileAccess::kReadOnly;
};

namespace {

// Splits at slashes and drops empty parts: "/a//b/" gives "a" and "b", while "/" and "" give
// nothing. A slash at the end therefore makes no difference to the callers.
std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (start <= path.size()) {
    std::string::size_type end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

// The root is in no folder's children, so it is marked as named here; otherwise StatusOf would
// report it with no links, like a removed node.
MemoryFileSystem::MemoryFileSystem() : root_(MakeNode(true)) { root_->named = true; }

MemoryFileSystem::~MemoryFileSystem() = default;

// The new node is not yet in the tree: the caller sets `parent` and `named` and enters it in the
// children of its folder.
std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::MakeNode(bool folder) {
  auto node = std::make_shared<Node>();
  node->folder = folder;
  node->inode = next_inode_++;
  return node;
}

std::shared_ptr<MemoryFileSystem::OpenFile> MemoryFileSystem::Opened(FileHandle file) const {
  auto it = handles_.find(file);
  return it == handles_.end() ? nullptr : it->second;
}

// Returns 0 as soon as the way to the last part exists, even if nothing has that name: `node` is
// then null and `parent` and `name` say where it could be made. When the path ends in "." or "..",
// or has no parts, `parent` stays null, which Remove and Rename use to refuse such paths.
int MemoryFileSystem::Find(FileHandle folder, const std::string& path, Found* found) const {
  std::shared_ptr<Node> at = root_;
  if (path.empty()) return ENOENT;
  // An absolute path does not look at the handle at all, and kRootFolder is taken as the root
  // without a lookup in the handle table.
  if (path.front() != '/' && folder != kRootFolder) {
    std::shared_ptr<OpenFile> open = Opened(folder);
    if (!open) return EBADF;
    if (!open->node->folder) return ENOTDIR;
    at = open->node;
  }
  const std::vector<std::string> parts = Parts(path);
  *found = Found{};
  if (parts.empty()) {  // the root itself
    found->node = at;
    return 0;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    std::shared_ptr<Node> next;
    if (part == ".") {
      next = at;
    } else if (part == "..") {
      next = at->parent.lock();
      // The root is its own parent, so ".." cannot climb above it. Any other node without a parent
      // has been removed, and there is no way up from it.
      if (!next) next = at == root_ ? root_ : nullptr;
      if (!next) return ENOENT;
    } else if (last) {
      auto it = at->children.find(part);
      found->parent = at;
      found->name = part;
      found->node = it == at->children.end() ? nullptr : it->second;
      return 0;
    } else {
      auto it = at->children.find(part);
      if (it == at->children.end()) return ENOENT;
      next = it->second;
    }
    if (!next->folder) return ENOTDIR;
    at = next;
    if (last) found->node = at;
  }
  return 0;
}

bool MemoryFileSystem::Put(const std::string& path, std::string bytes) {
  std::shared_ptr<Node> at = root_;
  const std::vector<std::string> parts = Parts(path);
  if (parts.empty()) return false;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    // The reference is to the map's own slot, which operator[] makes empty for a new name, so
    // assigning to `child` also enters the folder in the tree.
    std::shared_ptr<Node>& child = at->children[parts[i]];
    if (!child) {
      child = MakeNode(true);
      child->parent = at;
      child->named = true;
    }
    if (!child->folder) return false;
    at = child;
  }
  std::shared_ptr<Node>& file = at->children[parts.back()];
  if (file && file->folder) return false;
  if (!file) {
    file = MakeNode(false);
    file->parent = at;
    file->named = true;
  }
  // A file that was already there keeps its node and only its bytes change, so handles open on it
  // see the new contents.
  file->bytes = std::move(bytes);
  return true;
}

std::optional<std::string> MemoryFileSystem::Get(const std::string& path) const {
  Found found;
  if (Find(kRootFolder, path, &found) != 0 || !found.node || found.node->folder)
    return std::nullopt;
  return found.node->bytes;
}

std::vector<std::string> MemoryFileSystem::Names(const std::string& path) const {
  Found found;
  std::vector<std::string> names;
  if (Find(kRootFolder, path, &found) != 0 || !found.node || !found.node->folder) return names;
  for (const auto& [name, node] : found.node->children) names.push_back(name);
  return names;
}

int MemoryFileSystem::Open(FileHandle folder, const std::string& name, const OpenHow& how,
                           FileHandle* opened) {
  *opened = kNoFile;
  Found found;
  if (int error = Find(folder, name, &found)) return error;
  std::shared_ptr<Node> node = found.node;
  if (node) {
    // Without `exclusive`, a create that finds the name taken simply opens what is there, with its
    // bytes unchanged.
    if (how.create && how.exclusive && !how.folder) return EEXIST;
    if (how.folder && !node->folder) return ENOTDIR;
    if (node->folder && !how.folder && how.access != FileAccess::kReadOnly) return EISDIR;
  } else {
    if (!how.create || how.folder || !found.parent) return ENOENT;
    node = MakeNode(false);
    node->parent = found.parent;
    node->named = true;
    found.parent->children[found.name] = node;
  }
  auto open = std::make_shared<OpenFile>();
  open->node = node;
  // A folder's open file is always read-only: either it is forced here or the EISDIR check above
  // has turned other access away. WriteAt relies on this and has no folder check of its own.
  open->access = how.folder ? FileAccess::kReadOnly : how.access;
  *opened = next_handle_++;
  // Handle numbers only count up, so a closed number is not given out again and a late use of it
  // gets EBADF.
  handles_[*opened] = std::move(open);
  return 0;
}

int MemoryFileSystem::Close(FileHandle file) { return handles_.erase(file) == 1 ? 0 : EBADF; }

int MemoryFileSystem::Duplicate(FileHandle file, FileHandle* copy) {
  *copy = kNoFile;
  std::shared_ptr<OpenFile> open = Opened(file);
  if (!open) return EBADF;
  *copy = next_handle_++;
  handles_[*copy] = std::move(open);
  return 0;
}

bool MemoryFileSystem::ReadsAndWrites(FileHandle file) {
  std::shared_ptr<OpenFile> open = Opened(file);
  return open && open->access == FileAccess::kReadWrite;
}

int MemoryFileSystem::ReadAt(FileHandle file, std::int64_t offset, char* bytes, std::int64_t count,
                             std::int64_t* done) {
  *done = 0;
  std::shared_ptr<OpenFile> open = Opened(file);
  if (!open || open->access == FileAccess::kWriteOnly) return EBADF;
  if (open->node->folder) return EISDIR;
  if (offset < 0 || count < 0) return EINVAL;
  const std::string& have = open->node->bytes;
  // Reading at or past the end succeeds with `done` 0. Before the end the count is cut to what is
  // left: 8 bytes wanted at offset 7 of a 10-byte file give 3.
  if (offset >= static_cast<std::int64_t>(have.size())) return 0;
  *done = std::min<std::int64_t>(count, static_cast<std::int64_t>(have.size()) - offset);
  std::copy_n(have.data() + offset, *done, bytes);
  return 0;
}

int MemoryFileSystem::WriteAt(FileHandle file, std::int64_t offset, const char* bytes,
                              std::int64_t count, std::int64_t* done) {
  *done = 0;
  std::shared_ptr<OpenFile> open = Opened(file);
  if (!open || open->access == FileAccess::kReadOnly) return EBADF;
  if (offset < 0 || count < 0) return EINVAL;
  std::string& have = open->node->bytes;
  if (largest_file_ >= 0 && offset + count > largest_file_) {
    // As a write against a file size limit: what fits is written, then EFBIG.
    if (offset >= largest_file_) return EFBIG;
    // With a limit of 100, writing 20 bytes at offset 90 stores 10 and returns 0 with `done` 10;
    // the next write, at offset 100, gets EFBIG.
    count = largest_file_ - offset;
  }
  const std::size_t end = static_cast<std::size_t>(offset + count);
  if (end > have.max_size()) return EFBIG;
  // A write beyond the end fills the gap with zero bytes: 2 bytes at offset 10 of a 4-byte file
  // make it 12 long, with zeros at 4 to 9.
  if (have.size() < end) have.resize(end, '\0');
  std::copy_n(bytes, count, have.data() + offset);
  *done = count;
  return 0;
}

int MemoryFileSystem::Truncate(FileHandle file, std::int64_t size) {
  std::shared_ptr<OpenFile> open = Opened(file);
  if (!open || open->access == FileAccess::kReadOnly || open->node->folder) return EBADF;
  if (size < 0) return EINVAL;
  open->node->bytes.resize(static_cast<std::size_t>(size), '\0');
  return 0;
}

int MemoryFileSystem::Lock(FileHandle file) {
  std::shared_ptr<OpenFile> open = Opened(file);
  if (!open) return EBADF;
  // The weak pointer comes back empty once the holder's last handle is closed, which is why Close
  // has no unlocking to do. Locking again through the same open file or a duplicate succeeds.
  std::shared_ptr<OpenFile> holder = open->node->lock.lock();
  if (holder && holder != open) return EWOULDBLOCK;
  open->node->lock = open;
  return 0;
}

namespace {

// A template because Node is a private type that a free function cannot name; the argument type is
// deduced instead.
template <typename NodeT>
FileStatus StatusOf(const NodeT& node) {
  FileStatus status;
  status.kind = node.folder ? FileKind::kFolder : FileKind::kFile;
  status.size = node.folder ? 0 : static_cast<std::int64_t>(node.bytes.size());
  status.device = 1;
  status.inode = node.inode;
  status.links = node.named ? 1 : 0;
  return status;
}

}  // namespace

int MemoryFileSystem::Status(FileHandle file, FileStatus* status) {
  std::shared_ptr<OpenFile> open = Opened(file);
  if (!open) return EBADF;
  *status = StatusOf(*open->node);
  return 0;
}

int MemoryFileSystem::StatusAt(FileHandle folder, const std::string& name, FileStatus* status) {
  Found found;
  if (int error = Find(folder, name, &found)) return error;
  if (!found.node) return ENOENT;
  *status = StatusOf(*found.node);
  return 0;
}

int MemoryFileSystem::List(FileHandle folder, const std::string& name,
                           std::vector<std::string>* names) {
  Found found;
  if (int error = Find(folder, name, &found)) return error;
  if (!found.node) return ENOENT;
  if (!found.node->folder) return ENOTDIR;
  // Entries are added after whatever `names` already holds; the list is not cleared first.
  for (const auto& [entry, node] : found.node->children) names->push_back(entry);
  return 0;
}

int MemoryFileSystem::Remove(FileHandle folder, const std::string& name, bool is_folder) {
  Found found;
  if (int error = Find(folder, name, &found)) return error;
  if (!found.node) return ENOENT;
  if (!found.parent) return is_folder ? EBUSY : EISDIR;  // ".", ".." or the root
  if (is_folder && !found.node->folder) return ENOTDIR;
  if (!is_folder && found.node->folder) return EISDIR;
  if (is_folder && !found.node->children.empty()) return ENOTEMPTY;
  // Handles still open on the node keep it and its bytes alive. Clearing `named` makes their
  // Status report 0 links, and clearing `parent` stops ".." from leading back into the tree.
  found.node->named = false;
  found.node->parent.reset();
  found.parent->children.erase(found.name);
  return 0;
}

int MemoryFileSystem::Rename(FileHandle folder, const std::string& from, const std::string& to) {
  Found source, target;
  if (int error = Find(folder, from, &source)) return error;
  if (int error = Find(folder, to, &target)) return error;
  if (!source.node) return ENOENT;
  if (!source.parent || !target.parent) return EBUSY;
  if (source.node == target.node) return 0;
  if (target.node) {
    if (target.node->folder && !source.node->folder) return EISDIR;
    if (!target.node->folder && source.node->folder) return ENOTDIR;
    if (target.node->folder && !target.node->children.empty()) return ENOTEMPTY;
    target.node->named = false;
    target.node->parent.reset();
  }
  // A folder cannot go into itself or below it.
  for (std::shared_ptr<Node> up = target.parent; up; up = up->parent.lock())
    if (up == source.node) return EINVAL;
  source.parent->children.erase(source.name);
  source.node->parent = target.parent;
  // Assigning to the slot also drops the tree's hold on a node that had the target name.
  target.parent->children[target.name] = source.node;
  return 0;
}

int MemoryFileSystem::MakeFolder(FileHandle parent, const std::string& name) {
  Found found;
  if (int error = Find(parent, name, &found)) return error;
  // Whatever has the name counts, file or folder, and so do "." and the root, for which Find gives
  // a node but no parent.
  if (found.node) return EEXIST;
  if (!found.parent) return ENOENT;
  std::shared_ptr<Node> node = MakeNode(true);
  node->parent = found.parent;
  node->named = true;
  found.parent->children[found.name] = node;
  return 0;
}

int MemoryFileSystem::MakePrivate(FileHandle folder) { return Opened(folder) ? 0 : EBADF; }

}  // namespace console
