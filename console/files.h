// Numbered binary files at 1-based byte positions, and the mapping of the
// archive's PC-style file names onto Linux paths. Names are code page 437 as
// the shell holds them; they become UTF-8 only in the path handed to the
// system, and names read from a folder are taken back into the code page.
//
// Slots run from 1 to 255; a slot is either free or holds one open
// descriptor. A read past the end of a file yields zero bytes, never an error.
// Every failure raises a RuntimeError with the number of its kind.
#pragma once

#include <cstdint>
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

  // The lowest slot not in use; error 67 when all are taken.
  int NextFreeFileNumber() const;
  // Opens (creating if absent) for reading and writing, else writing only, else reading only.
  void OpenBinary(std::string_view name, int number);
  // `count` bytes from a 1-based position; bytes past the end read as zero. Error 63 below 1.
  std::string ReadAt(int number, std::int64_t position, std::int64_t count);
  // Writes at a 1-based position, lengthening the file when needed.
  void WriteAt(int number, std::int64_t position, std::string_view bytes);
  std::int64_t FileLength(int number);
  // Closing a slot that is not open does nothing.
  void CloseFile(int number);
  void CloseAllFiles();
  void DeleteFile(std::string_view name);
  // Up to `max_bytes` of an existing file, read without taking a slot; error 53 when it is missing.
  std::string ReadExisting(std::string_view name, std::int64_t max_bytes);
  bool IsOpen(int number) const;
  int OpenCount() const;

  // Maps a PC-style name (code page 437) to a host path (UTF-8): refused
  // characters give error 64, a backslash separates folders, only three
  // characters count after the dot, and an existing file or folder is found
  // whatever the case of its name, upper case taken as the PC took it.
  static std::string ResolveName(std::string_view name);

 private:
  int Descriptor(int number) const;
  std::vector<int> fds_;  // index = slot number; -1 when free
};

// The run-time error number for a failed system call's errno.
int ErrorFromErrno(int error, const std::string& path);

}  // namespace console
