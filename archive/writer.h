// Building archives in memory: entries in directory order, a key table, and
// the screen-image and text-entry forms. Tests use it for fixtures (including
// deliberately broken archives, through the overrides) and the authoring tool
// for real archives.
//
// Layout of the result: header, directory, then each entry's data in order,
// the key table entry holding its header record and definitions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "archive/wad_format.h"

namespace archive {

// Raised for an entry name or argument that does not fit its field.
class WriterError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A counted field: the length byte, the value, blank filler up to `width`.
std::string CountedField(std::string_view value, int width);

// A memory image of the whole text screen from its cell bytes.
std::string ScreenImage(std::string_view cells);
// The cell bytes of a whole-screen image, or "" when it is no such image.
std::string ScreenCells(std::string_view image);

// A text entry: its header (blank-filled or cut to size), the line count and counted lines.
std::string TextEntry(const std::vector<std::string>& lines,
                      std::string_view header = std::string_view());

// The 1-based position of each entry's data, for entries of these sizes in
// directory order: after the header and the directory, one after another.
std::vector<std::int64_t> DataPositions(const std::vector<std::int64_t>& sizes);
// The 1-based index of the first of these entries whose size or position
// does not fit the directory's fields, or 0 when all fit.
int FirstEntryBeyondRange(const std::vector<std::int64_t>& sizes);

class WadWriter {
 public:
  // Adds an entry (name up to 8 characters, blank-filled); returns its 1-based index.
  int AddEntry(std::string_view name, std::string data);
  // Adds the key table entry at this point of the directory; returns its index.
  int AddKeyTable(std::string_view name = kKeyTableName);
  // Adds a key definition with counted arguments (at most 14 and 40 characters).
  void AddKey(int key_code, int command, std::string_view argument1 = "",
              std::string_view argument2 = "");
  // Adds a key definition exactly as given, fields and all.
  void AddRawKey(const KeyDefinition& definition) { keys_.push_back(definition); }

  // The archive's bytes. WriterError when an entry's size or position does
  // not fit the directory (FirstEntryBeyondRange of DataSizes is not 0).
  std::string Build() const;
  // The size of each entry's data in directory order, the key table's as it is now.
  std::vector<std::int64_t> DataSizes() const;
  // The position an entry added now would get (DataPositions of DataSizes
  // and one more), kept as entries come rather than summed each time.
  std::int64_t NextDataPosition() const;

  // Overrides for broken archives.
  std::string magic = kMagic;
  std::optional<std::int32_t> entry_count;  // listed count instead of the real one
  std::optional<std::int16_t> key_count;    // key table header count instead of the real one
  void SetRawName(int index, std::string_view eight_bytes);
  void SetPosition(int index, std::int32_t position);
  void SetSize(int index, std::int32_t size);
  void SetReserved(int index, std::string_view four_bytes);
  std::string key_table_reserved = std::string(kKeyRecordSize - 2, '\0');

 private:
  struct Entry {
    std::array<char, kNameWidth> name{};
    std::array<char, kReservedWidth> reserved{};
    std::string data;
    bool key_table = false;
    std::optional<std::int32_t> position, size;
  };
  std::string KeyTableData() const;
  std::int64_t KeyTableSize() const;
  std::vector<Entry> entries_;
  std::int64_t entry_bytes_ = 0;  // the data of the entries other than the key table
  int key_tables_ = 0;
  std::vector<KeyDefinition> keys_;
};

}  // namespace archive
