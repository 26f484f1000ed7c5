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
//
// A FolderWatch is the coarser kind: it tells which names in a set of
// folders were saved (written and closed, moved in or out, removed; for a
// folder also made), for a caller that keeps its own list of the files that
// matter.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "posix/descriptor.h"

namespace posix {

class FileWatch {
 public:
  FileWatch() = default;
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Watches `path` from now on instead of any earlier file; false when the
  // system cannot (no inotify, too many watches, a folder that cannot be
  // watched), and then nothing is watched.
  bool Watch(const std::string& path);
  const std::string& path() const { return path_; }
  // The descriptor that becomes readable when there is news; -1 while nothing is watched.
  int fd() const { return path_.empty() ? -1 : fd_.get(); }
  // Reads what has come; true when the file may have changed since the last call.
  bool TakeChanges();
  // Watches nothing from now on, without waiting: the close of an inotify
  // instance waits for the kernel to retire its watches, a grace period of
  // its own (5 to 20 ms on a busy machine). A child made for that alone
  // holds the last reference and ends, so the wait is its, and the process
  // that stops watching (a run on its way out, its watched files about to be
  // removed) goes on at once.
  void Stop();

 private:
  void WatchFile();

  Descriptor fd_;
  std::string path_;
  std::string name_;  // the file's name within its folder
  int folder_watch_ = -1;
  int file_watch_ = -1;  // -1 while nothing stands at the name
};

class FolderWatch {
 public:
  // Opens the watch; false (errno set) when the system has no inotify for it.
  bool Open();
  // Readable when there is news; -1 before Open.
  int fd() const { return fd_.get(); }
  // Watches the names saved in `folder` from now on; false when it cannot
  // (a folder that is missing or cannot be watched).
  bool Add(const std::string& folder);
  struct Saved {
    std::string folder;  // as given to Add
    std::string name;
    // Whether the name now stands for a whole file: written and closed, or
    // moved in (the last step of a save), not removed, moved away or made.
    bool whole;
    bool operator==(const Saved&) const = default;
  };
  // Reads what has come: each name saved since the last call, in order.
  std::vector<Saved> TakeSaved();

 private:
  Descriptor fd_;
  std::map<int, std::string> folders_;  // by watch descriptor
};

}  // namespace posix
