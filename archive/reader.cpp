/*
 * Parses an archive in one pass over its directory, turning aside to read the key definitions
 * whenever a key table's entry comes up. All bytes come through ReadAt, and a bad header or key
 * table is returned as a ReadStatus. The catalogue and keys are filled along the way, so an early
 * stop can leave them partly filled.
 */
#include "archive/reader.h"

#include <algorithm>
#include <stdexcept>

namespace archive {

std::string BytesSource::ReadAt(std::int64_t position, std::int64_t count) {
  if (position < 1) throw std::out_of_range("position before the start of the bytes");
  // Starts as zeros and takes whatever overlaps: with 10 bytes held, 4 bytes from position 9 are
  // the last two and two zeros.
  std::string out(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), '\0');
  const auto size = static_cast<std::int64_t>(bytes_.size());
  const std::int64_t start = position - 1;
  // string_view::copy throws for a start beyond the end, so a read wholly past it skips the copy.
  if (start < size)
    bytes_.copy(out.data(), static_cast<std::size_t>(std::min(count, size - start)),
                static_cast<std::size_t>(start));
  return out;
}

DirectoryEntry ReadDirectoryEntry(ByteSource& source, std::int32_t i) {
  return DirectoryEntry::Parse(source.ReadAt(DirectoryPosition(i), kDirectoryRecordSize));
}

ReadResult ReadCatalogue(ByteSource& source, Catalogue& catalogue, KeyTable& keys,
                         ReadProgress& progress, KeyOverflow overflow) {
  ReadResult result;
  if (source.ReadAt(1, 4) != kMagic) {
    result.status = ReadStatus::kNotAnArchive;
    return result;
  }
  const std::int32_t count = ReadInt32(source.ReadAt(5, 4), 0);
  // Stored before the range check, so the caller can report a refused count.
  result.listed_entries = count;
  if (count < 1 || count > kMaxEntries) {
    result.status = count < 1 ? ReadStatus::kNoEntries : ReadStatus::kTooManyEntries;
    return result;
  }
  catalogue.entry_count = count;
  progress.EntriesListed(count);

  for (std::int32_t i = 1; i <= count; ++i) {
    progress.ReadingEntry(i);
    DirectoryEntry& entry = catalogue.slots[i];
    entry = ReadDirectoryEntry(source, i);
    const std::string name = entry.TrimmedName();
    if (name == kKeyTableName) {
      progress.ReadingKeys(i);
      catalogue.keydef_index = static_cast<std::int16_t>(i);
      const std::int16_t listed = ReadInt16(source.ReadAt(entry.position, kKeyRecordSize), 0);
      result.listed_keys = listed;
      if (listed > kMaxKeys && overflow == KeyOverflow::kStop) {
        result.status = ReadStatus::kTooManyKeys;
        return result;
      }
      // Clamps only under kReadFirst: 120 listed loads 99, while listed_keys still says 120. A
      // negative count stays negative and loads nothing.
      const std::int16_t k = std::min<std::int16_t>(listed, kMaxKeys);
      for (int j = 1; j <= k; ++j)
        keys.slots[j] = KeyDefinition::Parse(source.ReadAt(
            std::int64_t{entry.position} + std::int64_t{kKeyRecordSize} * j, kKeyRecordSize));
      keys.key_count = k;
    } else if (name == kUserScreenName) {
      catalogue.userscrn_index = static_cast<std::int16_t>(i);
    } else if (name == kExitScreenName) {
      catalogue.exitscrn_index = static_cast<std::int16_t>(i);
    }
  }
  // Relies on the caller passing a catalogue whose keydef_index is still 0.
  if (catalogue.keydef_index == 0) result.status = ReadStatus::kNoKeyTable;
  return result;
}

}  // namespace archive
