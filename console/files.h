// Numbered binary files at 1-based byte positions, and the mapping of the
// archive's PC-style file names onto Linux paths. Names are code page 437 as
// the shell holds them; they become UTF-8 only in the path handed to the
// system, and names read from a folder are taken back into the code page.
//
// Slots run from 1 to 255; a slot is either free or holds one open
// descriptor. A read past the end of a file yields zero bytes, never an error.
// Every failure raises a RuntimeError with the number of its kind.
//
// Files the shell makes are never made through a symbolic link: a new file is
// created exclusively (it cannot be a file or link that was already there)
// and only then renamed over its name, so a link standing at the name is
// replaced, never followed, and the old file stays whole until the new one is.
//
// The run's temporary files are held: each is locked (an advisory lock on its
// open file) from the moment the run claims its name until the run removes it
// or ends, so two runs in one folder never share one, and a file that a dead
// run left (no lock) is taken over. A file the run reads no more may be let go
// of early; at the end it is removed unless another run holds it by then. A
// folder that refuses them (a read-only
// file system, no write permission) does not stop the run: they are made in a
// private folder of the run instead, under the same names. Every operation on
// a held name goes to the held file, wherever it lies.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace console {

class FileTable {
 public:
  static constexpr int kMaxFiles = 255;

  FileTable();
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // `hook` runs before each operation that may wait on the disk (opening,
  // reading, writing, copying, measuring, deleting), so that a long stretch
  // of file work can show its progress.
  void OnActivity(std::function<void()> hook) { activity_ = std::move(hook); }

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
  // no more than one piece is ever held in memory.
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
  static std::string ResolveName(std::string_view name);

  // The host path a name stands for: the held file's, else the name resolved.
  std::string PathOf(std::string_view name) const;

  // Takes `name` as a new, empty temporary file of this run and holds it;
  // false when another live run holds a file of that name.
  bool ClaimTemporary(std::string_view name);
  bool Holds(std::string_view name) const;
  // Lets go of the lock on a held file the run reads no more, so a long run
  // does not keep a descriptor open per file; the file stays.
  void ReleaseTemporary(std::string_view name);
  // Removes a file the run holds, or one it let go of that no live run has
  // taken over since (one already gone is no error), and forgets the name,
  // also when the removal fails and raises its error.
  void DeleteTemporary(std::string_view name);
  // The run's private folder; "" while the temporary files lie in the current folder.
  const std::string& PrivateFolder() const { return private_folder_; }
  // Removes the private folder with whatever is left in it.
  void RemovePrivateFolder();

 private:
  friend class FileReplacement;
  int Descriptor(int number) const;
  void Active() {
    if (activity_) activity_();
  }
  bool Open(std::string_view name, int number, bool create);
  struct Held {
    std::string path;
    int fd;  // open for the whole hold: closing it would drop the lock
  };
  // Makes the private folder after the current folder refused a temporary file with `refusal`.
  void MakePrivateFolder(int refusal);
  std::vector<int> fds_;                                      // index = slot number; -1 when free
  std::map<std::string, Held, std::less<>> held_;             // by name as the shell spells it
  std::map<std::string, std::string, std::less<>> released_;  // name to path
  std::string private_folder_;
  std::function<void()> activity_;
};

// Where the folder of a replaced file may lie.
enum class Folder {
  kAnywhere,
  kInsideCurrent,  // the current folder or one below it, once links are followed
};

// A new file that takes the place of the one at a name only once it is whole.
// It is written in its slot under a name of its own in the same folder and
// renamed over the name by Commit; until then whatever stands at the name is
// untouched, and a replacement dropped without Commit removes its file again.
// A held temporary file stays held: its new file is locked before it takes
// the name, and may lie in the run's private folder.
class FileReplacement {
 public:
  // Opens the new, empty file in slot `number`. A name whose folder lies
  // outside what `where` allows is error 64.
  FileReplacement(FileTable& files, std::string_view name, int number, Folder where);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Closes the slot and puts the file at the name; on failure the file is removed.
  void Commit();

 private:
  void Discard() noexcept;
  FileTable& files_;
  int number_;
  int folder_ = -1;  // descriptor of the name's folder, held so the folder cannot change under us
  std::string path_, base_, staged_;
  std::string held_name_;  // the name when it is one of the run's held temporary files
};

// Creates a new file `name` in the folder `folder` (a descriptor, or AT_FDCWD)
// for reading and writing, failing rather than opening anything that stands
// there already, a link included; the descriptor, or -1 with errno set.
int CreateExclusive(int folder, const std::string& name);

// The run-time error number for a failed system call's errno.
int ErrorFromErrno(int error, const std::string& path);

}  // namespace console
