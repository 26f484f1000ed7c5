/*
 * Turns the bytes of a WAD archive into a list of entries and a key table, and guesses from its
 * contents what an entry holds. ReadArchive takes the directory, the entry data and the key
 * records through BytesAt, so a file that ends early reads as zeros. A bad header or a key table
 * placed before the file raises ToolError, while a damaged directory entry is only marked
 * unreadable and stays listed. ScreenEntryCells and TextEntryLines then work on entries whose kind
 * is already known.
 */
#include "tools/archive_reader.h"

#include <fstream>
#include <sstream>

#include "console/runtime_error.h"
#include "console/screen.h"
#include "tools/names.h"

namespace tools {

namespace {

// The line count follows these bytes as four more, so the first line starts at offset 21.
constexpr int kTextHeaderSize = 17;
// A larger count is taken as a sign that the data is not text.
constexpr int kMaxTextLines = 16384;
// Bytes beyond the end of the file read as zero, but an entry that claims
// far more than the file holds is a damaged directory, not data to invent.
constexpr std::int64_t kMaxPastEnd = 1 << 20;

// `n` bytes at the 1-based position, zero beyond the end of `bytes`.
std::string BytesAt(std::string_view bytes, std::int64_t position, std::int64_t n) {
  // n must not be negative, and position must be at least 1 unless n is 0. From a 10-byte file,
  // position 9 and n 4 give the last two bytes and two zeros.
  std::string out(static_cast<std::size_t>(n), '\0');
  std::int64_t start = position - 1;
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t at = start + i;
    if (at >= static_cast<std::int64_t>(bytes.size())) break;
    out[static_cast<std::size_t>(i)] = bytes[static_cast<std::size_t>(at)];
  }
  return out;
}

}  // namespace

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) throw ToolError(path.string(), 0, "no such file");
  // Checked before opening, because on some systems a folder can be opened like a file.
  if (std::filesystem::is_directory(path, ec))
    throw ToolError(path.string(), 0, "is a folder, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError(path.string(), 0, "cannot be read");
  std::ostringstream text;
  // An empty file sets the fail bit of text, not of in, so it comes back as an empty string.
  text << in.rdbuf();
  if (in.bad()) throw ToolError(path.string(), 0, "cannot be read");
  return text.str();
}

EntryKind KindOfData(std::string_view data) {
  // A 7-byte header and 4000 bytes of cells make 4007. Otherwise the header decides: the segment
  // at offset 1 and the length at offset 5. ReadInt16 is signed, so 0xB800 has to be compared as
  // -18432.
  if (data.size() == 4007 ||
      (data.size() >= 7 && archive::ReadInt16(data, 1) == static_cast<std::int16_t>(0xB800) &&
       archive::ReadInt16(data, 5) == 4000))
    return EntryKind::kScreenImage;
  if (data.size() >= kTextHeaderSize + 4) {
    std::int32_t count = archive::ReadInt32(data, kTextHeaderSize);
    if (count >= 1 && count <= kMaxTextLines) {
      // All lines must be there and end exactly at the last byte.
      std::size_t walked = kTextHeaderSize + 4;
      std::int32_t lines = 0;
      while (lines < count && walked < data.size()) {
        // A line is a length byte and that many characters. Two lines, "ab" and an empty one, end
        // at 21 + 3 + 1 = 25. A last line that claims too much carries walked past the end, and
        // the test below fails.
        walked += 1 + static_cast<unsigned char>(data[walked]);
        ++lines;
      }
      if (lines == count && walked == data.size()) return EntryKind::kTextEntry;
    }
  }
  return EntryKind::kOther;
}

std::string KindName(EntryKind kind) {
  switch (kind) {
    case EntryKind::kKeyTable:
      return "key table";
    case EntryKind::kScreenImage:
      return "screen image";
    case EntryKind::kTextEntry:
      return "text entry";
    case EntryKind::kOther:
      break;
  }
  return "other data";
}

// Expects data that KindOfData called a text entry, since the count is read without a look at the
// size.
std::vector<std::string> TextEntryLines(std::string_view data) {
  std::vector<std::string> lines;
  std::int32_t count = archive::ReadInt32(data, kTextHeaderSize);
  std::size_t at = kTextHeaderSize + 4;
  for (std::int32_t k = 0; k < count && at < data.size(); ++k) {
    std::size_t length = static_cast<unsigned char>(data[at]);
    lines.emplace_back(data.substr(at + 1, length));
    at += 1 + length;
  }
  return lines;
}

