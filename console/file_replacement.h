// Files the shell makes are never made through a symbolic link: a new file is
// created exclusively (it cannot be a file or link that was already there)
// under a name of its own in the target's folder, and only then renamed over
// the target's name, so a link standing at the name is replaced, never
// followed, and the old file stays whole until the new one is.
#pragma once

#include <string>
#include <string_view>

#include "console/file_system.h"

namespace console {

class FileTable;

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
  FileHandle folder_ = kNoFile;  // the name's folder, held so the folder cannot change under us
  std::string path_, base_, staged_;
  std::string held_name_;  // the name when it is one of the run's held temporary files
};

}  // namespace console
