#include "catalogue/extract.h"

#include <algorithm>
#include <cstdint>

#include "archive/wad_format.h"
#include "catalogue/catalogue.h"
#include "model/runtime_error.h"

namespace archive {

namespace {
constexpr std::int32_t kFullChunk = kFullCopyPiece;
constexpr std::int32_t kReserve = 1000;
}  // namespace

std::int32_t ChunkSize(std::int32_t free_space) {
  if (free_space >= kFullChunk) return kFullChunk;
  // In 64 bits, so the most negative space cannot overflow.
  return static_cast<std::int32_t>(
      std::max<std::int64_t>(INT32_MIN, std::int64_t{free_space} - kReserve));
}

bool ExtractEntry(console::Console& con, int archive_slot, std::int32_t position, std::int32_t size,
                  std::string_view output_name) {
  const std::int32_t chunk = ChunkSize(con.FreeBufferSpace());
  if (chunk < 2) return false;
  console::FileTable& files = con.files();
  const int out = files.NextFreeFileNumber();
  // The copy goes to a new file beside the target that takes its place only
  // when whole: a failure keeps whatever stood there and leaves no part behind.
  console::FileReplacement replacement(files, output_name, out, console::Folder::kInsideCurrent);
  if (size / chunk >= 0) {        // a size of -chunk or less copies nothing
    console::Require(size >= 0);  // a remainder buffer of negative length cannot be made
    files.CopyAt(archive_slot, position, out, 1, size, chunk);
  }
  replacement.Commit();
  return true;
}

std::string TempFileName(std::int32_t n) { return "ntem" + std::to_string(n) + ".$$W"; }

std::int32_t ExtractToTempFile(console::Console& con, TempFiles& temps,
                               const DirectoryEntry& entry) {
  console::FileTable& files = con.files();
  // The next number whose file no other live run holds.
  do {
    ++temps.counter;
  } while (!files.ClaimTemporary(TempFileName(temps.counter)));
  const std::string name = TempFileName(temps.counter);
  bool written = false;
  try {
    written = ExtractEntry(con, kArchiveFileNumber, entry.position, entry.size, name);
  } catch (const console::RuntimeError&) {
    try {
      files.DeleteTemporary(name);  // the claimed file may not stay behind
    } catch (const console::RuntimeError&) {
      // The extraction's error is the one to report.
    }
    throw;
  }
  // Short of memory nothing was extracted, so no file may stand there to load.
  if (!written) files.DeleteTemporary(name);
  return temps.counter;
}

std::int32_t ShowEntryAsScreen(console::Console& con, TempFiles& temps,
                               const DirectoryEntry& entry) {
  const std::int32_t n = ExtractToTempFile(con, temps, entry);
  con.LoadScreenImage(TempFileName(n));
  return n;
}

void ReleaseTempFile(console::Console& con, std::int32_t n) {
  con.files().ReleaseTemporary(TempFileName(n));
}

void DeleteTempFiles(console::Console& con, TempFiles& temps) {
  console::FileTable& files = con.files();
  const std::int32_t bound = temps.counter;
  while (temps.deleted_through < bound) {
    // Numbers the run skipped are other runs' files, and stay.
    files.DeleteTemporary(TempFileName(++temps.deleted_through));
  }
  files.RemovePrivateFolder();
}

}  // namespace archive
