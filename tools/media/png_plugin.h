// The picture plugin, wadpack-png.so: the only code that touches the PNG
// renderer (libansilove and, through it, the image libraries), so that only
// the commands that draw a PNG, or need its glyphs for a GIF, pay for
// loading them. wadpack opens it with dlopen by this file name, found
// through its run path: beside the program in the build tree, in a private
// library folder once installed.
#pragma once

#include <cstddef>

namespace tools {

inline constexpr const char* kPngPluginFile = "wadpack-png.so";
inline constexpr const char* kDrawPngSymbol = "wadpack_draw_png";
inline constexpr const char* kDrawGlyphsSymbol = "wadpack_draw_glyphs";

// How the plugin draws: the letter cell's width in pixels (8, or 9 as the
// VGA drew text: the ninth column repeats the eighth for 0xC0..0xDF, the
// line-drawing characters, and is blank for the others), and the flags below.
inline constexpr int kDrawDosAspect = 1;   // the tall pixels of a 4:3 screen (render.h)
inline constexpr int kDrawIceColours = 2;  // the attribute's top bit is a bright background

// Draws the cell bytes in `cells_file` (character, attribute; `columns` cells
// a row) as a PNG at `png_file`, `letter_width` x 16 pixels a cell. 0 on
// success; else non-zero, with the reason in `error` (at most `error_size`
// bytes, ended by NUL).
using DrawPngFunction = int (*)(const char* cells_file, int columns, int letter_width, int flags,
                                const char* png_file, char* error, std::size_t error_size);

// Draws the cell bytes in `cells_file` (`columns` cells a row) as WritePng
// would and stores the picture's pixels in `pixels`, one byte each, row by
// row: 1 where the pixel is not black. `pixels_size` must be the picture's
// size (columns * 8 by rows * 16 pixels). 0 on success, as above.
using DrawGlyphsFunction = int (*)(const char* cells_file, int columns, unsigned char* pixels,
                                   std::size_t pixels_size, char* error, std::size_t error_size);

}  // namespace tools
