// Drawing a screen's cell bytes as pictures an author can look at:
// a PNG through libansilove (the cells are its binary art form at 80
// columns, 8 x 16 pixels a cell), loaded from the picture plugin only when a
// PNG is drawn (png_plugin.h), and an HTML page with the CGA colours, the
// code page 437 glyphs and blinking cells.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tools {

inline constexpr int kPngWidth = 640;   // 80 cells of 8 pixels
inline constexpr int kPngHeight = 400;  // 25 cells of 16 pixels

// How a picture of the screen is drawn, each choice one row of its table so
// the command line, the help and the drawing take it from one place: the
// letter cells of the VGA's text mode, 9 pixels wide (720 x 400: the ninth
// column repeats the eighth for the line-drawing characters 0xC0..0xDF and is
// blank for the others, as the VGA did) or 8 (640 x 400, the default); square
// pixels (the default) or the DOS screen's tall ones, the picture at 4:3
// (720 x 540 resampled as the reference renderer's -d does; 640 x 480 by
// drawing every fifth row of pixels twice); and the attribute's top bit as
// blinking (the shell's model, the default) or as a bright background (iCE).
struct Font {
  std::string_view name;
  int letter_width;
};
inline constexpr Font kFonts[] = {{.name = "vga8", .letter_width = 8},
                                  {.name = "vga9", .letter_width = 9}};
struct Aspect {
  std::string_view name;
  bool dos;
};
inline constexpr Aspect kAspects[] = {{.name = "square", .dos = false},
                                      {.name = "dos", .dos = true}};

struct PictureStyle {
  int letter_width = 8;
  bool dos_aspect = false;
  bool ice_colours = false;
  int width() const { return 80 * letter_width; }
  int height() const;
};

// The row of a name, or nothing; "vga8 or vga9" and "square or dos" for messages.
const Font* FindFont(std::string_view name);
const Aspect* FindAspect(std::string_view name);
std::string FontNames();
std::string AspectNames();

// Writes the cells as a PNG; ToolError naming the file on failure.
void WritePng(std::string_view cells, const std::filesystem::path& path,
              const PictureStyle& style = {});

// The glyph atlas of the browser player: all 256 characters drawn by the same
// renderer as WritePng, white on black, 16 to a row (a 128 x 256 PNG), so a
// page drawing from it shows exactly the glyphs of a rendered screen.
inline constexpr int kAtlasColumns = 16;
inline constexpr int kAtlasAttribute = 0x0F;
void WriteGlyphAtlas(const std::filesystem::path& path);

// The 8 x 16 glyphs WritePng draws, from the same plugin: 16 bytes a
// character, one a pixel row, its leftmost pixel in bit 7. ToolError naming
// `path` (what they are for) when the plugin cannot be loaded.
inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;
using GlyphBitmaps = std::array<std::uint8_t, 256 * kGlyphHeight>;
GlyphBitmaps LoadGlyphs(const std::filesystem::path& path);

// An HTML page showing the cells, titled `title`.
std::string ScreenHtml(std::string_view cells, const std::string& title);

}  // namespace tools
