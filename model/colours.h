// The 16 colour numbers of the text screen. A foreground of 16..31 is the
// colour 16 lower, blinking; only backgrounds 0..7 show.
#pragma once

#include <array>
#include <cstdint>

namespace console {

enum ColourNumber : int {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// The screen puts blue in bit 0 of a base colour (0..7) and red in bit 2; ANSI
// numbers them the other way round. Swapping the two bits turns either order
// into the other.
constexpr int AnsiFromScreenColour(int base) {
  return (base & 2) | ((base & 1) << 2) | ((base & 4) >> 2);
}
constexpr int ScreenFromAnsiColour(int base) { return AnsiFromScreenColour(base); }

// The CGA's 16 colours as the text-mode hardware shows them, 0xRRGGBB (brown,
// 6, has its green halved).
inline constexpr std::array<std::uint32_t, 16> kCgaRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace console
