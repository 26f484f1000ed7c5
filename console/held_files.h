// The run's temporary files, held: each is locked (an advisory lock on its
// open file) from the moment the run claims its name until the run removes it
// or ends, so two runs in one folder never share one, and a file that a dead
// run left (no lock) is taken over. A file the run reads no more may be let go
// of early; at the end it is removed unless another run holds it by then.
//
// A stale file is emptied and taken over only when it is plainly the run's to
// reuse: a regular file of the run's user with one name. Anything else (a
// file with other links, another user's, a read-only one, a FIFO, a link) is
// removed while locked and made afresh exclusively, so nothing is ever
// written through it; a name the run may not remove (another user's file in
// a sticky folder) is passed over like one a live run holds.
//
// A folder that refuses them (a read-only file system, no write permission)
// does not stop the run: they are made in a private folder of the run
// instead, under the same names, and that folder goes when the run ends. The
// private folder is held by a descriptor from its making, and its files are
// made, opened and removed relative to it: its path is never followed again,
// so a folder or link put in its place later is never touched. It is made
// only in a folder that no one else can rename things in: one of the run's
// user or of root, and sticky when others may write it.
//
// Names are as the shell spells them (code page 437); every operation on a
// held name goes to the held file, wherever it lies.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "console/file_system.h"

namespace console {

class HeldFiles {
 public:
  explicit HeldFiles(FileSystem& files) : files_(files) {}
  // Lets go of every file still held and removes the private folder.
  ~HeldFiles();
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;

  // Takes `name` as a new, empty file of this run and holds it; false when
  // another live run holds a file of that name, a folder stands there, or
  // the file there is not the run's to remove (another's in a sticky folder).
  bool Claim(std::string_view name);
  bool Holds(std::string_view name) const;
  // Where a held file lies.
  struct Place {
    FileHandle folder;  // kRootFolder for the current folder, else the private folder's handle
    std::string base;   // its name in that folder
    std::string path;   // a path for other services (a file watch), which leads to it
  };
  // The place of the held file; nullptr when the name is not held.
  const Place* Find(std::string_view name) const;
  // Lets go of the lock; the file stays, and Delete still removes it if no one took it over.
  void Release(std::string_view name);
  // Removes a held file, or one let go of that no live run has taken over
  // since (one already gone is no error), and forgets the name, also when the
  // removal fails and raises its error.
  void Delete(std::string_view name);
  // After a new file was renamed in at a held name: holds it by `fd`, which
  // already carries its lock, and lets go of the old file. False (and `fd` is
  // not taken) when the name is held no more.
  bool Rehold(std::string_view name, FileHandle fd);

  // The private folder; "" while the files lie in the current folder.
  const std::string& PrivateFolder() const { return private_folder_; }
  // Removes the private folder with whatever is left in it.
  void RemovePrivateFolder();

 private:
  struct Held {
    Place place;
    FileHandle fd;  // open for the whole hold: closing it would drop the lock
  };
  // Where the file of `name` goes now: the current folder, or the private one.
  Place PlaceFor(std::string_view name) const;
  // Makes the private folder after the current folder refused a file with `refusal`.
  void MakePrivateFolder(int refusal);
  // Whether the file at `base` in `folder` is still the open file `fd`.
  bool StillThere(FileHandle folder, const std::string& base, FileHandle fd) const;

  FileSystem& files_;
  std::map<std::string, Held, std::less<>> held_;       // by name as the shell spells it
  std::map<std::string, Place, std::less<>> released_;  // let go of, not yet removed
  std::string private_folder_;                          // its path as made, as PrivateFolder tells
  std::string private_name_;                            // its name in the folder it was made in
  std::string private_access_;           // a path that leads to it through its descriptor
  FileHandle private_fd_ = kNoFile;      // the private folder, held from its making
  FileHandle private_parent_ = kNoFile;  // the folder it was made in
};

}  // namespace console
