// A memory image as the screen loads it: an identification byte, then three
// little-endian 16-bit words (segment, offset, length) and the bytes to place
// there. The colour text screen's memory lies at segment B800h, offset 0, two
// bytes a cell (character, attribute), row by row.
//
// An image of the whole screen is this header for B800:0000 with a length of
// 4000, then the 4000 cell bytes: 4007 bytes in all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/screen.h"

namespace console {

inline constexpr std::uint8_t kImageId = 0xFD;
inline constexpr int kImageHeaderSize = 7;
inline constexpr int kImageSegmentAt = 1;  // 0-based byte of each header word
inline constexpr int kImageOffsetAt = 3;
inline constexpr int kImageLengthAt = 5;
// The most an image can hold: the header and what a 16-bit length can name.
inline constexpr int kMaxImageSize = kImageHeaderSize + 65535;

inline constexpr std::uint16_t kScreenSegment = 0xB800;
inline constexpr int kScreenBytes = kRows * kColumns * 2;
inline constexpr int kScreenImageSize = kImageHeaderSize + kScreenBytes;

// The header word at byte `at` (the image must hold it).
inline std::uint16_t ImageWord(std::string_view image, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(image[at]) |
                                    (static_cast<std::uint8_t>(image[at + 1]) << 8));
}

// The image of the whole screen holding these 4000 cell bytes.
inline std::string WholeScreenImage(std::string_view cells) {
  std::string image = {static_cast<char>(kImageId),
                       static_cast<char>(kScreenSegment & 0xFF),
                       static_cast<char>(kScreenSegment >> 8),
                       0,
                       0,
                       static_cast<char>(kScreenBytes & 0xFF),
                       static_cast<char>(kScreenBytes >> 8)};
  return image += cells;
}

// Whether the image is exactly one of the whole screen (its identification byte aside).
inline bool IsWholeScreenImage(std::string_view image) {
  return image.size() == kScreenImageSize && ImageWord(image, kImageSegmentAt) == kScreenSegment &&
         ImageWord(image, kImageOffsetAt) == 0 && ImageWord(image, kImageLengthAt) == kScreenBytes;
}

}  // namespace console
