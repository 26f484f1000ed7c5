// A file system in memory: a tree of folders and files under one root, for
// the hosts that have no disk of their own to give the shell (the tests,
// wadpack play, the web page). It keeps the rules the services rely on: an
// open file outlives its name, a duplicate shares its open file and lock,
// a lock is held by one open file at a time and goes with its last handle,
// an exclusive create refuses any name that is taken. It has no links, no
// owners (all is the run's) and no refusals, so a run never needs a private
// folder here. An absolute path starts at the same root.
//
// One instance belongs to one run at a time; instances share nothing.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/file_system.h"

namespace console {

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();
  ~MemoryFileSystem() override;

  // Puts a whole file at `path`, making the folders on the way; false when
  // a file stands where a folder must be, or a folder at the name.
  bool Put(const std::string& path, std::string bytes);
  // The bytes of the file at `path`; nothing when no file is there.
  std::optional<std::string> Get(const std::string& path) const;
  // The names in the folder at `path`, sorted; empty when it is none.
  std::vector<std::string> Names(const std::string& path = ".") const;
  // No file grows past `bytes` from now on: a write that would is EFBIG, as
  // on a system with a file size limit (memory is no disk to fill).
  void LimitFileSize(std::int64_t bytes) { largest_file_ = bytes; }

  int Open(FileHandle folder, const std::string& name, const OpenHow& how,
           FileHandle* opened) override;
  int Close(FileHandle file) override;
  int Duplicate(FileHandle file, FileHandle* copy) override;
  bool ReadsAndWrites(FileHandle file) override;
  int ReadAt(FileHandle file, std::int64_t offset, char* bytes, std::int64_t count,
             std::int64_t* done) override;
  int WriteAt(FileHandle file, std::int64_t offset, const char* bytes, std::int64_t count,
              std::int64_t* done) override;
  int Truncate(FileHandle file, std::int64_t size) override;
  int Lock(FileHandle file) override;
  int Status(FileHandle file, FileStatus* status) override;
  int StatusAt(FileHandle folder, const std::string& name, FileStatus* status) override;
  int List(FileHandle folder, const std::string& name, std::vector<std::string>* names) override;
  int Remove(FileHandle folder, const std::string& name, bool is_folder) override;
  int Rename(FileHandle folder, const std::string& from, const std::string& to) override;
  int MakeFolder(FileHandle parent, const std::string& name) override;
  int MakePrivate(FileHandle folder) override;
  std::vector<std::string> TemporaryFolders() override { return {}; }

 private:
  struct Node;
  struct OpenFile;
  // Where a path leads: the folder its last part is in (none for ".", ".."
  // and the root), that part, and what stands there (none when nothing).
  struct Found {
    std::shared_ptr<Node> parent;
    std::string name;
    std::shared_ptr<Node> node;
  };
  int Find(FileHandle folder, const std::string& path, Found* found) const;
  std::shared_ptr<OpenFile> Opened(FileHandle file) const;
  std::shared_ptr<Node> MakeNode(bool folder);

  std::shared_ptr<Node> root_;
  std::map<FileHandle, std::shared_ptr<OpenFile>> handles_;
  FileHandle next_handle_ = 3;
  std::uint64_t next_inode_ = 1;
  std::int64_t largest_file_ = -1;  // -1: no limit
};

}  // namespace console
