/*
 * Copies archive entries out to files, in chunks fitted to the free buffer space, and keeps track
 * of the numbered temporary files made for screens. ShowEntryAsScreen takes the next number,
 * extracts the entry under it and may load it; DeleteTempFiles later works through the numbers not
 * yet handled, up to the latest one.
 */
#include "archive/extract.h"

#include <algorithm>
#include <cstdint>

#include "archive/catalogue.h"
#include "console/runtime_error.h"

namespace archive {

namespace {
constexpr std::int32_t kFullChunk = 32000;
constexpr std::int32_t kReserve = 1000;
}  // namespace

std::int32_t ChunkSize(std::int32_t free_space) {
  // From 32000 up the chunk is full size; below that the reserve is held back, so 31999 gives
  // 30999.
  if (free_space >= kFullChunk) return kFullChunk;
  // In 64 bits, so the most negative space cannot overflow.
  return static_cast<std::int32_t>(
      std::max<std::int64_t>(INT32_MIN, std::int64_t{free_space} - kReserve));
}

void ExtractEntry(console::Console& con, int archive_slot, std::int32_t position, std::int32_t size,
                  std::string_view output_name) {
  const std::int32_t chunk = ChunkSize(con.FreeBufferSpace());
  // Free space under 1002 ends here, before the output file is touched and before the divisions by
  // chunk.
  if (chunk < 2) return;
  console::FileTable& files = con.files();
  const int out = files.NextFreeFileNumber();
  // Open-close-delete-reopen leaves a new, empty file whatever was there.
  files.OpenBinary(output_name, out);
  files.CloseFile(out);
  files.DeleteFile(output_name);
  files.OpenBinary(output_name, out);
  try {
    // With 70000 bytes and a chunk of 32000, q is 2 and r is 6000, written at positions 1, 32001
    // and 64001.
    const std::int32_t q = size / chunk;
    const std::int32_t r = size % chunk;
    // Division truncates toward zero: a size of -5 gives q 0 and r -5, which fails the Require
    // below, while -40000 with a chunk of 32000 gives q -1 and leaves the new file empty.
    if (q >= 0) {
      for (std::int32_t k = 1; k <= q; ++k) {
        std::string piece = files.ReadAt(
            archive_slot, static_cast<std::int64_t>(position) + std::int64_t{k - 1} * chunk, chunk);
        files.WriteAt(out, std::int64_t{k - 1} * chunk + 1, piece);
      }
      if (r != 0) {
        console::Require(r > 0);  // a buffer of negative length cannot be made
        std::string piece = files.ReadAt(
            archive_slot, static_cast<std::int64_t>(position) + std::int64_t{q} * chunk, r);
        files.WriteAt(out, std::int64_t{q} * chunk + 1, piece);
      } else if (q == 0 && position < 1) {
        throw console::RuntimeError(console::kBadRecordNumber);  // even a read of nothing
      }
    }
  } catch (...) {
    files.CloseFile(out);
    throw;
  }
  files.CloseFile(out);
}

std::string TempFileName(std::int32_t n) { return "ntem" + std::to_string(n) + ".$$W"; }

std::int32_t ShowEntryAsScreen(console::Console& con, TempFiles& temps, const DirectoryEntry& entry,
                               bool load) {
  // Raised before the extraction, so a file left by a failed one is still within the range
  // DeleteTempFiles covers.
  ++temps.counter;
  ExtractEntry(con, kArchiveFileNumber, entry.position, entry.size, TempFileName(temps.counter));
  if (load) con.LoadScreenImage(TempFileName(temps.counter));
  return temps.counter;
}

void DeleteTempFiles(console::Console& con, TempFiles& temps) {
  const std::int32_t bound = temps.counter;
  while (temps.deleted_through < bound) {
    // The number is passed before the deletion is tried, so after an error the next call goes on
    // with the following file.
    const std::string name = TempFileName(++temps.deleted_through);
    if (FileExists(con, name)) con.files().DeleteFile(name);
  }
}

}  // namespace archive
