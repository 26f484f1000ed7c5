// Opening the archive and loading its directory and key table, with the
// start-up progress report and the light-red failure messages.
//
// On success the archive stays open on file number 1 until shutdown closes
// every file; on failure it may still be open, and shutdown closes it.
#pragma once

#include <string_view>

#include "archive/reader.h"
#include "archive/wad_format.h"
#include "console/console.h"

namespace archive {

inline constexpr int kArchiveFileNumber = 1;

// The mark before each step of the start-up report.
inline constexpr char kReportMark[] = " \xFE ";

// An open file of the file table as a byte source.
class FileSource : public ByteSource {
 public:
  FileSource(console::FileTable& files, int number) : files_(files), number_(number) {}
  std::string ReadAt(std::int64_t position, std::int64_t count) override {
    return files_.ReadAt(number_, position, count);
  }

 private:
  console::FileTable& files_;
  int number_;
};

// The archive's existence test: true when the named file exists and is not
// empty. It creates nothing, but it does delete an empty file (a link to one
// is left), which then counts as absent; the name is the one the shell's
// documents give the test.
bool FileExists(console::Console& con, std::string_view name);

// Loads the catalogue and key table from the named archive, printing the
// progress report unless `quiet`; returns false after printing a failure,
// with *missing (when given) set when the failure was that no archive exists.
bool LoadCatalogue(console::Console& con, std::string_view archive_name, bool quiet,
                   Catalogue& catalogue, KeyTable& keys, bool* missing = nullptr);

}  // namespace archive
