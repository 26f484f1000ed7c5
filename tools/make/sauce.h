// The SAUCE record that art editors append to ANSI and binary art: 128
// bytes at the very end of the file, beginning "SAUCE00", optionally after a
// comment block ("COMNT" and 64-byte lines) and, before both, the
// end-of-file mark (code 26). It names the picture's title, artist and group
// and may say how wide the picture is and whether the attribute's top bit
// means a bright background ("iCE colours") instead of blinking.
//
// The record is read, never trusted further than it can be checked: a record
// whose comment block is missing still ends the art where the record begins.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

struct SauceRecord {
  std::string title, artist, group;  // code page 437, without the blank or NUL filler
  int width = 0;                     // the columns the record gives; 0 where it gives none
  bool ice_colours = false;          // the top attribute bit is a bright background
  std::size_t art_size = 0;          // the bytes before the comment block and the record
};

inline constexpr std::size_t kSauceSize = 128;
inline constexpr char kEndOfFileMark = 26;

// The record at the end of `bytes`, if there is one.
std::optional<SauceRecord> ReadSauce(std::string_view bytes);

}  // namespace tools
