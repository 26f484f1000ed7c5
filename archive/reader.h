// Reading an archive's directory and key table from any byte source: the
// shell's open archive file at start-up, or a whole file in memory for the
// authoring tool. The reader prints nothing and decides nothing about what a
// caller shows; it tells a progress listener where it is and returns what it
// found, so both read the same records the same way.
//
// A source reads `count` bytes at a 1-based position, bytes past its end
// reading as zero. What a source throws (the shell's files raise error 63 for
// a position before 1) goes through the reader unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/wad_format.h"

namespace archive {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::string ReadAt(std::int64_t position, std::int64_t count) = 0;
};

// Bytes held in memory. A position before 1 throws std::out_of_range.
class BytesSource : public ByteSource {
 public:
  explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}
  std::string ReadAt(std::int64_t position, std::int64_t count) override;

 private:
  std::string_view bytes_;
};

// Told as the reader goes, so a caller can report progress; by default nothing.
class ReadProgress {
 public:
  virtual ~ReadProgress() = default;
  // The header passed its checks and lists `count` entries.
  virtual void EntriesListed(std::int32_t /*count*/) {}
  // Directory record `i` is about to be read.
  virtual void ReadingEntry(std::int32_t /*i*/) {}
  // Entry `i` is a key table, whose definitions are about to be read.
  virtual void ReadingKeys(std::int32_t /*i*/) {}
};

enum class ReadStatus {
  kRead,            // the directory and a key table read
  kNotAnArchive,    // the file does not begin with the magic
  kNoEntries,       // the header lists fewer than 1 entry
  kTooManyEntries,  // it lists more than 2000
  kTooManyKeys,     // a key table lists more than 99 (with KeyOverflow::kStop)
  kNoKeyTable,      // the whole directory read, and no key table in it
};

// A key table listing more than 99: stop reading there, as the shell does,
// or take its first 99 and read on, as a tool that shows the archive does.
enum class KeyOverflow { kStop, kReadFirst };

struct ReadResult {
  ReadStatus status = ReadStatus::kRead;
  std::int32_t listed_entries = 0;  // the count the header gives
  std::int16_t listed_keys = 0;     // the count the last key table read gives
};

// Directory record i (1-based).
DirectoryEntry ReadDirectoryEntry(ByteSource& source, std::int32_t i);

// Reads the header and the directory into `catalogue`, noting the key table
// and the user and exit screens (the last of each name stands), and each key
// table's definitions into `keys`.
ReadResult ReadCatalogue(ByteSource& source, Catalogue& catalogue, KeyTable& keys,
                         ReadProgress& progress, KeyOverflow overflow = KeyOverflow::kStop);

}  // namespace archive
