// The run's temporary files, held: each is locked (an advisory lock on its
// open file) from the moment the run claims its name until the run removes it
// or ends, so two runs in one folder never share one, and a file that a dead
// run left (no lock) is taken over. A file the run reads no more may be let go
// of early; at the end it is removed unless another run holds it by then.
//
// A folder that refuses them (a read-only file system, no write permission)
// does not stop the run: they are made in a private folder of the run
// instead, under the same names, and that folder goes when the run ends.
//
// Names are as the shell spells them (code page 437); every operation on a
// held name goes to the held file, wherever it lies.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace console {

class HeldFiles {
 public:
  HeldFiles() = default;
  // Lets go of every file still held and removes the private folder.
  ~HeldFiles();
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;

  // Takes `name` as a new, empty file of this run and holds it; false when
  // another live run holds a file of that name, or a folder stands there.
  bool Claim(std::string_view name);
  bool Holds(std::string_view name) const;
  // The path of the held file; nullptr when the name is not held.
  const std::string* PathOf(std::string_view name) const;
  // Lets go of the lock; the file stays, and Delete still removes it if no one took it over.
  void Release(std::string_view name);
  // Removes a held file, or one let go of that no live run has taken over
  // since (one already gone is no error), and forgets the name, also when the
  // removal fails and raises its error.
  void Delete(std::string_view name);
  // After a new file was renamed in at a held name: holds it by `fd`, which
  // already carries its lock, and lets go of the old file. False (and `fd` is
  // not taken) when the name is held no more.
  bool Rehold(std::string_view name, int fd);

  // The private folder; "" while the files lie in the current folder.
  const std::string& PrivateFolder() const { return private_folder_; }
  // Removes the private folder with whatever is left in it.
  void RemovePrivateFolder();

 private:
  struct Held {
    std::string path;
    int fd;  // open for the whole hold: closing it would drop the lock
  };
  // Makes the private folder after the current folder refused a file with `refusal`.
  void MakePrivateFolder(int refusal);

  std::map<std::string, Held, std::less<>> held_;             // by name as the shell spells it
  std::map<std::string, std::string, std::less<>> released_;  // name to path
  std::string private_folder_;
};

}  // namespace console
