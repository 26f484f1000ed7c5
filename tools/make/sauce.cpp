/*
 * Reads a SAUCE record from the tail of a file, writes one back as bytes and describes one in
 * words. ReadSauce works from the end: the last 128 bytes first, then the comment block found by
 * counting back from them, which fixes where the art stops. It also derives width, height and the
 * iCE setting from the raw numbers; DescribeSauce relies on these, while SauceBytes writes the raw
 * ones. Reading and writing share the field sizes, so a changed size alters both.
 */
#include "tools/make/sauce.h"

#include <algorithm>

#include "tools/make/names.h"

namespace tools {

namespace {

// Offsets and sizes of the record's fields.
constexpr std::size_t kTitleAt = 7, kTitleSize = 35;
constexpr std::size_t kArtistAt = 42, kArtistSize = 20;
constexpr std::size_t kGroupAt = 62, kGroupSize = 20;
constexpr std::size_t kDateAt = 82, kDateSize = 8;
constexpr std::size_t kFileSizeAt = 90;
constexpr std::size_t kDataTypeAt = 94, kFileTypeAt = 95, kInfo1At = 96;
constexpr std::size_t kCommentsAt = 104, kFlagsAt = 105;
// Each field starts where the one before ends, and this last one closes the record: 106 + 22 =
// 128, which is kSauceSize.
constexpr std::size_t kFontAt = 106, kFontSize = 22;
constexpr std::string_view kRecordId = "SAUCE00";
constexpr std::string_view kCommentId = "COMNT";

// Data types and the character file types whose first number is the width.
constexpr int kXBin = 6;
constexpr int kAnsiMation = 2, kPcBoard = 4, kAvatar = 5, kTundra = 8;

// Blanks and NULs are trimmed from the end in whatever mix they come; those inside the text stay.
std::string Field(std::string_view record, std::size_t at, std::size_t size) {
  std::string text(record.substr(at, size));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

int Byte(std::string_view record, std::size_t at) { return static_cast<std::uint8_t>(record[at]); }
// Low byte first: 0x50 then 0x00 reads as 80. Byte's unsigned cast keeps values from 128 up from
// turning negative.
int Word(std::string_view record, std::size_t at) {
  return Byte(record, at) | Byte(record, at + 1) << 8;
}

// The field comes out at exactly `size` bytes, cut or filled, since a reader finds the next one by
// its offset.
void Put(std::string& out, std::string_view text, std::size_t size, char filler) {
  std::string field(text.substr(0, size));
  field.resize(size, filler);
  out += field;
}
void PutWord(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8 & 0xFF);
}

// For the character types not named here the first number is not taken as a width, so ReadSauce
// leaves width and height 0.
bool CharacterWidthType(int file_type) {
  return file_type == kSauceAsciiFile || file_type == kSauceAnsiFile || file_type == kAnsiMation ||
         file_type == kPcBoard || file_type == kAvatar || file_type == kTundra;
}

// The table is indexed by file type, so its order must follow the numbers, and the bound of 9 its
// length.
std::string TypeName(const SauceRecord& r) {
  static constexpr std::string_view kCharacterTypes[] = {"ASCII",      "ANSI",    "ANSiMation",
                                                         "RIP script", "PCBoard", "Avatar",
                                                         "HTML",       "source",  "TundraDraw"};
  if (r.data_type == kSauceCharacter && r.file_type >= 0 && r.file_type < 9)
    return std::string(kCharacterTypes[r.file_type]);
  if (r.data_type == kSauceBinaryText) return "binary text";
  if (r.data_type == kXBin) return "XBin";
  if (r.data_type == 0 && r.file_type == 0) return "";
  return "data type " + std::to_string(r.data_type) + ", file type " + std::to_string(r.file_type);
}

}  // namespace

int SauceRecord::letter_spacing() const {
  switch (flags & kSauceSpacingMask) {
    case kSauceSpacing8:
      return 8;
    case kSauceSpacing9:
      return 9;
    default:
      return 0;
  }
}
bool SauceRecord::legacy_aspect() const { return (flags & kSauceAspectMask) == kSauceAspectLegacy; }
bool SauceRecord::square_aspect() const { return (flags & kSauceAspectMask) == kSauceAspectSquare; }

std::optional<SauceRecord> ReadSauce(std::string_view bytes) {
  if (bytes.size() < kSauceSize) return std::nullopt;
  std::string_view record = bytes.substr(bytes.size() - kSauceSize);
  if (record.substr(0, kRecordId.size()) != kRecordId) return std::nullopt;
  SauceRecord sauce;
  sauce.title = Field(record, kTitleAt, kTitleSize);
  sauce.artist = Field(record, kArtistAt, kArtistSize);
  sauce.group = Field(record, kGroupAt, kGroupSize);
  sauce.date = Field(record, kDateAt, kDateSize);
  // Two 16-bit halves, low one first, widened to unsigned so that a high half of 0x8000 or more
  // does not shift into a sign bit.
  sauce.file_size = static_cast<std::uint32_t>(Word(record, kFileSizeAt)) |
                    static_cast<std::uint32_t>(Word(record, kFileSizeAt + 2)) << 16;
  sauce.data_type = Byte(record, kDataTypeAt);
  sauce.file_type = Byte(record, kFileTypeAt);
  for (std::size_t i = 0; i < sauce.info.size(); ++i)
    sauce.info[i] = Word(record, kInfo1At + 2 * i);
  sauce.flags = Byte(record, kFlagsAt);
  sauce.font = Field(record, kFontAt, kFontSize);
  // The name ends at its first NUL, and its blanks before that go too.
  if (std::size_t nul = sauce.font.find('\0'); nul != std::string::npos) sauce.font.resize(nul);
  while (!sauce.font.empty() && sauce.font.back() == ' ') sauce.font.pop_back();
  if (sauce.data_type == kSauceCharacter) {
    if (CharacterWidthType(sauce.file_type)) {
      sauce.width = sauce.info[0];
      sauce.height = sauce.info[1];
    }
  } else if (sauce.data_type == kSauceBinaryText) {
    // A file type of 40 gives 80 columns; the rows are not taken from anywhere, so height stays 0.
    sauce.width = sauce.file_type * 2;  // the file type holds half the width
  } else if (sauce.data_type == kXBin) {
    sauce.width = sauce.info[0];
    sauce.height = sauce.info[1];
  }
  if (sauce.data_type == kSauceCharacter || sauce.data_type == kSauceBinaryText)
    sauce.ice_colours = (sauce.flags & kSauceIceFlag) != 0;
  // The end-of-file mark, where there is one, still counts as art here; callers deal with it.
  sauce.art_size = bytes.size() - kSauceSize;
  std::size_t comments = static_cast<std::size_t>(Byte(record, kCommentsAt));
  // Two comment lines make 5 + 2 * 64 = 133 bytes. The block counts only if it fits and starts
  // with its id at that distance; otherwise the comments stay empty and art_size keeps its value.
  std::size_t block = kCommentId.size() + comments * kSauceCommentLineSize;
  if (comments > 0 && sauce.art_size >= block &&
      bytes.substr(sauce.art_size - block, kCommentId.size()) == kCommentId) {
    sauce.art_size -= block;
    for (std::size_t i = 0; i < comments; ++i)
      sauce.comments.push_back(Field(bytes,
                                     sauce.art_size + kCommentId.size() + i * kSauceCommentLineSize,
                                     kSauceCommentLineSize));
  }
  return sauce;
}

std::string SauceBytes(const SauceRecord& r) {
  std::string out;
  // The count goes out as a single byte, so more than 255 lines cannot be told; the same capped
  // number drives the loop, keeping block and count in step for ReadSauce.
  std::size_t comments = std::min<std::size_t>(r.comments.size(), kSauceMaxComments);
  if (comments > 0) {
    out += kCommentId;
    for (std::size_t i = 0; i < comments; ++i) Put(out, r.comments[i], kSauceCommentLineSize, ' ');
  }
  out += kRecordId;
  Put(out, r.title, kTitleSize, ' ');
  Put(out, r.artist, kArtistSize, ' ');
  Put(out, r.group, kGroupSize, ' ');
  Put(out, r.date, kDateSize, ' ');
  PutWord(out, static_cast<int>(r.file_size & 0xFFFF));
  PutWord(out, static_cast<int>(r.file_size >> 16));
  out += static_cast<char>(r.data_type);
  out += static_cast<char>(r.file_type);
  for (int value : r.info) PutWord(out, value);
  out += static_cast<char>(comments);
  out += static_cast<char>(r.flags);
  Put(out, r.font, kFontSize, '\0');
  return out;
}

SauceRecord ScreenSauce() {
  SauceRecord r;
  r.file_size = 4000;
  r.data_type = kSauceBinaryText;
  r.file_type = 40;
  r.info = {80, 25, 0, 0};
  r.font = "IBM VGA";
  // Set by hand because the record was not read from bytes; ReadSauce would derive the same 80
  // from file type 40.
  r.width = 80;
  return r;
}

std::string DescribeSauce(const SauceRecord& r) {
  std::vector<std::string> parts;
  if (!r.title.empty()) parts.push_back("title " + TomlString(r.title));
  if (!r.artist.empty()) parts.push_back("artist " + TomlString(r.artist));
  if (!r.group.empty()) parts.push_back("group " + TomlString(r.group));
  // Only eight digits are split, so "20240101" becomes 2024-01-01; any other date is quoted as
  // found. The calendar is not checked.
  if (r.date.size() == 8 &&
      std::all_of(r.date.begin(), r.date.end(), [](char c) { return c >= '0' && c <= '9'; }))
    parts.push_back("date " + r.date.substr(0, 4) + "-" + r.date.substr(4, 2) + "-" +
                    r.date.substr(6, 2));
  else if (!r.date.empty())
    parts.push_back("date " + TomlString(r.date));
  std::string type = TypeName(r);
  if (r.width > 0 && r.height > 0)
    type += (type.empty() ? "" : " ") + std::to_string(r.width) + "x" + std::to_string(r.height);
  else if (r.width > 0)
    type += (type.empty() ? "" : " ") + std::to_string(r.width) + " columns";
  if (!type.empty()) parts.push_back(type);
  if (r.ice_colours) parts.push_back("iCE colours");
  if (int spacing = r.letter_spacing()) parts.push_back(std::to_string(spacing) + "-pixel letters");
  if (r.legacy_aspect()) parts.push_back("DOS aspect");
  if (r.square_aspect()) parts.push_back("square pixels");
  if (!r.font.empty()) parts.push_back("font " + TomlString(r.font));
  if (!r.comments.empty())
    parts.push_back(std::to_string(r.comments.size()) +
                    (r.comments.size() == 1 ? " comment line" : " comment lines"));
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out.empty() ? "an empty SAUCE record" : out;
}

}  // namespace tools
