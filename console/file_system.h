// The file system as the shell's services see it: the one way the core and
// the services touch files. Its calls are the few the file table needs, each
// the counterpart of one POSIX call on descriptors (openat, pread, flock,
// renameat, fstatat, readdir, unlinkat...), so the rules built over it (the
// numbered files, the held temporary files, the files made whole) are
// written once and hold on every host. The terminal host gives the real
// file system; the in-memory and browser hosts a folder tree in memory.
//
// Names are host paths (UTF-8), relative to an open folder or to the root:
// the folder the run started in, which is also where an absolute path
// starts on a host without a real file system. Failures are errno values
// (<cerrno>), 0 for none; the services turn them into numbered errors.
// Handles are the system's, valid until closed; a duplicate shares the open
// file, its position-free reads and writes, and its lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace console {

using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;
// The root folder, for calls on names relative to it.
inline constexpr FileHandle kRootFolder = -100;

enum class FileKind { kMissing, kFile, kFolder, kLink, kOther };

struct FileStatus {
  FileKind kind = FileKind::kMissing;
  std::int64_t size = 0;
  std::uint64_t device = 0, inode = 0;  // one file has one pair
  std::uint64_t links = 1;              // names the file has
  bool mine = true;                     // the run's user owns it
  bool by_root = false;                 // root owns it
  bool others_write = false;            // its group or others may write it
  bool sticky = false;                  // a folder where only owners remove names
};

inline bool SameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

enum class FileAccess { kReadWrite, kWriteOnly, kReadOnly };

struct OpenHow {
  FileAccess access = FileAccess::kReadOnly;
  bool create = false;     // made (mode 0666 less the umask) when nothing is at the name
  bool exclusive = false;  // with create: EEXIST when anything, a link included, is there
  bool follow = true;      // false: a link at the name gives ELOOP
  // A folder, for the calls relative to it (ENOTDIR for anything else);
  // `listable` when the caller lists it or changes its mode, else it needs
  // no read permission.
  bool folder = false;
  bool listable = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens `name` in `folder` as `how` says. Opening never waits (a FIFO)
  // and never takes a terminal for the run.
  virtual int Open(FileHandle folder, const std::string& name, const OpenHow& how,
                   FileHandle* opened) = 0;
  virtual int Close(FileHandle file) = 0;
  virtual int Duplicate(FileHandle file, FileHandle* copy) = 0;
  // Whether the file was opened for reading and writing.
  virtual bool ReadsAndWrites(FileHandle file) = 0;

  // Up to `count` bytes at `offset`; `*done` is 0 at the end. EINTR never comes back.
  virtual int ReadAt(FileHandle file, std::int64_t offset, char* bytes, std::int64_t count,
                     std::int64_t* done) = 0;
  virtual int WriteAt(FileHandle file, std::int64_t offset, const char* bytes, std::int64_t count,
                      std::int64_t* done) = 0;
  // Bytes copied from one file to another without passing through the
  // caller, at most `count`; 0 where the system declines or cannot (the
  // caller copies the rest itself and meets any real failure there).
  virtual std::int64_t CopyRange(FileHandle in, std::int64_t in_offset, FileHandle out,
                                 std::int64_t out_offset, std::int64_t count) {
    (void)in, (void)in_offset, (void)out, (void)out_offset, (void)count;
    return 0;
  }
  virtual int Truncate(FileHandle file, std::int64_t size) = 0;
  // Takes the exclusive lock of the open file without waiting: EWOULDBLOCK
  // when another open file holds it; ENOLCK, EOPNOTSUPP or EINVAL where the
  // system has no locks. It goes when the last handle to the file closes.
  virtual int Lock(FileHandle file) = 0;

  virtual int Status(FileHandle file, FileStatus* status) = 0;
  // Of what stands at the name itself: a link is told as a link.
  virtual int StatusAt(FileHandle folder, const std::string& name, FileStatus* status) = 0;
  // The names in the folder at `name` ("." for `folder` itself), "." and ".." left out.
  virtual int List(FileHandle folder, const std::string& name, std::vector<std::string>* names) = 0;

  // Removes a file (or, with `is_folder`, an empty folder).
  virtual int Remove(FileHandle folder, const std::string& name, bool is_folder) = 0;
  // Renames within one folder, over whatever file stands at `to`.
  virtual int Rename(FileHandle folder, const std::string& from, const std::string& to) = 0;
  // Makes a folder only its owner may enter (mode 0700).
  virtual int MakeFolder(FileHandle parent, const std::string& name) = 0;
  // Gives an open folder mode 0700 (open it listable).
  virtual int MakePrivate(FileHandle folder) = 0;

  // The folders (absolute paths) where a run may make a private folder of its
  // own, in the order to try them.
  virtual std::vector<std::string> TemporaryFolders() = 0;
  // A path that leads to the open folder `folder` whatever is done to its
  // name later, where the system has one; else `path`, its path as made.
  virtual std::string PathThrough(FileHandle folder, const std::string& path) {
    (void)folder;
    return path;
  }
};

}  // namespace console
