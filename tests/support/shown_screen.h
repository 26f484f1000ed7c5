// Whether the VT model shows what the renderer was to draw: each cell of the
// screen model as its code page 437 glyph in the colours the renderer gives
// it at a depth (the CGA's exactly in direct colour, the nearest of the 256
// palette, or the ANSI colours). A blank shows only its background, so its
// foreground and blink do not count.
#pragma once

#include <sstream>
#include <string>

#include "model/colours.h"
#include "model/cp437.h"
#include "model/screen.h"
#include "tests/support/vt_model.h"
#include "vt/sequences.h"

namespace testing_support {

// What the terminal must show for a model cell, in the model terminal's terms.
inline Vt::Glyph ExpectedGlyph(const console::Cell& cell, vt::ColourDepth depth) {
  const int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 7;
  Vt::Glyph g;
  g.cp = console::Cp437ToUnicode(cell.ch);
  g.blink = (cell.attr & 0x80) != 0;
  if (depth == vt::ColourDepth::kDirect) {
    g.fg = Vt::kDirect | static_cast<int>(console::kCgaRgb[fg]);
    g.bg = Vt::kDirect | static_cast<int>(console::kCgaRgb[bg]);
  } else if (depth == vt::ColourDepth::k256) {
    g.fg = vt::Xterm256Colour(fg), g.bg = vt::Xterm256Colour(bg);
  } else {
    g.fg = vt::AnsiColour(fg & 7) + (fg & 8), g.bg = vt::AnsiColour(bg);
  }
  return g;
}

// The cells the terminal shows otherwise than the model wants, the first
// `most` of them described one a line; "" when it shows the screen.
inline std::string CellsShownWrong(const Vt& vt, const console::Screen& s, vt::ColourDepth depth,
                                   int most = 3) {
  std::ostringstream out;
  int wrong = 0;
  for (int r = 1; r <= console::kRows; ++r)
    for (int c = 1; c <= console::kColumns; ++c) {
      const Vt::Glyph want = ExpectedGlyph(s.At(r, c), depth);
      const Vt::Glyph& got = vt.cells[r - 1][c - 1];
      const bool blank = want.cp == U' ';
      if (got.cp == want.cp && got.bg == want.bg &&
          (blank || (got.fg == want.fg && got.blink == want.blink)))
        continue;
      if (++wrong <= most)
        out << "cell " << r << "," << c << " shows U+" << std::hex << static_cast<int>(got.cp)
            << " fg " << std::dec << got.fg << " bg " << got.bg << ", wants U+" << std::hex
            << static_cast<int>(want.cp) << " fg " << std::dec << want.fg << " bg " << want.bg
            << "\n";
    }
  if (wrong > most) out << "and " << wrong - most << " more\n";
  return out.str();
}

}  // namespace testing_support
