/*
 * Opens the named archive, has ReadCatalogue fill the directory and key table through a
 * FileSource, and tells the user on the screen how it goes. LoadCatalogue first asks FileExists,
 * which opens and closes the file on a number of its own, and then opens it on the archive's fixed
 * number. Report receives the reader's calls and keeps the cursor place that its counter and
 * closing word return to. Each failure ends in Fail, after which the screen's colour stays light
 * red.
 */
#include "catalogue/catalogue.h"

#include <string>

#include "model/colours.h"

namespace archive {

namespace {

// Returns false in every case, so a caller can print the message and report failure in one return
// statement.
bool Fail(console::Screen& screen, const std::string& message) {
  screen.Colour(console::kLightRed);
  screen.Print("", true);
  screen.Print(message, true);
  return false;
}
}  // namespace

bool FileExists(console::Console& con, std::string_view name) {
  console::FileTable& files = con.files();
  int number = files.NextFreeFileNumber();
  if (!files.OpenExisting(name, number)) return false;  // finding out creates nothing
  std::int64_t length = 0;
  try {
    length = files.FileLength(number);
  } catch (...) {
    // A failed length query must not leave the file number taken; the error then goes on to the
    // caller.
    files.CloseFile(number);
    throw;
  }
  files.CloseFile(number);
  if (length != 0) return true;
  // A link is the user's, even one to an empty file.
  if (!files.IsLink(name)) files.DeleteFile(name);
  return false;
}

namespace {

// The report's lines while the directory is read: the entry count, a
// counter that runs over the entries in place, and the key table's line.
class Report : public ReadProgress {
 public:
  explicit Report(console::Screen& screen) : screen_(screen) {}
  void EntriesListed(std::int32_t count) override {
    screen_.Print(std::string(kReportMark) + "Reading");
    screen_.PrintNumber(count);
    screen_.Print("entries...");
    // Remembers where the counter starts, so that each ReadingEntry prints over the number before
    // it.
    counter_row_ = screen_.CursorRow();
    counter_column_ = screen_.CursorColumn();
  }
  void ReadingEntry(std::int32_t i) override {
    screen_.Locate(counter_row_, counter_column_);
    screen_.PrintNumber(i);
  }
  void ReadingKeys(std::int32_t) override {
    screen_.Print("", true);
    screen_.Print("     Reading key definitions...");
  }
  void Done() {
    screen_.Locate(counter_row_, counter_column_ + 1);
    screen_.Print("Done", true);
    screen_.Print("", true);
  }

 private:
  console::Screen& screen_;
  int counter_row_ = 1;
  int counter_column_ = 1;
};

}  // namespace

bool LoadCatalogue(console::Console& con, std::string_view archive_name, bool quiet,
                   Catalogue& catalogue, KeyTable& keys, bool* missing) {
  console::Screen& screen = con.screen();
  console::FileTable& files = con.files();
  const std::string name(archive_name);
  const std::string mark = kReportMark;

  if (!quiet) screen.Print(mark + "Opening " + name, true);
  // The order matters: FileExists may delete an empty file, so the lasting open comes after it. A
  // file that exists but will not open is also reported as missing.
  if (!FileExists(con, name) || !files.OpenExisting(name, kArchiveFileNumber)) {
    if (missing) *missing = true;
    return Fail(screen, name + " does not exist!");
  }

  if (!quiet) screen.Print(mark + "Checking " + name, true);
  FileSource source(files, kArchiveFileNumber);
  Report report(screen);
  ReadProgress silent;
  const ReadResult read = ReadCatalogue(source, catalogue, keys, quiet ? silent : report);
  switch (read.status) {
    case ReadStatus::kNotAnArchive:
      return Fail(screen, name + " is not a valid Tavrik WAD file.");
    case ReadStatus::kNoEntries:
      return Fail(screen, "No entries in " + name + ", nothing to do!");
    case ReadStatus::kTooManyEntries:
      return Fail(screen, "Too many entries listed in " + name +
                              "! (max=" + std::to_string(kMaxEntries) +
                              ", listed=" + std::to_string(read.listed_entries) + ")");
    case ReadStatus::kTooManyKeys:
      // Ends a report line still in progress, so that the line break Fail prints first leaves a
      // blank line above the message.
      if (screen.CursorColumn() != 1) screen.Print("", true);
      return Fail(screen, "Too many key definitions listed in " + name +
                              "! (max=" + std::to_string(kMaxKeys) +
                              ", listed=" + std::to_string(read.listed_keys) + ")");
    case ReadStatus::kRead:
    // A missing key table is a failure too, but it waits until Done has finished the report's
    // lines.
    case ReadStatus::kNoKeyTable:
      break;
  }

  if (!quiet) report.Done();
  if (read.status == ReadStatus::kNoKeyTable)
    return Fail(screen, "Key definition entry not found--cannot continue!");
  // Index 0 means not found, as slots count from 1. Unlike the key table, the user screen may be
  // absent and loading still succeeds.
  if (catalogue.userscrn_index == 0 && !quiet) {
    screen.Print("", true);
    screen.Print("     User screen not found, nothing will be displayed.", true);
  }
  return true;
}

}  // namespace archive
