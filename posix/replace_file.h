// Files that appear or change in one step: each is written whole to a
// hidden file beside its place (".NAME.PID-N", with the usual permissions,
// 0666 less the umask), then renamed into place. A reader sees the old file
// or the new one, never a part; a failure leaves the old one, and no hidden
// file behind. A folder at the place is refused (EISDIR); a file or a link
// there is replaced, never written through.
//
// But a FIFO or a character device at the place (or a link to one: the
// user's /dev/stdout, a named pipe) is a stream the user named on purpose:
// it is written in place, as it is, and never renamed over. Whatever else
// is there (a socket, a block device) is refused, and so is any stream
// among the files of ReplaceFiles, which names none on purpose.
//
// Failures raise FileError with the path they concern and the errno (or,
// where no errno tells it, the reason in words).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "posix/descriptor.h"

namespace posix {

class FileError : public std::runtime_error {
 public:
  FileError(std::string path, int error);
  // A failure no errno tells (error() is then 0).
  FileError(std::string path, std::string reason);
  const std::string& path() const { return path_; }
  int error() const { return error_; }
  // What went wrong, in words: the reason given, or the errno's.
  std::string reason() const;

 private:
  std::string path_;
  int error_;
  std::string reason_;
};

// Puts `bytes` at `path` in one step. It is not synced: callers whose output
// can be made again would pay more for a sync than for the whole work.
void ReplaceFile(const std::string& path, std::string_view bytes);

// The same for a file another program makes: `make` writes it at the hidden
// name it is given (which exists, empty) and raises on failure.
void ReplaceFileMadeBy(const std::string& path,
                       const std::function<void(const std::string& hidden)>& make);

// Puts files of these names into `folder` the same way, with one sync for
// them all: each is written beside its place, the data is synced once, then
// every file is renamed into place. A failure before the renames leaves the
// folder as it was, and a rename that fails undoes the others.
void ReplaceFiles(const std::string& folder,
                  const std::vector<std::pair<std::string, std::string_view>>& files);

// Puts a new folder holding files of these names at `folder` in one step,
// where there is nothing yet or an empty folder: the files are written under
// their own names into a hidden folder beside it (".NAME.PID-N"), which is
// then renamed into place (taking an empty folder's permissions). A reader
// sees no files or all of them; a failure leaves nothing behind. Nothing is
// synced unless `sync`, as nothing that was there can be lost: then the data
// is synced once before the rename, and the rename after it. False, with
// nothing done, where the place holds anything else (a folder with files in
// it, a file): ReplaceFiles is the way there.
bool PublishFolder(const std::string& folder,
                   const std::vector<std::pair<std::string, std::string_view>>& files,
                   bool sync = false);

// A file written piece by piece that still appears in one step: the pieces
// go straight to the hidden file beside its place, and Commit puts it in
// place as ReplaceFile does. Until then the old file stays as it was; one
// never committed goes, hidden file and all.
class ReplacingFile {
 public:
  explicit ReplacingFile(const std::string& path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void Write(std::string_view bytes);
  // Writes `bytes` over what was written at `offset` (a header whose sizes
  // are known only at the end); false where the file cannot be written so.
  bool WriteAt(std::uint64_t offset, std::string_view bytes);
  void Commit();

 private:
  std::string path_, temp_;  // no temp_ for a stream written in place
  Descriptor fd_;
};

}  // namespace posix
