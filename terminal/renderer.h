// Draws the screen model on a VT100-style terminal (xterm, tmux, the Linux
// console) as a stream of bytes, writing only what changed, in as few bytes
// as it can find.
//
// The renderer keeps a shadow: what it believes each of the 80 x 25 cells in
// the terminal's top-left corner shows, or "unknown". A frame moves the
// terminal from the shadow to the model: scroll hints the model logged are
// replayed with the terminal's own scrolling when the whole frame comes out
// shorter that way (applied to the shadow alike), then every cell that still
// differs is written. The hints only ever save bytes; the cell-by-cell diff
// alone decides what the terminal ends up showing.
//
// A blank (code 0 or 32) shows only its background, so two blanks count as
// the same when their backgrounds match, and runs of blanks are erased rather
// than written. Erasing and scrolling fill with the current background (all
// three terminals do background-colour erase), so a scroll first sets the
// background its new rows want; the shadow records what was actually sent.
// Only erase-characters is used, never erase-to-end-of-line, so on a wider
// terminal an erase stops at column 80 (a scroll moves and fills whole rows).
//
// Between frames the renderer keeps the terminal's cursor, colours and scroll
// region, so a run of scrolls of one region sets it once. Whoever writes to
// the terminal behind its back (a child program, the hand-back) resets the
// region first and calls Invalidate().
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

namespace terminal {

enum class ColourDepth { kEight, kSixteen, k256 };

// The xterm 256-colour palette index (16..255) nearest to CGA colour 0..15.
int Xterm256Colour(int cga);
// The ANSI colour number 0..7 for the base of a CGA colour (CGA 1 blue is ANSI 4).
int AnsiColour(int cga);
// The SGR parameters that set an attribute byte's colours and blink from a reset state.
std::string SgrParameters(std::uint8_t attr, ColourDepth depth);

class Renderer {
 public:
  explicit Renderer(ColourDepth depth);

  // Appends the bytes that bring the terminal to `screen`, replaying `moves`
  // where that pays; the model then counts as shown. Appends nothing when
  // nothing changed since the last frame.
  void Render(const console::Screen& screen, const std::vector<console::ScrollMove>& moves,
              std::string* out);
  // Forgets what the terminal shows: the next frame resets the scroll
  // region and colours, clears the terminal and draws every cell.
  void Invalidate();
  // A full escape sequence setting the colours of an attribute byte (SGR 0 first).
  std::string ColourSequence(std::uint8_t attr) const;

  ColourDepth depth() const { return depth_; }

 private:
  static constexpr std::int32_t kUnknown = -1;
  static std::int32_t Pack(const console::Cell& c) { return c.ch | (c.attr << 8); }
  // Whether the terminal cell `shown` (packed, or unknown) looks like `want`.
  static bool Shows(std::int32_t shown, const console::Cell& want);

  // Scrolls the terminal for `move` (whole rows, as terminals scroll) by
  // index or reverse index, or by deleting or inserting lines; false when the
  // move blanks its whole rectangle and has nothing to replay.
  bool ReplayMove(const console::ScrollMove& move, bool line_ops, const console::Screen& screen,
                  std::string* out);
  // A stretch of one row whose changed cells share an attribute (blanks
  // need only its background), written in one go.
  struct Run {
    int row, first, last;
    std::uint8_t attr;
    bool blank;  // blanks only so far
  };
  std::vector<Run> Runs(const console::Screen& screen) const;
  // Writes the changed cells of row r in columns first..last, left to right.
  void WriteSpan(const console::Screen& screen, int r, int first, int last, std::string* out);
  // Writes every cell of the shadow that does not show the model, in reading
  // order or run by run, whichever comes out shorter.
  void WriteChanges(const console::Screen& screen, std::string* out);
  // The shortest bytes that move the cursor from (from_row, from_column) to
  // (row, column), and their length; 0 stands for an unknown row or column.
  // A motion is one absolute move, or a vertical and a horizontal part.
  enum class Vertical { kStay, kRow, kDown, kLineFeeds, kUp, kReverseIndex };
  enum class Horizontal { kStay, kReturn, kColumn, kReturnForward, kForward, kBack, kBackspaces };
  struct MotionPlan {
    bool absolute;
    Vertical vertical;
    Horizontal horizontal;
    int length;
  };
  MotionPlan PlanMotion(int from_row, int from_column, int row, int column) const;
  std::string Motion(int from_row, int from_column, int row, int column) const;
  std::size_t MotionLength(int from_row, int from_column, int row, int column) const;
  void MoveTo(int row, int column, std::string* out);
  // Moves to (row, column) to write there, writing through the cells in
  // between when that is shorter than jumping; ReachCost is its length plus
  // the colour change for the cell, ThroughCost that of writing through
  // (SIZE_MAX where it does not apply).
  void Reach(const console::Screen& screen, int row, int column, std::string* out);
  std::size_t ReachCost(const console::Screen& screen, int row, int column) const;
  std::size_t ThroughCost(const console::Screen& screen, int row, int column) const;
  // The bytes that change the terminal's colours to `attr`; a blank needs only its background.
  std::string AttributeChange(int from, std::uint8_t attr, bool blank) const;
  std::size_t ChangeLength(int from, std::uint8_t attr, bool blank) const;
  void SetAttribute(std::uint8_t attr, bool blank, std::string* out);
  void WriteCell(int row, int column, const console::Cell& cell, std::string* out);
  void SetRegion(int top, int bottom, std::string* out);
  bool DownAllowed(int from, int to) const;
  bool UpAllowed(int from, int to) const;

  ColourDepth depth_;
  // Lengths of the colour parameters, and of a full colour sequence, in this depth.
  std::array<std::uint8_t, 16> foreground_length_{};
  std::array<std::uint8_t, 8> background_length_{};
  std::array<std::uint8_t, 256> full_length_{};
  std::array<std::array<std::int32_t, console::kColumns>, console::kRows> shadow_{};
  bool cleared_ = false;  // false: the terminal must be cleared before the next frame
  // The terminal's cursor (0: unknown; after column 80 only the row is known),
  // its colours (-1: unknown), scroll region and cursor shape.
  int row_ = 0, column_ = 0;
  int attr_ = -1;
  // The region as the renderer last set it, or reset (the whole terminal,
  // which may be taller than 25 rows: relative moves treat it as 1..25).
  bool region_set_ = false;
  int region_top_ = 1, region_bottom_ = console::kRows;
  int cursor_shown_ = -1;  // -1 unknown, 0 hidden, 1 shown
  // What the last frame showed, so an unchanged model costs nothing.
  const console::Screen* last_screen_ = nullptr;
  std::uint64_t last_version_ = 0;
  int last_cursor_row_ = 0, last_cursor_column_ = 0;
  bool last_cursor_visible_ = false;
};

}  // namespace terminal
