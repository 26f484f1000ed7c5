// The picture plugin, wadpack-png.so: the only code that touches the PNG
// renderer (libansilove and, through it, the image libraries), so that only
// the commands that draw a PNG pay for loading them. wadpack opens it with
// dlopen by this file name, found through its run path: beside the program in
// the build tree, in a private library folder once installed.
#pragma once

#include <cstddef>

namespace tools {

inline constexpr const char* kPngPluginFile = "wadpack-png.so";
inline constexpr const char* kDrawPngSymbol = "wadpack_draw_png";

// Draws the cell bytes in `cells_file` (character, attribute; `columns` cells
// a row) as a PNG at `png_file`, 8 x 16 pixels a cell. 0 on success; else
// non-zero, with the reason in `error` (at most `error_size` bytes, ended by NUL).
using DrawPngFunction = int (*)(const char* cells_file, int columns, const char* png_file,
                                char* error, std::size_t error_size);

}  // namespace tools
