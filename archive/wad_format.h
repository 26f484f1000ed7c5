// The archive's records as they lie in the file: a header ("UKOR" and the
// entry count), a directory of 20-byte entries at position 9 + 20 * (i - 1),
// and the key table entry "KEYDEF" of 60-byte records. Numbers are
// little-endian and signed; positions are 1-based.
//
// The entries' own forms: a text entry is a 17-byte header, a 32-bit line
// count and that many lines of a length byte and at most 255 characters; a
// screen entry is a memory image of the text screen (model/memory_image.h).
//
// The in-memory tables are numbered from 1, as the key table and directory
// are: slot 0 is unused, and slots above the count stay zero.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/runtime_error.h"

namespace archive {

inline constexpr char kMagic[] = "UKOR";
inline constexpr int kHeaderSize = 8;  // the magic and the entry count
inline constexpr int kMaxEntries = 2000;
inline constexpr int kMaxKeys = 99;
inline constexpr int kDirectoryRecordSize = 20;
inline constexpr int kNameWidth = 8;
inline constexpr int kReservedWidth = 4;
inline constexpr int kKeyRecordSize = 60;
inline constexpr int kArgument1Width = 15;
inline constexpr int kArgument2Width = 41;

// An entry's size and position are signed 32-bit fields: no entry holds more
// than this, and none starts later. The largest archive whose every byte the
// directory can reach ends with an entry that is both.
inline constexpr std::int64_t kMaxEntrySize = INT32_MAX;
inline constexpr std::int64_t kMaxPosition = INT32_MAX;
inline constexpr std::int64_t kMaxArchiveSize = kMaxPosition - 1 + kMaxEntrySize;

// Extraction copies an entry in pieces of at most this many bytes (fewer
// when memory is short). So a negative size above minus one piece stops the
// copy with error 5, and one at or below it copies nothing.
inline constexpr std::int32_t kFullCopyPiece = 32000;

// The entry names the shell looks for.
inline constexpr char kKeyTableName[] = "KEYDEF";
inline constexpr char kUserScreenName[] = "USERSCRN";
inline constexpr char kExitScreenName[] = "EXITSCRN";

inline constexpr int kTextHeaderSize = 17;
inline constexpr int kTextCountSize = 4;
inline constexpr std::int32_t kMaxTextLines = 16384;
inline constexpr int kMaxTextLineLength = 255;
// The line counts a text entry may give: the viewer stops with Errorlevel
// kBadTextLineCount (before the screen changes) on any other, and only an
// entry whose count is one of them is told a text entry.
inline constexpr bool IsTextLineCount(std::int32_t count) {
  return count >= 1 && count <= kMaxTextLines;
}
inline constexpr int kBadTextLineCount = console::kSubscriptOutOfRange;

// The key table header's 58 bytes after the key count, which the shell never
// reads, may hold the archive's title for what wadpack makes of it (a web
// page's title): the tag "TITL", a length byte n (1..kMaxTitleBytes) and n
// bytes of the title in code page 437, the rest zero. Any other content
// holds no title, so an archive made without one reads as before.
inline constexpr std::string_view kTitleTag = "TITL";
inline constexpr int kKeyTableReservedWidth = kKeyRecordSize - 2;
inline constexpr int kMaxTitleBytes = kKeyTableReservedWidth - 5;
// The 58 bytes holding `title` (at most kMaxTitleBytes, not empty).
std::string TitleField(std::string_view title);
// The title the key table header's bytes (the whole 60-byte record) hold, or "".
std::string TitleOfKeyTableHeader(std::string_view header);

std::int16_t ReadInt16(std::string_view bytes, std::size_t at);
std::int32_t ReadInt32(std::string_view bytes, std::size_t at);
void AppendInt16(std::string& out, std::int16_t value);
void AppendInt32(std::string& out, std::int32_t value);

// Removes leading and trailing blanks (code 32 only).
std::string TrimBlanks(std::string_view text);

// The 1-based position of directory record i, computed in 32 bits.
inline std::int32_t DirectoryPosition(std::int32_t i) {
  return kHeaderSize + 1 + kDirectoryRecordSize * (i - 1);
}

// Where the line count of the text entry at `position` lies (at 18 for position 0).
inline std::int64_t TextCountPosition(std::int32_t position) {
  return position == 0 ? kTextHeaderSize + 1 : std::int64_t{position} + kTextHeaderSize;
}
// Where its first line's length byte lies.
inline std::int64_t TextLinesPosition(std::int32_t position) {
  return std::int64_t{position} + kTextHeaderSize + kTextCountSize;
}

// Whether an entry's bytes are a screen image: a header for the text screen's
// segment with its length, whatever the offset, or exactly the size of one.
bool IsScreenImage(std::string_view data);
// Whether the bytes are a whole text entry: a count of 1..16384 whose lines
// end exactly at the last byte.
bool IsTextEntry(std::string_view data);
// The lines of a text entry, as many of its count as its bytes hold.
std::vector<std::string> TextEntryLines(std::string_view data);

struct DirectoryEntry {
  std::array<char, kNameWidth> name{};
  std::array<char, kReservedWidth> reserved{};
  std::int32_t size = 0;
  std::int32_t position = 0;

  static DirectoryEntry Parse(std::string_view record);  // 20 bytes
  std::string Serialize() const;
  // The name with its blank filler removed; other bytes (NUL) stay.
  std::string TrimmedName() const { return TrimBlanks(std::string_view(name.data(), kNameWidth)); }
};

struct KeyDefinition {
  std::int16_t key_code = 0;
  std::int16_t command = 0;
  std::array<char, kArgument1Width> argument1{};
  std::array<char, kArgument2Width> argument2{};

  static KeyDefinition Parse(std::string_view record);  // 60 bytes
  std::string Serialize() const;
  // The fields exactly as stored, length byte and filler included.
  std::string Argument1Text() const { return std::string(argument1.data(), argument1.size()); }
  std::string Argument2Text() const { return std::string(argument2.data(), argument2.size()); }
};

struct Catalogue {
  std::int32_t entry_count = 0;
  std::vector<DirectoryEntry> slots = std::vector<DirectoryEntry>(kMaxEntries + 1);
  std::int16_t keydef_index = 0;
  std::int16_t userscrn_index = 0;
  std::int16_t exitscrn_index = 0;
};

struct KeyTable {
  std::int16_t key_count = 0;
  std::array<KeyDefinition, kMaxKeys + 1> slots{};
};

}  // namespace archive
