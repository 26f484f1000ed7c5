/*
 * Converts between the archive's bytes and the program's values: integers stored low byte first,
 * fixed-width directory and key records, the title field and the counted lines of a text entry.
 * Each Parse has a Serialize that writes the same fields in the same order. The integer readers
 * and Parse methods expect a long enough record, while the functions that judge or list an entry's
 * data check its size first.
 */
#include "archive/wad_format.h"

#include <cstring>

#include "model/memory_image.h"

namespace archive {

std::int16_t ReadInt16(std::string_view bytes, std::size_t at) {
  // Goes through uint8_t because a plain char may be signed and would spread its sign over the
  // high byte. The bytes FE FF give -2.
  auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
  return static_cast<std::int16_t>(b(0) | (b(1) << 8));
}

std::int32_t ReadInt32(std::string_view bytes, std::size_t at) {
  auto b = [&](std::size_t i) {
    // Made unsigned before shifting, so the top byte does not shift into the sign bit of an int.
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i]));
  };
  return static_cast<std::int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
}

void AppendInt16(std::string& out, std::int16_t value) {
  auto v = static_cast<std::uint16_t>(value);
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void AppendInt32(std::string& out, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string TitleField(std::string_view title) {
  std::string field(kTitleTag);
  // The length has one byte, and TitleOfKeyTableHeader accepts 1 to kMaxTitleBytes, so a title
  // must keep to that range to be read back.
  field += static_cast<char>(title.size());
  field += title;
  field.resize(kKeyTableReservedWidth, '\0');
  return field;
}

std::string TitleOfKeyTableHeader(std::string_view header) {
  // The length byte follows the two-byte key count and the tag.
  const std::size_t at = 2 + kTitleTag.size();
  if (header.size() < kKeyRecordSize || header.substr(2, kTitleTag.size()) != kTitleTag) return "";
  const std::size_t n = static_cast<unsigned char>(header[at]);
  if (n < 1 || n > kMaxTitleBytes) return "";
  return std::string(header.substr(at + 1, n));
}

std::string TrimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

bool IsScreenImage(std::string_view data) {
  // Data of exactly the full size passes on size alone; any other must carry the expected segment
  // and length words in its header.
  if (data.size() == console::kScreenImageSize) return true;
  return data.size() >= console::kImageHeaderSize &&
         console::ImageWord(data, console::kImageSegmentAt) == console::kScreenSegment &&
         console::ImageWord(data, console::kImageLengthAt) == console::kScreenBytes;
}

bool IsTextEntry(std::string_view data) {
  constexpr std::size_t kLinesAt = kTextHeaderSize + kTextCountSize;
  if (data.size() < kLinesAt) return false;
  std::int32_t count = ReadInt32(data, kTextHeaderSize);
  if (!IsTextLineCount(count)) return false;
  std::size_t walked = kLinesAt;
  std::int32_t lines = 0;
  while (lines < count && walked < data.size()) {
    walked += 1 + static_cast<unsigned char>(data[walked]);
    ++lines;
  }
  // Both must match: lines of 3 and 2 characters take 7 bytes with their length bytes. A byte
  // missing carries walked past the end, and a byte extra stops it short.
  return lines == count && walked == data.size();
}

std::vector<std::string> TextEntryLines(std::string_view data) {
  std::vector<std::string> lines;
  if (data.size() < kTextHeaderSize + kTextCountSize) return lines;
  std::int32_t count = ReadInt32(data, kTextHeaderSize);
  std::size_t at = kTextHeaderSize + kTextCountSize;
  // More lenient than IsTextEntry: it stops at the count or the end of the data, whichever comes
  // first, and substr shortens a last line that is cut off.
  for (std::int32_t k = 0; k < count && at < data.size(); ++k) {
    std::size_t length = static_cast<unsigned char>(data[at]);
    lines.emplace_back(data.substr(at + 1, length));
    at += 1 + length;
  }
  return lines;
}

DirectoryEntry DirectoryEntry::Parse(std::string_view record) {
  DirectoryEntry e;
  // The copies check no length, so the record must hold at least kNameWidth + 12 bytes.
  std::memcpy(e.name.data(), record.data(), kNameWidth);
  std::memcpy(e.reserved.data(), record.data() + kNameWidth, e.reserved.size());
  e.size = ReadInt32(record, kNameWidth + 4);
  e.position = ReadInt32(record, kNameWidth + 8);
  return e;
}

std::string DirectoryEntry::Serialize() const {
  std::string out(name.data(), name.size());
  out.append(reserved.data(), 4);
  AppendInt32(out, size);
  AppendInt32(out, position);
  return out;
}

KeyDefinition KeyDefinition::Parse(std::string_view record) {
  KeyDefinition k;
  k.key_code = ReadInt16(record, 0);
  k.command = ReadInt16(record, 2);
  // Both arguments are copied whole, length byte and filler included, so Serialize can write them
  // back unchanged; CountedValue extracts the value.
  std::memcpy(k.argument1.data(), record.data() + 4, kArgument1Width);
  std::memcpy(k.argument2.data(), record.data() + 4 + kArgument1Width, kArgument2Width);
  return k;
}

std::string KeyDefinition::Serialize() const {
  std::string out;
  AppendInt16(out, key_code);
  AppendInt16(out, command);
  out.append(argument1.data(), argument1.size());
  out.append(argument2.data(), argument2.size());
  return out;
}

}  // namespace archive
