// Draws the screen model on a VT100-style terminal (xterm, tmux, the Linux
// console) as a stream of bytes, writing only what changed.
//
// The renderer keeps a shadow: what it believes each of the 80 x 25 cells in
// the terminal's top-left corner shows, or "unknown". A frame moves the
// terminal from the shadow to the model: scroll hints the model logged are
// replayed with the terminal's own scrolling when that saves bytes (applied
// to the shadow alike, the rows that come free becoming unknown), then every
// cell that still differs is written. The hints only ever save bytes; the
// cell-by-cell diff alone decides what the terminal ends up showing.
//
// Every cell is written as the UTF-8 glyph of its code page 437 code, so no
// byte of a cell ever reaches the terminal as a control code. Colours are
// the CGA's: in 256 colours the fixed palette entries nearest to them (never
// 0..15, which the user's theme may change), in 8 or 16 colours the ANSI
// colours and their bright forms.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"

namespace console {

enum class ColourDepth { kEight, kSixteen, k256 };

// The xterm 256-colour palette index (16..255) nearest to CGA colour 0..15.
int Xterm256Colour(int cga);
// The ANSI colour number 0..7 for the base of a CGA colour (CGA 1 blue is ANSI 4).
int AnsiColour(int cga);
// The SGR parameters that set an attribute byte's colours and blink from a reset state.
std::string SgrParameters(std::uint8_t attr, ColourDepth depth);

class Renderer {
 public:
  explicit Renderer(ColourDepth depth) : depth_(depth) { Invalidate(); }

  // Appends the bytes that bring the terminal to `screen`, replaying `moves`
  // where that pays; the model then counts as shown. Appends nothing when
  // nothing changed since the last frame.
  void Render(const Screen& screen, const std::vector<ScrollMove>& moves, std::string* out);
  // Forgets what the terminal shows: the next frame clears it and draws every cell.
  void Invalidate();
  // A full escape sequence setting the colours of an attribute byte (SGR 0 first).
  std::string ColourSequence(std::uint8_t attr) const;

  ColourDepth depth() const { return depth_; }

 private:
  static constexpr std::int32_t kUnknown = -1;
  static std::int32_t Pack(const Cell& c) { return c.ch | (c.attr << 8); }

  void ReplayMove(const ScrollMove& move, const Screen& screen, std::string* out);
  void MoveTo(int row, int column, std::string* out);
  void SetAttribute(std::uint8_t attr, std::string* out);
  void WriteCell(int row, int column, const Cell& cell, std::string* out);

  ColourDepth depth_;
  std::array<std::array<std::int32_t, kColumns>, kRows> shadow_{};
  bool cleared_ = false;  // false: the terminal must be cleared before the next frame
  // The terminal's cursor (0: unknown), its colours (-1: unknown) and cursor shape.
  int row_ = 0, column_ = 0;
  int attr_ = -1;
  int cursor_shown_ = -1;  // -1 unknown, 0 hidden, 1 shown
  // What the last frame showed, so an unchanged model costs nothing.
  const Screen* last_screen_ = nullptr;
  std::uint64_t last_version_ = 0;
  int last_cursor_row_ = 0, last_cursor_column_ = 0;
  bool last_cursor_visible_ = false;
};

}  // namespace console
