/*
 * Loads an archive's directory and key definitions for the shell, printing progress unless quiet.
 * LoadCatalogue checks the file, its magic and its entry count in that order, then walks the
 * directory once and reads the key definitions as soon as it meets their entry. A failed check
 * goes through Fail, which prints its message even when quiet. The archive stays open under
 * kArchiveFileNumber, the number ShowEntryAsScreen later reads from.
 */
#include "archive/catalogue.h"

#include <string>

#include "console/colours.h"

namespace archive {

namespace {

bool Fail(console::Screen& screen, const std::string& message) {
  screen.Colour(console::kLightRed);
  screen.Print("", true);
  screen.Print(message, true);
  return false;
}
}  // namespace

// A name counts as existing only if its file holds at least one byte. The test has to open the
// file to learn its length, and a file of length 0 is deleted afterwards, whether or not it was
// there before.
bool FileExists(console::Console& con, std::string_view name) {
  console::FileTable& files = con.files();
  int number = files.NextFreeFileNumber();
  files.OpenBinary(name, number);
  std::int64_t length = 0;
  try {
    length = files.FileLength(number);
  } catch (...) {
    // Frees the file number before the error goes on to the caller.
    files.CloseFile(number);
    throw;
  }
  files.CloseFile(number);
  if (length != 0) return true;
  files.DeleteFile(name);
  return false;
}

bool LoadCatalogue(console::Console& con, std::string_view archive_name, bool quiet,
                   Catalogue& catalogue, KeyTable& keys) {
  console::Screen& screen = con.screen();
  console::FileTable& files = con.files();
  const std::string name(archive_name);
  const std::string mark = " \xFE ";

  if (!quiet) screen.Print(mark + "Opening " + name, true);
  if (!FileExists(con, name)) return Fail(screen, name + " does not exist!");
  files.OpenBinary(name, kArchiveFileNumber);

  if (!quiet) screen.Print(mark + "Checking " + name, true);
  if (files.ReadAt(kArchiveFileNumber, 1, 4) != kMagic)
    return Fail(screen, name + " is not a valid Tavrik WAD file.");
  std::int32_t count = ReadInt32(files.ReadAt(kArchiveFileNumber, 5, 4), 0);
  if (count < 1) return Fail(screen, "No entries in " + name + ", nothing to do!");
  // The loop below writes slots[1] to slots[count], so the count must be bounded before it starts.
  if (count > kMaxEntries)
    return Fail(screen, "Too many entries listed in " + name +
                            "! (max=2000, listed=" + std::to_string(count) + ")");
  catalogue.entry_count = count;

  if (!quiet) {
    screen.Print(mark + "Reading");
    screen.PrintNumber(count);
    screen.Print("entries...");
  }
  // Remembered so that each entry number is printed over the one before.
  const int counter_row = screen.CursorRow();
  const int counter_column = screen.CursorColumn();

  for (std::int32_t i = 1; i <= count; ++i) {
    if (!quiet) {
      screen.Locate(counter_row, counter_column);
      screen.PrintNumber(i);
    }
    DirectoryEntry& entry = catalogue.slots[i];
    entry = DirectoryEntry::Parse(
        files.ReadAt(kArchiveFileNumber, DirectoryPosition(i), kDirectoryRecordSize));
    std::string trimmed = entry.TrimmedName();
    if (trimmed == "KEYDEF") {
      if (!quiet) {
        screen.Print("", true);
        screen.Print("     Reading key definitions...");
      }
      catalogue.keydef_index = static_cast<std::int16_t>(i);
      // The first record of a key table holds only the count in its opening bytes, so definition j
      // starts kKeyRecordSize * j bytes after the entry's position.
      std::int16_t k =
          ReadInt16(files.ReadAt(kArchiveFileNumber, entry.position, kKeyRecordSize), 0);
      // The table holds 99 definitions; an archive that lists more is refused.
      if (k > kMaxKeys) {
        if (screen.CursorColumn() != 1) screen.Print("", true);
        return Fail(screen, "Too many key definitions listed in " + name +
                                "! (max=99, listed=" + std::to_string(k) + ")");
      }
      // A count of 0 or less loads nothing. A second KEYDEF entry loads over the first from slot
      // 1, and slots beyond its count keep what they held.
      for (int j = 1; j <= k; ++j)
        keys.slots[j] = KeyDefinition::Parse(files.ReadAt(
            kArchiveFileNumber, static_cast<std::int64_t>(entry.position) + kKeyRecordSize * j,
            kKeyRecordSize));
      keys.key_count = k;
    } else if (trimmed == "USERSCRN") {
      catalogue.userscrn_index = static_cast<std::int16_t>(i);
    } else if (trimmed == "EXITSCRN") {
      catalogue.exitscrn_index = static_cast<std::int16_t>(i);
    }
  }

  if (!quiet) {
    screen.Locate(counter_row, counter_column + 1);
    screen.Print("Done", true);
    screen.Print("", true);
  }
  // Entries are numbered from 1, so 0 means not found. The indexes are not cleared here, so the
  // caller has to pass a catalogue where they are still 0.
  if (catalogue.keydef_index == 0)
    return Fail(screen, "Key definition entry not found--cannot continue!");
  if (catalogue.userscrn_index == 0 && !quiet) {
    screen.Print("", true);
    screen.Print("     User screen not found, nothing will be displayed.", true);
  }
  return true;
}

}  // namespace archive
