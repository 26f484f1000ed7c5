// Every file wadpack makes (an archive, an unpacked folder, a picture, a
// page) appears or changes in one step: it is written whole to a hidden file
// beside its place, then renamed into place. A reader sees the old file or
// the new one, never a part; a failure leaves the old one, and no hidden file
// behind. posix/replace_file.h does it; these tell its failures as wadpack
// tells errors.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "posix/replace_file.h"

namespace tools {

// Writes `bytes` to `path` in one step. It is not synced: what it writes is
// made again by running the command again, and a sync would cost more than
// the whole command on many disks. ToolError on failure.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The same for a file another program makes: `make` writes it at the hidden
// name it is given (which exists, empty) and raises on failure.
void MakeFileAtomically(const std::filesystem::path& path,
                        const std::function<void(const std::string& hidden)>& make);

// Writes files of these names into `folder` the same way, with one sync for
// them all: each is written beside its place, the data is synced once, then
// every file is renamed into place. A failure before the renames leaves the
// folder as it was. ToolError on failure.
void WriteFilesAtomically(const std::filesystem::path& folder,
                          const std::vector<std::pair<std::string, std::string_view>>& files);

// Writes files of these names as a new folder in one step where `folder` is
// missing or empty (posix::PublishFolder: synced only when `sync`), else
// into it as WriteFilesAtomically does, which always syncs: there a crash
// could cost the files it replaces. ToolError on failure.
void WriteFolderAtomically(const std::filesystem::path& folder,
                           const std::vector<std::pair<std::string, std::string_view>>& files,
                           bool sync = false);

// Where the bytes of an output made piece by piece go (a recording as its
// run goes on).
class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// The bytes kept in memory.
class StringOutput : public ByteOutput {
 public:
  void Write(std::string_view bytes) override { bytes_ += bytes; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// A file written as it is made that still appears in one step
// (posix::ReplacingFile), through a small buffer, so memory stays flat
// however long the output. Until Commit the old file stays as it was; one
// never committed is removed. A failure to write is kept and raised by
// Commit, so a writer in the middle of a run need not stop for it.
// ToolError on failure.
class StreamedFile : public ByteOutput {
 public:
  explicit StreamedFile(const std::filesystem::path& path);
  void Write(std::string_view bytes) override;
  // Writes `bytes` over what was written at `offset` (a header whose sizes
  // are known only at the end); false where the output cannot be written so.
  bool WriteAt(std::uint64_t offset, std::string_view bytes);
  void Commit();

 private:
  void Flush();

  std::filesystem::path path_;
  std::optional<posix::ReplacingFile> file_;
  std::string buffer_;
  std::optional<posix::FileError> error_;  // the first failure, raised by Commit
};

}  // namespace tools
