#include "tools/make/sauce.h"

#include <cstdint>

namespace tools {

namespace {

// Offsets and sizes of the record's fields.
constexpr std::size_t kTitleAt = 7, kTitleSize = 35;
constexpr std::size_t kArtistAt = 42, kArtistSize = 20;
constexpr std::size_t kGroupAt = 62, kGroupSize = 20;
constexpr std::size_t kDataTypeAt = 94, kFileTypeAt = 95, kInfo1At = 96;
constexpr std::size_t kCommentsAt = 104, kFlagsAt = 105;
constexpr std::size_t kCommentLineSize = 64;
constexpr std::string_view kCommentId = "COMNT";

// Data types and the character file types whose first number is the width.
constexpr int kCharacter = 1, kBinaryText = 5, kXBin = 6;
constexpr int kAscii = 0, kAnsi = 1, kAnsiMation = 2, kPcBoard = 4, kAvatar = 5, kTundra = 8;
constexpr int kIceColoursFlag = 0x01;

std::string Field(std::string_view record, std::size_t at, std::size_t size) {
  std::string text(record.substr(at, size));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

int Byte(std::string_view record, std::size_t at) { return static_cast<std::uint8_t>(record[at]); }

}  // namespace

std::optional<SauceRecord> ReadSauce(std::string_view bytes) {
  if (bytes.size() < kSauceSize) return std::nullopt;
  std::string_view record = bytes.substr(bytes.size() - kSauceSize);
  if (record.substr(0, 7) != "SAUCE00") return std::nullopt;
  SauceRecord sauce;
  sauce.title = Field(record, kTitleAt, kTitleSize);
  sauce.artist = Field(record, kArtistAt, kArtistSize);
  sauce.group = Field(record, kGroupAt, kGroupSize);
  int data_type = Byte(record, kDataTypeAt), file_type = Byte(record, kFileTypeAt);
  int info1 = Byte(record, kInfo1At) | Byte(record, kInfo1At + 1) << 8;
  if (data_type == kCharacter) {
    for (int t : {kAscii, kAnsi, kAnsiMation, kPcBoard, kAvatar, kTundra})
      if (file_type == t) sauce.width = info1;
  } else if (data_type == kBinaryText) {
    sauce.width = file_type * 2;  // the file type holds half the width
  } else if (data_type == kXBin) {
    sauce.width = info1;
  }
  if (data_type == kCharacter || data_type == kBinaryText)
    sauce.ice_colours = (Byte(record, kFlagsAt) & kIceColoursFlag) != 0;
  sauce.art_size = bytes.size() - kSauceSize;
  std::size_t comments = static_cast<std::size_t>(Byte(record, kCommentsAt));
  std::size_t block = kCommentId.size() + comments * kCommentLineSize;
  if (comments > 0 && sauce.art_size >= block &&
      bytes.substr(sauce.art_size - block, kCommentId.size()) == kCommentId)
    sauce.art_size -= block;
  return sauce;
}

}  // namespace tools