ArchiveContents ReadArchive(std::string_view bytes, const std::string& file) {
  if (bytes.size() < 8 || bytes.substr(0, 4) != archive::kMagic)
    throw ToolError(file, 0, "is not a WAD archive (it does not begin with \"UKOR\")");
  std::int32_t count = archive::ReadInt32(bytes, 4);
  if (count < 1 || count > archive::kMaxEntries)
    throw ToolError(file, 0,
                    "lists " + std::to_string(count) + " entries; the shell takes 1 to 2000");
  ArchiveContents contents;
  for (std::int32_t i = 1; i <= count; ++i) {
    ArchiveEntry e;
    e.slot = i;
    e.directory = archive::DirectoryEntry::Parse(
        BytesAt(bytes, archive::DirectoryPosition(i), archive::kDirectoryRecordSize));
    std::int64_t size = e.directory.size, position = e.directory.position;
    // An empty entry may have any position, as nothing is read from it.
    e.readable = size >= 0 && (position >= 1 || size == 0);
    if (e.readable) {
      std::int64_t end = (position >= 1 ? position - 1 : 0) + size;
      // In a 100-byte file, position 91 and size 30 end at 120, so 20 bytes are missing.
      e.past_end = std::max<std::int64_t>(0, end - static_cast<std::int64_t>(bytes.size()));
      // An entry that starts beyond the end can lack no more than its own size.
      e.past_end = std::min(e.past_end, size);
      if (e.past_end > kMaxPastEnd)
        e.readable = false;
      else
        e.data = BytesAt(bytes, position, size);
    }
    e.kind = KindOfData(e.data);
    // The name overrules the guess from the data. If several entries have it, the last one is
    // used.
    if (e.directory.TrimmedName() == "KEYDEF") {
      e.kind = EntryKind::kKeyTable;
      contents.key_table_slot = i;
    }
    // Unreadable entries are added too, so that slot n stays at index n - 1.
    contents.entries.push_back(std::move(e));
  }
  if (contents.key_table_slot != 0) {
    const ArchiveEntry& table = contents.entries[contents.key_table_slot - 1];
    std::int64_t position = table.directory.position;
    // An empty entry at position 0 passed the test above, but the key table is read from its
    // position whatever its size.
    if (position < 1)
      throw ToolError(file, 0,
                      "the key table entry (slot " + std::to_string(table.slot) +
                          ") has position " + std::to_string(position) +
                          ", before the start of the file");
    contents.listed_keys = archive::ReadInt16(BytesAt(bytes, position, 2), 0);
    // listed_keys keeps the count as the file has it; a negative one makes the loop below read
    // nothing.
    int k = std::min(contents.listed_keys, archive::kMaxKeys);
    // The count takes up the room of record 0, so key j lies j records after the table's start.
    for (int j = 1; j <= k; ++j)
      contents.keys.push_back(archive::KeyDefinition::Parse(
          BytesAt(bytes, position + archive::kKeyRecordSize * j, archive::kKeyRecordSize)));
  }
  return contents;
}

// Returns character and attribute bytes in turn, row by row from the top left, without the image's
// header.
std::string ScreenEntryCells(const ArchiveEntry& entry, const std::string& file) {
  std::string name = entry.directory.TrimmedName();
  if (entry.kind != EntryKind::kScreenImage)
    throw ToolError(
        file, 0, "entry " + std::to_string(entry.slot) + " (" + name + ") is not a screen image");
  console::Screen screen;
  try {
    screen.LoadMemoryImage(entry.data);
  } catch (const console::RuntimeError&) {
    throw ToolError(
        file, 0,
        "entry " + std::to_string(entry.slot) + " (" + name + ") is too short for a screen image");
  }
  std::string cells;
  for (int row = 1; row <= console::kRows; ++row)
    for (int column = 1; column <= console::kColumns; ++column) {
      cells += static_cast<char>(screen.At(row, column).ch);
      cells += static_cast<char>(screen.At(row, column).attr);
    }
  return cells;
}

}  // namespace tools
