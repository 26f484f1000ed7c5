/*
 * Hands outputs to the posix replacing steps and turns their FileError into the ToolError the
 * commands report. StreamedFile collects pieces in a buffer, remembers the first failed write and
 * raises it in Commit, which has to come last for the file to appear.
 */
#include "tools/atomic_output.h"

#include <cstring>

#include "posix/replace_file.h"
#include "tools/make/names.h"

namespace tools {

namespace {

// Runs one of the replacing steps, its failure told as the tool tells it.
template <typename Step>
void Written(Step step) {
  // Other exceptions, such as one raised by make, pass through unchanged.
  try {
    step();
  } catch (const posix::FileError& e) {
    throw ToolError(e.path(), 0, "cannot be written: " + e.reason());
  }
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  Written([&] { posix::ReplaceFile(path.string(), bytes); });
}

void MakeFileAtomically(const std::filesystem::path& path,
                        const std::function<void(const std::string& hidden)>& make) {
  Written([&] { posix::ReplaceFileMadeBy(path.string(), make); });
}

void WriteFilesAtomically(const std::filesystem::path& folder,
                          const std::vector<std::pair<std::string, std::string_view>>& files) {
  Written([&] { posix::ReplaceFiles(folder.string(), files); });
}

void WriteFolderAtomically(const std::filesystem::path& folder,
                           const std::vector<std::pair<std::string, std::string_view>>& files,
                           bool sync) {
  Written([&] {
    if (!posix::PublishFolder(folder.string(), files, sync))
      posix::ReplaceFiles(folder.string(), files);
  });
}

namespace {
// Enough to make each write worth its call, small beside any run's memory.
constexpr std::size_t kStreamBuffer = 64 * 1024;
}  // namespace

StreamedFile::StreamedFile(const std::filesystem::path& path) : path_(path) {
  Written([&] { file_.emplace(path.string()); });
  buffer_.reserve(kStreamBuffer);
}

void StreamedFile::Write(std::string_view bytes) {
  // With 60000 bytes waiting, a piece of 10000 would exceed 65536, so the waiting bytes go out
  // first, which keeps the order.
  if (buffer_.size() + bytes.size() > kStreamBuffer) {
    Flush();
    // A piece as large as the buffer is written directly.
    if (bytes.size() >= kStreamBuffer) {
      if (!error_) {
        try {
          file_->Write(bytes);
        } catch (const posix::FileError& e) {
          error_ = e;
        }
      }
      return;
    }
  }
  buffer_ += bytes;
}

void StreamedFile::Flush() {
  if (!error_) {
    try {
      file_->Write(buffer_);
    } catch (const posix::FileError& e) {
      error_ = e;
    }
  }
  // Emptied after a failure too, so a long run does not pile up bytes.
  buffer_.clear();
}

bool StreamedFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
  // The bytes to be overwritten may still be in the buffer.
  Flush();
  return !error_ && file_->WriteAt(offset, bytes);
}

void StreamedFile::Commit() {
  Flush();
  Written([&] {
    // Thrown inside the step so that Written translates it, and before the file is committed.
    if (error_) throw *error_;
    file_->Commit();
  });
}

}  // namespace tools
