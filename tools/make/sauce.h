// The SAUCE record that art editors append to ANSI and binary art: 128
// bytes at the very end of the file, beginning "SAUCE00", optionally after a
// comment block ("COMNT" and 64-byte lines) and, before both, the
// end-of-file mark (code 26). It names the picture's title, artist, group and
// date, says what kind of file it is (data type and file type), how wide and
// tall the picture is, whether the attribute's top bit means a bright
// background ("iCE colours") instead of blinking, which letter spacing (8 or
// 9 pixels) and aspect ratio it was drawn for, and the font's name.
//
// The record is read, never trusted further than it can be checked: a record
// whose comment block is missing still ends the art where the record begins.
// Every field is kept as read, so a record written back from what was read
// (SauceBytes) gives the same 128 bytes, filler aside.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The record's data types and the file types wadpack writes.
inline constexpr int kSauceCharacter = 1;   // ANSI, ASCII and kin: the file type says which
inline constexpr int kSauceBinaryText = 5;  // raw cells; the file type is half the width
inline constexpr int kSauceAnsiFile = 1;    // the Character file type of ANSI art
inline constexpr int kSauceAsciiFile = 0;   // the Character file type of plain text

// The letter spacing and aspect bits of the flags byte.
inline constexpr int kSauceIceFlag = 0x01;
inline constexpr int kSauceSpacingMask = 0x06, kSauceSpacing8 = 0x02, kSauceSpacing9 = 0x04;
inline constexpr int kSauceAspectMask = 0x18, kSauceAspectLegacy = 0x08, kSauceAspectSquare = 0x10;

struct SauceRecord {
  std::string title, artist, group;  // code page 437, without the blank or NUL filler
  std::string date;                  // "CCYYMMDD" as written, filler removed
  std::uint32_t file_size = 0;       // the art's size the record gives (often not checked)
  int data_type = 0, file_type = 0;
  std::array<int, 4> info{};          // TInfo1..4: for character art width and height
  int flags = 0;                      // ANSiFlags: iCE colours, letter spacing, aspect
  std::string font;                   // TInfoS, the font's name ("IBM VGA"), without NULs
  std::vector<std::string> comments;  // the comment lines, without their blank filler

  int width = 0;             // the columns the record gives; 0 where it gives none
  int height = 0;            // the rows the record gives; 0 where it gives none
  bool ice_colours = false;  // the top attribute bit is a bright background
  std::size_t art_size = 0;  // the bytes before the comment block and the record

  int letter_spacing() const;  // 8 or 9 where the record says, else 0
  bool legacy_aspect() const;  // drawn for the tall pixels of a 4:3 DOS screen
  bool square_aspect() const;  // drawn for square pixels
};

inline constexpr std::size_t kSauceSize = 128;
inline constexpr std::size_t kSauceCommentLineSize = 64;
inline constexpr int kSauceMaxComments = 255;
inline constexpr char kEndOfFileMark = 26;

// The record at the end of `bytes`, if there is one.
std::optional<SauceRecord> ReadSauce(std::string_view bytes);

// The comment block (when the record has comments) and the 128-byte record,
// as they follow the end-of-file mark: texts padded with blanks, the font's
// name with NULs, at most 255 comment lines of 64 bytes. The derived fields
// (width, height, ice_colours, art_size) are not written: data_type,
// file_type, info and flags say them.
std::string SauceBytes(const SauceRecord& record);

// A record for one screen of binary art (80 x 25 cells, 4000 bytes): data
// type binary text, file type 40 (half the width), and 80 and 25 in TInfo1
// and TInfo2 as well, for the renderers that take the width from there; the
// font "IBM VGA". Nothing else is said.
SauceRecord ScreenSauce();

// The fields in one line for people: `title "T", artist "A", group "G", date
// 2024-01-01, ANSI 80x25, iCE colours, 9-pixel letters, DOS aspect, font "IBM
// VGA", 2 comment lines`; the parts a record leaves empty are left out.
std::string DescribeSauce(const SauceRecord& record);

}  // namespace tools
