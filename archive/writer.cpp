/*
 * Collects entries and key definitions in memory and turns them into an archive's bytes only in
 * Build. Build takes the true lengths from DataSizes, stops if FirstEntryBeyondRange names an
 * entry, and then lays out header, directory and data by DataPositions. The key table's bytes are
 * made from keys_ at that moment, so keys may be added before or after their entry.
 * NextDataPosition gets its figure from running totals that AddEntry and AddKeyTable keep, so the
 * two ways of counting must agree.
 */
#include "archive/writer.h"

#include <cstring>

#include "model/memory_image.h"

namespace archive {

// The length byte takes one place of the width: "E5" in a width of 15 becomes the byte 2, the two
// characters and 12 blanks.
std::string CountedField(std::string_view value, int width) {
  if (static_cast<int>(value.size()) > width - 1)
    throw WriterError("text of " + std::to_string(value.size()) + " characters, field holds " +
                      std::to_string(width - 1));
  std::string field(1, static_cast<char>(value.size()));
  field += value;
  field.resize(width, ' ');
  return field;
}

std::string ScreenImage(std::string_view cells) { return console::WholeScreenImage(cells); }

std::string ScreenCells(std::string_view image) {
  if (!console::IsWholeScreenImage(image)) return "";
  return std::string(image.substr(console::kImageHeaderSize));
}

std::string TextEntry(const std::vector<std::string>& lines, std::string_view header) {
  std::string out(header.substr(0, kTextHeaderSize));
  out.resize(kTextHeaderSize, ' ');
  AppendInt32(out, static_cast<std::int32_t>(lines.size()));
  for (const std::string& line : lines) {
    // 255 is the most a length byte can tell; a longer line would be cut in the count and put
    // every later line out of step.
    if (line.size() > kMaxTextLineLength)
      throw WriterError("text line longer than " + std::to_string(kMaxTextLineLength) +
                        " characters");
    out.push_back(static_cast<char>(line.size()));
    out += line;
  }
  return out;
}

int WadWriter::AddEntry(std::string_view name, std::string data) {
  if (name.size() > kNameWidth)
    throw WriterError("entry name \"" + std::string(name) + "\" is longer than " +
                      std::to_string(kNameWidth));
  Entry e;
  e.name.fill(' ');
  std::memcpy(e.name.data(), name.data(), name.size());
  e.data = std::move(data);
  // The size is added before the move below empties e.
  entry_bytes_ += static_cast<std::int64_t>(e.data.size());
  entries_.push_back(std::move(e));
  return static_cast<int>(entries_.size());
}

// The entry's own data stays empty and adds nothing to entry_bytes_; the flag makes KeyTableData
// stand in for it, and key_tables_ lets NextDataPosition count it.
int WadWriter::AddKeyTable(std::string_view name) {
  int index = AddEntry(name, "");
  entries_.back().key_table = true;
  ++key_tables_;
  return index;
}

void WadWriter::AddKey(int key_code, int command, std::string_view argument1,
                       std::string_view argument2) {
  KeyDefinition k;
  k.key_code = static_cast<std::int16_t>(key_code);
  k.command = static_cast<std::int16_t>(command);
  // Both fields are made before keys_ changes, so an argument that is too long throws and adds no
  // key.
  std::string a1 = CountedField(argument1, kArgument1Width);
  std::string a2 = CountedField(argument2, kArgument2Width);
  std::memcpy(k.argument1.data(), a1.data(), kArgument1Width);
  std::memcpy(k.argument2.data(), a2.data(), kArgument2Width);
  keys_.push_back(k);
}

std::string WadWriter::KeyTableData() const {
  std::string out;
  // An override changes only the number in the header; the records of all keys still follow.
  AppendInt16(out, key_count.value_or(static_cast<std::int16_t>(keys_.size())));
  std::string reserved = key_table_reserved;
  // Cut or filled to 58 bytes, so that the header is a full 60-byte record and the definitions
  // start on a record boundary.
  reserved.resize(kKeyRecordSize - 2, '\0');
  out += reserved;
  for (const KeyDefinition& k : keys_) out += k.Serialize();
  return out;
}

// Must equal the length of KeyTableData without building it: 99 keys give 60 * 100 = 6000 bytes.
std::int64_t WadWriter::KeyTableSize() const {
  // A header record, then one record a definition.
  static_assert(2 + 2 + kArgument1Width + kArgument2Width == kKeyRecordSize);
  return kKeyRecordSize * (1 + static_cast<std::int64_t>(keys_.size()));
}

std::int64_t WadWriter::NextDataPosition() const {
  // The entry to come counts too, since its directory record moves all data 20 bytes on. An empty
  // writer gives 8 + 20 + 1 = 29.
  const auto count = static_cast<std::int64_t>(entries_.size()) + 1;
  return kHeaderSize + kDirectoryRecordSize * count + 1 + entry_bytes_ +
         key_tables_ * KeyTableSize();
}

// Sizes 10 and 5 give positions 49 and 59, as 8 + 2 * 20 + 1 = 49. The sums are in 64 bits, so
// FirstEntryBeyondRange can see a position past the 32-bit limit.
std::vector<std::int64_t> DataPositions(const std::vector<std::int64_t>& sizes) {
  std::vector<std::int64_t> positions;
  positions.reserve(sizes.size());
  std::int64_t next =
      kHeaderSize + kDirectoryRecordSize * static_cast<std::int64_t>(sizes.size()) + 1;
  for (std::int64_t size : sizes) {
    positions.push_back(next);
    next += size;
  }
  return positions;
}

int FirstEntryBeyondRange(const std::vector<std::int64_t>& sizes) {
  std::vector<std::int64_t> positions = DataPositions(sizes);
  for (std::size_t i = 0; i < sizes.size(); ++i)
    if (sizes[i] > kMaxEntrySize || positions[i] > kMaxPosition) return static_cast<int>(i) + 1;
  return 0;
}

std::vector<std::int64_t> WadWriter::DataSizes() const {
  std::vector<std::int64_t> sizes;
  for (const Entry& e : entries_)
    sizes.push_back(static_cast<std::int64_t>(e.key_table ? KeyTableData().size() : e.data.size()));
  return sizes;
}

std::string WadWriter::Build() const {
  const std::vector<std::int64_t> sizes = DataSizes();
  // Comes before the casts to 32 bits below, which would otherwise change a number too large for
  // its field. It judges the true sizes, even where an override is set.
  if (int beyond = FirstEntryBeyondRange(sizes))
    throw WriterError("entry " + std::to_string(beyond) +
                      " does not fit the directory's 32-bit size and position");
  const std::vector<std::int64_t> positions = DataPositions(sizes);
  std::string out = magic;
  out.resize(4, '\0');
  AppendInt32(out, entry_count.value_or(static_cast<std::int32_t>(entries_.size())));
  std::string data;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    DirectoryEntry d;
    d.name = e.name;
    d.reserved = e.reserved;
    // Overrides reach only the directory record; the data still lies where the true sizes put it.
    d.size = e.size.value_or(static_cast<std::int32_t>(sizes[i]));
    d.position = e.position.value_or(static_cast<std::int32_t>(positions[i]));
    out += d.Serialize();
    data += e.key_table ? KeyTableData() : e.data;
  }
  return out + data;
}

// Takes the place of AddEntry's length check: longer names are cut to eight bytes, shorter ones
// blank-filled. An index outside 1..count makes at() throw, 0 included.
void WadWriter::SetRawName(int index, std::string_view eight_bytes) {
  Entry& e = entries_.at(index - 1);
  e.name.fill(' ');
  std::memcpy(e.name.data(), eight_bytes.data(),
              std::min<std::size_t>(kNameWidth, eight_bytes.size()));
}

void WadWriter::SetPosition(int index, std::int32_t position) {
  entries_.at(index - 1).position = position;
}

void WadWriter::SetSize(int index, std::int32_t size) { entries_.at(index - 1).size = size; }

void WadWriter::SetReserved(int index, std::string_view four_bytes) {
  std::memcpy(entries_.at(index - 1).reserved.data(), four_bytes.data(),
              std::min<std::size_t>(4, four_bytes.size()));
}

}  // namespace archive
