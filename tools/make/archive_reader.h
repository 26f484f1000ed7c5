// An archive read whole into memory for the authoring tool, through the
// shell's own directory and key table reader (archive/reader.h): its
// directory, each entry's bytes as extraction would copy them (bytes beyond
// the end of the file read as zero), the kind of each entry as far as its
// bytes tell, and the key table the shell would load (that of the last
// "KEYDEF" entry, its first 99 definitions when it lists more).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/wad_format.h"

namespace tools {

enum class EntryKind { kKeyTable, kScreenImage, kTextEntry, kOther };

struct ArchiveEntry {
  int slot = 0;
  archive::DirectoryEntry directory;
  std::string data;           // Size bytes from Position; empty when unreadable
  bool readable = true;       // false for a negative Size or a Position below 1
  std::int64_t past_end = 0;  // how many of the bytes lie beyond the end of the file
  EntryKind kind = EntryKind::kOther;
};

struct ArchiveContents {
  std::vector<ArchiveEntry> entries;
  int key_table_slot = 0;                    // the last "KEYDEF" entry, 0 when there is none
  int listed_keys = 0;                       // the key count its header gives
  std::vector<archive::KeyDefinition> keys;  // the definitions read, at most 99
};

// Reads a regular file whole, but no more than `limit` bytes. ToolError
// naming it when it cannot be read, when it is no regular file (a FIFO or a
// device could block or never end: it is not read) and when it holds more
// ("is N bytes; WHO_HOLDS at most LIMIT").
std::string ReadWholeFile(const std::filesystem::path& path,
                          std::int64_t limit = archive::kMaxArchiveSize,
                          std::string_view who_holds = "an archive holds");

// Parses an archive; ToolError naming `file` when it is no archive the shell could open.
ArchiveContents ReadArchive(std::string_view bytes, const std::string& file);

// The title the archive holds for its pages (UTF-8), or nothing.
std::optional<std::string> StoredTitle(const ArchiveContents& contents);

// The kind an entry's bytes show, by archive::IsScreenImage and
// archive::IsTextEntry, else other data. The key table goes by name.
EntryKind KindOfData(std::string_view data);
// "key table", "screen image", "text entry" or "other data".
std::string KindName(EntryKind kind);

// The cells a screen entry shows, as the shell loads it over a blank
// screen; ToolError when the entry is no screen image.
std::string ScreenEntryCells(const ArchiveEntry& entry, const std::string& file);

}  // namespace tools
