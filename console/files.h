// Numbered binary files at 1-based byte positions: the file table the shell
// works through, over the host's file system (console/file_system.h), and
// the one entry to the parts beside it (the mapping of
// PC-style names onto Linux paths in file_names.h, the making of files whole
// and never through a link in file_replacement.h, the run's locked temporary
// files in held_files.h).
//
// Slots run from 1 to 255; a slot is either free or holds one open
// descriptor. A read past the end of a file yields zero bytes, never an error.
// Every failure raises a RuntimeError with the number of its kind. Only
// regular files are opened or read, and opening never waits: a folder, FIFO
// or device at a name (or at the end of its links) is error 75. Every
// operation on a name the run holds as a temporary file goes to the held
// file, wherever it lies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/file_calls.h"
#include "console/file_names.h"
#include "console/file_replacement.h"
#include "console/file_system.h"
#include "console/held_files.h"

namespace console {

class FileTable {
 public:
  static constexpr int kMaxFiles = 255;

  explicit FileTable(FileSystem& files);
  // Closes every slot, lets go of the held files and removes the private folder.
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // `hook` runs before each operation that may wait on the disk (opening,
  // reading, writing, copying, measuring, deleting), so that a long stretch
  // of file work can show its progress.
  void OnActivity(std::function<void()> hook) { activity_ = std::move(hook); }
  // `hook` runs before each piece of a copy, where the copy may be cut short:
  // what it raises goes to CopyAt's caller.
  void OnPiece(std::function<void()> hook) { piece_ = std::move(hook); }

  // The lowest slot not in use; error 67 when all are taken.
  int NextFreeFileNumber() const;
  // Opens (creating if absent) for reading and writing, else writing only, else reading only.
  void OpenBinary(std::string_view name, int number);
  // Opens an existing file as OpenBinary does, following links, but creates
  // nothing: false when nothing stands at the name or a link there leads nowhere.
  bool OpenExisting(std::string_view name, int number);
  // `count` bytes from a 1-based position; bytes past the end read as zero. Error 63 below 1.
  std::string ReadAt(int number, std::int64_t position, std::int64_t count);
  // Writes at a 1-based position, lengthening the file when needed.
  void WriteAt(int number, std::int64_t position, std::string_view bytes);
  // Writes `count` bytes read from `from` at `from_position` to `to` at
  // `to_position`, as ReadAt and WriteAt in pieces of `piece` bytes would
  // (zero bytes past the source's end); the kernel copies where it can, and
  // no more than one piece is ever held in memory. The piece hook runs before
  // each piece, the kernel's included.
  void CopyAt(int from, std::int64_t from_position, int to, std::int64_t to_position,
              std::int64_t count, std::int64_t piece);
  std::int64_t FileLength(int number);
  // Closing a slot that is not open does nothing.
  void CloseFile(int number);
  void CloseAllFiles();
  void DeleteFile(std::string_view name);
  // Whether a symbolic link stands at the name, whether or not it leads anywhere.
  bool IsLink(std::string_view name) const;
  // Up to `max_bytes` of an existing file, read without taking a slot; error 53 when it is missing.
  std::string ReadExisting(std::string_view name, std::int64_t max_bytes);
  bool IsOpen(int number) const;
  int OpenCount() const;

  // Maps a PC-style name (code page 437) to a host path (UTF-8): refused
  // characters give error 64, a backslash separates folders, only three
  // characters count after the dot, and an existing file or folder is found
  // whatever the case of its name, upper case taken as the PC took it.
  std::string ResolveName(std::string_view name) const { return ResolveFileName(files_, name); }
  // The file system the table works on.
  FileSystem& file_system() const { return files_; }

  // A host path to the file a name stands for: the held file's (one that
  // leads to it even if its folder's path was changed since), else the name
  // resolved.
  std::string PathOf(std::string_view name) const;

  // Takes `name` as a new, empty temporary file of this run and holds it;
  // false when another live run holds a file of that name, or the name is
  // not the run's to take (a folder, another user's file in a sticky folder).
  bool ClaimTemporary(std::string_view name) { return held_.Claim(name); }
  bool Holds(std::string_view name) const { return held_.Holds(name); }
  // Lets go of the lock on a held file the run reads no more, so a long run
  // does not keep a descriptor open per file; the file stays.
  void ReleaseTemporary(std::string_view name) { held_.Release(name); }
  // Removes a file the run holds, or one it let go of that no live run has
  // taken over since (one already gone is no error), and forgets the name,
  // also when the removal fails and raises its error.
  void DeleteTemporary(std::string_view name) { held_.Delete(name); }
  // The run's private folder; "" while the temporary files lie in the current folder.
  const std::string& PrivateFolder() const { return held_.PrivateFolder(); }
  // Removes the private folder with whatever is left in it.
  void RemovePrivateFolder() { held_.RemovePrivateFolder(); }

 private:
  friend class FileReplacement;
  FileHandle Handle(int number) const;
  void Active() {
    if (activity_) activity_();
  }
  void Piece() {
    if (piece_) piece_();
  }
  bool Open(std::string_view name, int number, bool create);
  // Where a name's file lies: the held file's folder and name, else the name resolved.
  HeldFiles::Place Locate(std::string_view name) const;
  FileSystem& files_;
  std::vector<FileHandle> fds_;  // index = slot number; kNoFile when free
  HeldFiles held_;
  std::function<void()> activity_;
  std::function<void()> piece_;
};

}  // namespace console
