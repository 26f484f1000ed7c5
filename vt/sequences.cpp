/*
 * Builds the escape sequences that set colours, move the cursor, bound scrolling and clear the
 * screen, and the complete strings sent on a crash, for a window of the wrong size, or around a
 * child program's run. The small writers append to the caller's ByteSink and remember nothing
 * about the terminal, so tracking its state is up to the caller. Colours pass through one
 * foreground and one background writer that pick a form by depth. The string builders chain these
 * writers in an order that matters: resetting the region homes the cursor and erasing fills with
 * the current background, so both resets precede placing and clearing.
 */
#include "vt/sequences.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "model/colours.h"
#include "model/screen.h"
#include "model/utf8.h"

namespace vt {

namespace {

using console::kCgaRgb;
using console::kColumns;
using console::kRows;

// Channel levels of the xterm 6x6x6 colour cube (entries 16..231).
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// Squared distance is enough because results are only compared; its largest value for 8-bit
// channels, 3 * 255 * 255 = 195075, fits an int.
int Distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

// The parameters of a full SGR, after its reset.
void SgrParametersTo(std::uint8_t attr, ColourDepth depth, ByteSink& out) {
  // The low four bits are the foreground, the next three the background and the top bit blink:
  // 0x9F gives foreground 15, background 1 and a final ";5".
  int fg = attr & 0x0F;
  if (depth == ColourDepth::kEight && (fg & 8) == 0) {
    out.AddNumber(30 + AnsiColour(fg));  // no "22;" after a reset
  } else {
    ForegroundParameters(fg, depth, out);
  }
  out.Add(';');
  BackgroundParameters((attr >> 4) & 7, depth, out);
  if (attr & 0x80) out.Add(";5");
}

}  // namespace

// Picks the closest of entries 16..255. Entries 0..15 are left out of the search, since terminals
// let users redefine them.
int Xterm256Colour(int cga) {
  // Sixteen searches of the palette, once.
  static const std::array<int, 16> kNearest = [] {
    std::array<int, 16> nearest{};
    for (int i = 0; i < 16; ++i) {
      std::uint32_t rgb = kCgaRgb[i];
      int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
      int best = 16;
      int best_distance = 1 << 30;
      for (int ri = 0; ri < 6; ++ri)
        for (int gi = 0; gi < 6; ++gi)
          for (int bi = 0; bi < 6; ++bi) {
            int d = Distance(r, g, b, kCubeLevels[ri], kCubeLevels[gi], kCubeLevels[bi]);
            // The strict comparison keeps the first of equal matches, so a cube entry wins over a
            // grey at the same distance.
            if (d < best_distance) best_distance = d, best = 16 + 36 * ri + 6 * gi + bi;
          }
      // The grey ramp, entries 232..255, has levels 8, 18, up to 238. For 170,170,170 the cube's
      // 175 is at distance 75 but grey 168 (k = 16) at 12, so entry 248 wins.
      for (int k = 0; k < 24; ++k) {
        int level = 8 + 10 * k;
        int d = Distance(r, g, b, level, level, level);
        if (d < best_distance) best_distance = d, best = 232 + k;
      }
      nearest[i] = best;
    }
    return nearest;
  }();
  return kNearest[cga & 15];
}

// The callers in this file pass 0..7 and add the base themselves: 30, 40, or 90 for bright.
int AnsiColour(int cga) { return console::AnsiFromScreenColour(cga); }

void ByteSink::AppendNumber(int n) {
  // Sixteen bytes hold any 32-bit int with its sign (11 characters), so to_chars cannot run out of
  // room; it writes no terminator, hence the length taken from its end pointer.
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  Add(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

namespace {

// The parameters 2;R;G;B of a CGA colour, after 38; or 48;.
void DirectColour(int cga, ByteSink& out) {
  // Red is shifted down without a mask, so a palette entry must have nothing above bit 23.
  std::uint32_t rgb = kCgaRgb[cga & 15];
  out.Add("2;");
  out.AddNumber(static_cast<int>(rgb >> 16));
  out.Add(';');
  out.AddNumber(static_cast<int>((rgb >> 8) & 0xFF));
  out.Add(';');
  out.AddNumber(static_cast<int>(rgb & 0xFF));
}

}  // namespace

void ForegroundParameters(int fg, ColourDepth depth, ByteSink& out) {
  switch (depth) {
    case ColourDepth::kDirect:
      out.Add("38;");
      DirectColour(fg, out);
      return;
    case ColourDepth::k256:
      out.Add("38;5;");
      out.AddNumber(Xterm256Colour(fg));
      return;
    case ColourDepth::kSixteen:
      out.AddNumber((fg >= 8 ? 90 : 30) + AnsiColour(fg & 7));
      return;
    // Both weights are spelled out because no reset need come first: without "22;" a change from a
    // bright to a dim colour would stay bold.
    case ColourDepth::kEight:
      // Eight-colour terminals show the bright forms as bold.
      out.Add(fg >= 8 ? "1;" : "22;");
      out.AddNumber(30 + AnsiColour(fg & 7));
      return;
  }
}

// Takes colours 0..7 only; the attribute's top bit is blink, not a bright background.
void BackgroundParameters(int bg, ColourDepth depth, ByteSink& out) {
  if (depth == ColourDepth::kDirect) {
    out.Add("48;");
    DirectColour(bg, out);
  } else if (depth == ColourDepth::k256) {
    out.Add("48;5;");
    out.AddNumber(Xterm256Colour(bg));
  } else {
    out.AddNumber(40 + AnsiColour(bg & 7));
  }
}

// The leading 0 drops bold and blink left from earlier, so the result does not depend on the
// terminal's previous colours.
void ColourSequence(std::uint8_t attr, ColourDepth depth, ByteSink& out) {
  out.Add("\x1b[0;");
  SgrParametersTo(attr, depth, out);
  out.Add('m');
}

// Usable only after a reset: at eight colours a dim foreground comes without the "22;" that would
// end bold.
std::string SgrParameters(std::uint8_t attr, ColourDepth depth) {
  std::string p;
  ByteSink out(&p);
  SgrParametersTo(attr, depth, out);
  return p;
}

// A count of 1 is left out, so this suits only finals whose default is 1: 3 with 'B' gives ESC[3B,
// 1 gives ESC[B.
void ControlSequence(int n, char final, ByteSink& out) {
  out.Add("\x1b[");
  if (n != 1) out.AddNumber(n);
  out.Add(final);
}

// Coordinates count from 1, and parameters equal to the default are dropped: (1, 1) gives ESC[H,
// (5, 1) gives ESC[5H, (5, 9) gives ESC[5;9H.
void CursorPosition(int row, int column, ByteSink& out) {
  out.Add("\x1b[");
  if (row != 1 || column != 1) out.AddNumber(row);
  if (column != 1) {
    out.Add(';');
    out.AddNumber(column);
  }
  out.Add('H');
}

void CursorRow(int row, ByteSink& out) {
  out.Add("\x1b[");
  out.AddNumber(row);
  out.Add('d');
}

void CursorColumn(int column, ByteSink& out) {
  out.Add("\x1b[");
  out.AddNumber(column);
  out.Add('G');
}

// Moves up one line, or scrolls the region down when the cursor is on its top row.
void ReverseIndex(ByteSink& out) { out.Add("\x1bM"); }

// Setting a region also homes the cursor, so a caller's record of the position no longer holds.
// The bottom is always written, as its default is the terminal's last row, which may lie below row
// 25.
void ScrollRegion(int top, int bottom, ByteSink& out) {
  out.Add("\x1b[");
  if (top != 1) out.AddNumber(top);
  out.Add(';');
  out.AddNumber(bottom);
  out.Add('r');
}

void CursorShown(bool shown, ByteSink& out) { out.Add(shown ? "\x1b[?25h" : "\x1b[?25l"); }

void ResetAndClear(ByteSink& out, bool region) {
  if (region) out.Add("\x1b[r");
  // Colours are reset before the erase, which would otherwise fill the screen with the current
  // background on terminals that erase in colour.
  out.Add("\x1b[0m");
  out.Add(kAsciiSet);
  out.Add("\x1b[H\x1b[2J");
}

namespace {

// The UTF-8 text broken at blanks into lines of at most `width` characters, for a raw terminal.
std::string WordWrap(const std::string& text, int width) {
  std::string out, line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    // After the last word this is one past the text's size, which ends the loop.
    start = end + 1;
    // Counts characters, not bytes, so the two-byte multiplication sign takes one place. At width
    // 20, a line of 15 takes a word of 4 but not of 5. A word wider than the line is kept whole on
    // its own line.
    if (!line.empty() && console::Utf8Length(line) + 1 + console::Utf8Length(word) >
                             static_cast<std::size_t>(width)) {
      out += line + "\r\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return out + line;
}

// The cursor position with both parameters, as the hand-over and hand-back
// write it (the renderer's frames use the shortened forms).
void CursorTo(int row, int column, ByteSink& out) {
  out.Add("\x1b[");
  out.AddNumber(row);
  out.Add(';');
  out.AddNumber(column);
  out.Add('H');
}

}  // namespace

// The sequence wants rows before columns, the reverse of the arguments. Neither goes below the
// model's size: 100 columns by 20 rows asks for ESC[8;25;100t.
std::string ResizeRequest(int columns, int rows) {
  return "\x1b[8;" + std::to_string(std::max(rows, kRows)) + ";" +
         std::to_string(std::max(columns, kColumns)) + "t";
}

std::string CrashReset(const Operations& ops) {
  std::string out;
  ByteSink sink(&out);
  if (ops.scroll_region) sink.Add("\x1b[r");
  sink.Add("\x1b[0m");
  sink.Add(kAsciiSet);
  if (ops.cursor_visibility) CursorShown(true, sink);
  // With the region already reset, the line feed from row 25 leaves what follows below the
  // picture, scrolling the screen if that is its last row.
  sink.Add("\x1b[25;1H\r\n");
  return out;
}

// Wraps to the terminal's real width, which may be under 80. The screen is cleared, so a
// renderer's shadow no longer matches it afterwards.
std::string SizeNotice(int columns, int rows, const Operations& ops) {
  std::string reset;
  ByteSink sink(&reset);
  ResetAndClear(sink, ops.scroll_region);
  if (ops.cursor_visibility) CursorShown(false, sink);
  return reset +
         WordWrap("wadshell needs " + std::to_string(kColumns) + " \u00d7 " +
                      std::to_string(kRows) + ", this terminal is " + std::to_string(columns) +
                      " \u00d7 " + std::to_string(rows) + ".",
                  columns) +
         "\r\n" +
         WordWrap("Enlarge it to go on; until then keys do nothing, and Ctrl-C ends the run.",
                  columns);
}

std::string HandOver(std::uint8_t attr, ColourDepth depth, int row, int column,
                     const Operations& ops) {
  std::string out;
  ByteSink sink(&out);
  if (ops.scroll_region) sink.Add("\x1b[r");
  sink.Add(kAsciiSet);
  ColourSequence(attr, depth, sink);
  // Comes after the region reset, which would send the cursor home again.
  CursorTo(row, column, sink);
  if (ops.cursor_visibility) CursorShown(true, sink);
  return out;
}

std::string HandBack(HandBackCursor cursor, int row, int column, const Operations& ops) {
  std::string out;
  ByteSink sink(&out);
  // The region reset homes the cursor, so it comes before the cursor is
  // placed, and not at all where the cursor stays: the hand-over reset the
  // region before the child ran, and a region the child set is its own, as
  // its other modes are.
  if (ops.scroll_region && cursor != HandBackCursor::kLeave) sink.Add("\x1b[r");
  sink.Add("\x1b[0m");
  sink.Add(kAsciiSet);
  // Follows the colour reset so that the cleared screen takes the default background; row and
  // column are used only for kPlace.
  if (cursor == HandBackCursor::kClear) sink.Add("\x1b[H\x1b[2J");
  if (cursor == HandBackCursor::kPlace) CursorTo(row, column, sink);
  if (ops.cursor_visibility) CursorShown(true, sink);
  return out;
}

}  // namespace vt
