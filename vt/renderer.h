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
// than written. Erasing and scrolling fill with the current background on
// terminals that do background-colour erase (all three above), so a scroll
// first sets the background its new rows want; the shadow records what was
// actually sent. On a terminal that erases in its own default colours (GNU
// screen as it comes), blanks are written as spaces in their colours instead,
// and rows a scroll brings in count as unknown until they are written.
// Only erase-characters is used, never erase-to-end-of-line, so on a wider
// terminal an erase stops at column 80 (a scroll moves and fills whole rows).
//
// Between frames the renderer keeps the terminal's cursor, colours and scroll
// region, so a run of scrolls of one region sets it once. Whoever writes to
// the terminal behind its back (a child program, the hand-back) resets the
// region first and calls Invalidate().
//
// Every cell is written as the UTF-8 glyph of its code page 437 code, so no
// byte of a cell ever reaches the terminal as a control code. The sequences
// and the colours they set are vt/sequences.h's.
//
// A sequence the terminal lacks (Operations) is never written: its place is
// taken by what the planner weighs anyway, so the frame is only longer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/screen.h"
#include "vt/sequences.h"

namespace vt {

class Renderer {
 public:
  // `background_erase`: whether the terminal fills erased and scrolled-in
  // cells with the current background, so erasing may stand for writing blanks.
  // `operations`: the sequences it may use beyond cursor addressing and SGR.
  explicit Renderer(ColourDepth depth, bool background_erase = true, Operations operations = {});

  // Appends the bytes that bring the terminal to `screen`, replaying `moves`
  // where that pays; the model then counts as shown. Appends nothing when
  // nothing changed since the last frame.
  void Render(const console::Screen& screen, const std::vector<console::ScrollMove>& moves,
              std::string* out);
  // The same with the moves the screen logged since this renderer's last
  // frame of it: each renderer keeps its own place in the log.
  void Render(const console::Screen& screen, std::string* out);
  // Forgets what the terminal shows: the next frame resets the scroll
  // region and colours, clears the terminal and draws every cell.
  void Invalidate();

  ColourDepth depth() const { return depth_; }

 private:
  static constexpr std::int32_t kUnknown = -1;
  static std::int32_t Pack(const console::Cell& c) { return c.ch | (c.attr << 8); }
  // Whether the terminal cell `shown` (packed, or unknown) looks like `want`.
  static bool Shows(std::int32_t shown, const console::Cell& want);

  // The steps of a frame.
  struct CursorState {
    int row, column;
    bool visible;
  };
  // Whether the terminal already shows this screen and cursor.
  bool Showing(const console::Screen& screen, const CursorState& cursor) const;
  // Resets the region and colours and clears the terminal.
  void Clear(ByteSink& out);
  // Runs of the same move (a text printed line by line) joined into one.
  static std::vector<console::ScrollMove> MergeMoves(const std::vector<console::ScrollMove>& moves);
  // Replays each move, by index or by line operations, where the frame comes out shorter.
  void ReplayWherePays(const console::Screen& screen, const std::vector<console::ScrollMove>& moves,
                       ByteSink& out);
  // Puts the cursor where the model has it, shown or hidden as it asks.
  void PlaceCursor(const CursorState& cursor, ByteSink& out);
  void SetCursorShown(bool shown, ByteSink& out);

