// Tells, through one descriptor that a poll can wait on, when a file may
// have changed: written, truncated, its attributes or links changed, or its
// name removed, renamed or made to stand for another file.
//
// Two inotify watches do it: one on the file itself (what is written to it,
// by whatever name), one on its folder for what happens to its name (a file
// renamed over it, made anew, removed). The watch on the file follows the
// name: after every change it is set again on whatever the name stands for.
// Events about other names in the folder and reads of the file count for
// nothing, so a reader that reloads the file after each change never wakes
// itself.
#pragma once

#include <string>

namespace terminal {

class FileWatch {
 public:
  FileWatch() = default;
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Watches `path` from now on instead of any earlier file; false when the
  // system cannot (no inotify, too many watches, a folder that cannot be
  // watched), and then nothing is watched.
  bool Watch(const std::string& path);
  const std::string& path() const { return path_; }
  // The descriptor that becomes readable when there is news; -1 while nothing is watched.
  int fd() const { return path_.empty() ? -1 : fd_; }
  // Reads what has come; true when the file may have changed since the last call.
  bool TakeChanges();

 private:
  void WatchFile();

  int fd_ = -1;
  std::string path_;
  std::string name_;  // the file's name within its folder
  int folder_watch_ = -1;
  int file_watch_ = -1;  // -1 while nothing stands at the name
};

}  // namespace terminal
