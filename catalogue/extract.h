// Copying byte ranges of the open archive into files, and the numbered
// temporary files through which every screen entry is shown.
//
// TempFiles: files 1..counter are named "ntem<n>.$$W" in the current folder
// and live until DeleteTempFiles at shutdown. The counter only rises. It is
// kept in 32 bits so a long run never wraps it and every file made is still
// removed. DeleteTempFiles remembers how far it got, so a file that cannot be
// removed is tried once and a repeated shutdown goes on past it.
//
// The run holds each of its files (console::FileTable::ClaimTemporary): a
// number whose file another live run holds, or that is not the run's to take
// (another user's file in a shared sticky folder), is passed over, so a second
// run in the folder goes on from the first free number, and only the run's own
// files are removed. A file is held while the run may read it: the user screen's for
// the whole run, a ShowScreen file until it is loaded, so a long run does not
// keep a descriptor open per screen. Where the current folder refuses them,
// the files lie in the run's private folder under the same names, and that
// folder goes at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/wad_format.h"
#include "console/console.h"

namespace archive {

struct TempFiles {
  std::int32_t counter = 0;
  std::int32_t deleted_through = 0;
};

// The copy piece for a free buffer space: 32000, or the space less 1000; below 2, none.
std::int32_t ChunkSize(std::int32_t free_space);

// Replaces the named file with `size` bytes of the archive from `position`,
// zero bytes standing for those past its end; does nothing when memory is short.
// The new file takes the name only when whole, and never through a link; a
// name whose folder lies outside the current folder is error 64. Whether the
// file was written.
bool ExtractEntry(console::Console& con, int archive_slot, std::int32_t position, std::int32_t size,
                  std::string_view output_name);

// "ntem" + n + ".$$W".
std::string TempFileName(std::int32_t n);

// Extracts the entry to the next temporary file no other run holds and returns its number.
std::int32_t ExtractToTempFile(console::Console& con, TempFiles& temps,
                               const DirectoryEntry& entry);

// Extracts the entry to a temporary file (ExtractToTempFile), loads that file
// as the screen's memory image, and returns its number.
std::int32_t ShowEntryAsScreen(console::Console& con, TempFiles& temps,
                               const DirectoryEntry& entry);

// Lets go of the lock on temporary file n, which the run will not read again
// (only the user screen's file is read again, on every pass). It stays until
// DeleteTempFiles, which leaves it only if another run has taken it over.
void ReleaseTempFile(console::Console& con, std::int32_t n);

// Removes the run's temporary files among 1..counter, and its private folder.
void DeleteTempFiles(console::Console& con, TempFiles& temps);

}  // namespace archive