  // Scrolls the terminal for `move` (whole rows, as terminals scroll) by
  // index or reverse index, or by deleting or inserting lines; false when the
  // move blanks its whole rectangle and has nothing to replay.
  bool ReplayMove(const console::ScrollMove& move, bool line_ops, const console::Screen& screen,
                  ByteSink& out);
  // A stretch of one row whose changed cells share an attribute (blanks
  // need only its background), written in one go.
  struct Run {
    int row, first, last;
    std::uint8_t attr;
    bool blank;  // blanks only so far
  };
  // The rows with cells the shadow does not show, each with its first and
  // last such column, top to bottom.
  struct Span {
    int row, first, last;
  };
  struct Changed {
    std::array<Span, console::kRows> spans;
    int count = 0;
  };
  Changed FindChanged(const console::Screen& screen) const;
  std::vector<Run> Runs(const console::Screen& screen, const Changed& changed) const;
  // What writing the changes alters: the cursor, the colours and the changed rows.
  struct Saved {
    int row, column, attr;
    std::array<std::array<std::int32_t, console::kColumns>, console::kRows> rows;
  };
  void Save(const Changed& changed, Saved* saved) const;
  void Restore(const Changed& changed, const Saved& saved);
  // Writes the changed cells of row r in columns first..last, left to right.
  void WriteSpan(const console::Screen& screen, int r, int first, int last, ByteSink& out);
  // Writes every cell of the shadow that does not show the model, in reading
  // order or run by run, whichever comes out shorter.
  void WriteChanges(const console::Screen& screen, ByteSink& out);
  // The shortest bytes that move the cursor from (from_row, from_column) to
  // (row, column); 0 stands for an unknown row or column. A motion is one
  // absolute move, or a vertical and a horizontal part.
  enum class Vertical { kStay, kRow, kDown, kLineFeeds, kUp, kReverseIndex };
  enum class Horizontal { kStay, kReturn, kColumn, kReturnForward, kForward, kBack, kBackspaces };
  struct MotionPlan {
    bool absolute;
    Vertical vertical;
    Horizontal horizontal;
  };
  // The plan and, in `length`, the bytes it comes to, counted without making them.
  MotionPlan PlanMotion(int from_row, int from_column, int row, int column,
                        std::size_t* length) const;
  static void VerticalPart(Vertical v, int from_row, int row, ByteSink& out);
  static void HorizontalPart(Horizontal h, int from_column, int column, ByteSink& out);
  // What VerticalPart and HorizontalPart would add.
  static std::size_t VerticalLength(Vertical v, int from_row, int row);
  static std::size_t HorizontalLength(Horizontal h, int from_column, int column);
  void Motion(int from_row, int from_column, int row, int column, ByteSink& out) const;
  std::size_t MotionLength(int from_row, int from_column, int row, int column) const;
  void MoveTo(int row, int column, ByteSink& out);
  // Moves to (row, column) to write there, writing through the cells in
  // between when that is shorter than jumping; ReachCost is its length plus
  // the colour change for the cell, ThroughCost that of writing through
  // (SIZE_MAX where it does not apply).
  void Reach(const console::Screen& screen, int row, int column, ByteSink& out);
  std::size_t ReachCost(const console::Screen& screen, int row, int column) const;
  std::size_t ThroughCost(const console::Screen& screen, int row, int column) const;
  // A bound ReachCost never comes below, found without planning a motion.
  std::size_t LeastReachCost(const console::Screen& screen, int row, int column) const;
  // The bytes that change the terminal's colours from `from` (-1: unknown)
  // to `attr`; a blank needs only its background.
  void AttributeChange(int from, std::uint8_t attr, bool blank, ByteSink& out) const;
  std::size_t ChangeLength(int from, std::uint8_t attr, bool blank) const;
  void SetAttribute(std::uint8_t attr, bool blank, ByteSink& out);
  void WriteCell(int row, int column, const console::Cell& cell, ByteSink& out);
  void SetRegion(int top, int bottom, ByteSink& out);
  bool DownAllowed(int from, int to) const;
  bool UpAllowed(int from, int to) const;

  ColourDepth depth_;
  // The lengths of the colour parameters (ForegroundParameters,
  // BackgroundParameters) and of each full colour setting at this depth, so
  // the planner's counts need not make them.
  std::array<std::uint8_t, 16> foreground_length_{};
  std::array<std::uint8_t, 8> background_length_{};
  std::array<std::uint8_t, 256> colour_length_{};
  bool background_erase_;
  Operations ops_;
  console::MoveReader moves_;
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
  CursorState last_cursor_{0, 0, false};
};

}  // namespace vt
