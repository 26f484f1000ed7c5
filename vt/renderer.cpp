#include "vt/renderer.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "model/cp437.h"

namespace vt {

using console::Cell;
using console::kColumns;
using console::kRows;
using console::Screen;
using console::ScrollMove;

namespace {

// Unchanged cells between two changed ones in a row are weighed for writing
// through up to this many (no jump costs more than 8 bytes).
constexpr int kMaxWrittenThrough = 8;

// Frames with more runs of changed cells than this are written in reading
// order only; choosing an order costs time with the square of their number.
constexpr std::size_t kMaxOrderedRuns = 64;

// The length of what `emit` sends to a sink.
template <typename Emit>
std::size_t Length(Emit&& emit) {
  ByteSink count;
  emit(count);
  return count.size();
}

bool IsBlank(const Cell& c) { return c.ch == 0 || c.ch == ' '; }
int Background(int attr) { return attr & 0x70; }

// A cell's glyph: a blank shows only its background, so it goes as a space.
void Glyph(const Cell& cell, ByteSink& out) {
  if (IsBlank(cell)) {
    out.Add(' ');
  } else {
    out.Add(console::Cp437Utf8(cell.ch));
  }
}

// The attribute the terminal holds after setting `attr` from `from`: a blank
// keeps the foreground and blink it finds, as they do not show.
int Target(int from, std::uint8_t attr, bool blank) {
  if (!blank || from < 0) return attr;
  return (from & ~0x70) | Background(attr);
}

}  // namespace

bool Renderer::Shows(std::int32_t shown, const Cell& want) {
  if (shown == kUnknown) return false;
  if (shown == Pack(want)) return true;
  Cell cell{static_cast<std::uint8_t>(shown & 0xFF), static_cast<std::uint8_t>(shown >> 8)};
  return IsBlank(cell) && IsBlank(want) && Background(cell.attr) == Background(want.attr);
}

Renderer::Renderer(ColourDepth depth, bool background_erase, Operations operations)
    : depth_(depth), background_erase_(background_erase), ops_(operations) {
  for (int fg = 0; fg < 16; ++fg)
    foreground_length_[fg] = static_cast<std::uint8_t>(
        Length([&](ByteSink& out) { ForegroundParameters(fg, depth_, out); }));
  for (int bg = 0; bg < 8; ++bg)
    background_length_[bg] = static_cast<std::uint8_t>(
        Length([&](ByteSink& out) { BackgroundParameters(bg, depth_, out); }));
  for (int attr = 0; attr < 256; ++attr)
    colour_length_[attr] = static_cast<std::uint8_t>(Length(
        [&](ByteSink& out) { ColourSequence(static_cast<std::uint8_t>(attr), depth_, out); }));
  Invalidate();
}

void Renderer::Invalidate() {
  cleared_ = false;
  for (auto& row : shadow_) row.fill(kUnknown);
  row_ = column_ = 0;
  attr_ = -1;
  region_set_ = false;
  region_top_ = 1, region_bottom_ = kRows;
  cursor_shown_ = -1;
  last_screen_ = nullptr;
}

// Relative moves stop at the margins of the scroll region and a line feed on
// its bottom row scrolls. Outside the region terminals disagree (some keep
// the cursor out of it, some pull it in), so while a region is set they are
// used only from and to rows inside it.
bool Renderer::DownAllowed(int from, int to) const {
  return region_set_ ? from >= region_top_ && to <= region_bottom_ : to <= region_bottom_;
}

bool Renderer::UpAllowed(int from, int to) const {
  return region_set_ ? from <= region_bottom_ && to >= region_top_ : to >= 1;
}

void Renderer::VerticalPart(Vertical v, int from_row, int row, ByteSink& out) {
  int k = std::abs(row - from_row);
  switch (v) {
    case Vertical::kStay:
      break;
    case Vertical::kRow:
      CursorRow(row, out);
      break;
    case Vertical::kDown:
      ControlSequence(k, 'B', out);
      break;
    case Vertical::kLineFeeds:
      out.Add(static_cast<std::size_t>(k), '\n');
      break;
    case Vertical::kUp:
      ControlSequence(k, 'A', out);
      break;
    case Vertical::kReverseIndex:
      ReverseIndex(out);
      break;
  }
}

void Renderer::HorizontalPart(Horizontal h, int from_column, int column, ByteSink& out) {
  int k = std::abs(column - from_column);
  switch (h) {
    case Horizontal::kStay:
      break;
    case Horizontal::kReturn:
      out.Add('\r');
      break;
    case Horizontal::kColumn:
      CursorColumn(column, out);
      break;
    case Horizontal::kReturnForward:
      out.Add('\r');
      ControlSequence(column - 1, 'C', out);
      break;
    case Horizontal::kForward:
      ControlSequence(k, 'C', out);
      break;
    case Horizontal::kBack:
      ControlSequence(k, 'D', out);
      break;
    case Horizontal::kBackspaces:
      out.Add(static_cast<std::size_t>(k), '\b');
      break;
  }
}

std::size_t Renderer::VerticalLength(Vertical v, int from_row, int row) {
  int k = std::abs(row - from_row);
  switch (v) {
    case Vertical::kStay:
      return 0;
    case Vertical::kRow:
      return CursorRowLength(row);
    case Vertical::kDown:
    case Vertical::kUp:
      return ControlSequenceLength(k);
    case Vertical::kLineFeeds:
      return static_cast<std::size_t>(k);
    case Vertical::kReverseIndex:
      return kReverseIndexLength;
  }
  return 0;
}

std::size_t Renderer::HorizontalLength(Horizontal h, int from_column, int column) {
  int k = std::abs(column - from_column);
  switch (h) {
    case Horizontal::kStay:
      return 0;
    case Horizontal::kReturn:
      return 1;
    case Horizontal::kColumn:
      return CursorColumnLength(column);
    case Horizontal::kReturnForward:
      return 1 + ControlSequenceLength(column - 1);
    case Horizontal::kForward:
    case Horizontal::kBack:
      return ControlSequenceLength(k);
    case Horizontal::kBackspaces:
      return static_cast<std::size_t>(k);
  }
  return 0;
}

Renderer::MotionPlan Renderer::PlanMotion(int from_row, int from_column, int row, int column,
                                          std::size_t* length) const {
  if (from_row == row && from_column == column && from_row != 0 && from_column != 0) {
    *length = 0;
    return MotionPlan{false, Vertical::kStay, Horizontal::kStay};
  }
  const std::size_t cup = CursorPositionLength(row, column);
  MotionPlan plan{true, Vertical::kStay, Horizontal::kStay};
  *length = cup;
  if (from_row == 0) return plan;
  auto vertical = [&](Vertical v) { return VerticalLength(v, from_row, row); };
  auto horizontal = [&](Horizontal h) { return HorizontalLength(h, from_column, column); };
  // Each part takes the first of its shortest forms.
  auto consider_vertical = [&](Vertical v, Vertical* best, std::size_t* best_length) {
    std::size_t length = vertical(v);
    if (length < *best_length) *best = v, *best_length = length;
  };
  auto consider_horizontal = [&](Horizontal h, Horizontal* best, std::size_t* best_length) {
    std::size_t length = horizontal(h);
    if (length < *best_length) *best = h, *best_length = length;
  };

  // A form the terminal lacks is never chosen: it costs more than any cursor position.
  constexpr std::size_t kNone = 1 << 20;
  Vertical v = Vertical::kStay;
  std::size_t v_length = 0;
  if (row != from_row) {
    v = Vertical::kRow, v_length = ops_.vertical_address ? vertical(Vertical::kRow) : kNone;
    if (row > from_row && DownAllowed(from_row, row)) {
      if (ops_.relative_moves) consider_vertical(Vertical::kDown, &v, &v_length);
      consider_vertical(Vertical::kLineFeeds, &v, &v_length);
    } else if (row < from_row && UpAllowed(from_row, row)) {
      if (ops_.relative_moves) consider_vertical(Vertical::kUp, &v, &v_length);
      // A reverse index moves one row.
      if (from_row - row == 1 && ops_.reverse_index)
        consider_vertical(Vertical::kReverseIndex, &v, &v_length);
    }
  }
  // After column 80 the column is unknown (0): only absolute moves do.
  Horizontal h = Horizontal::kStay;
  std::size_t h_length = 0;
  if (column != from_column || from_column == 0) {
    if (column == 1) {
      h = Horizontal::kReturn, h_length = horizontal(Horizontal::kReturn);
    } else {
      h = Horizontal::kColumn;
      h_length = ops_.horizontal_address ? horizontal(Horizontal::kColumn) : kNone;
      if (ops_.relative_moves) consider_horizontal(Horizontal::kReturnForward, &h, &h_length);
      if (from_column != 0 && column > from_column) {
        if (ops_.relative_moves) consider_horizontal(Horizontal::kForward, &h, &h_length);
      } else if (from_column != 0) {
        if (ops_.relative_moves) consider_horizontal(Horizontal::kBack, &h, &h_length);
        consider_horizontal(Horizontal::kBackspaces, &h, &h_length);
      }
    }
  }
  if (v_length + h_length < cup) plan = MotionPlan{false, v, h}, *length = v_length + h_length;
  return plan;
}

void Renderer::Motion(int from_row, int from_column, int row, int column, ByteSink& out) const {
  std::size_t length;
  MotionPlan plan = PlanMotion(from_row, from_column, row, column, &length);
  if (plan.absolute) {
    CursorPosition(row, column, out);
    return;
  }
  VerticalPart(plan.vertical, from_row, row, out);
  HorizontalPart(plan.horizontal, from_column, column, out);
}

std::size_t Renderer::MotionLength(int from_row, int from_column, int row, int column) const {
  std::size_t length;
  PlanMotion(from_row, from_column, row, column, &length);
  return length;
}

void Renderer::MoveTo(int row, int column, ByteSink& out) {
  if (row_ == row && column_ == column) return;
  Motion(row_, column_, row, column, out);
  row_ = row;
  column_ = column;
}

void Renderer::AttributeChange(int from, std::uint8_t attr, bool blank, ByteSink& out) const {
  int to = Target(from, attr, blank);
  if (from == to) return;
  if (!out.keeps()) {
    out.Count(ChangeLength(from, attr, blank));
    return;
  }
  [[maybe_unused]] const std::size_t start = out.size();
  if (from < 0) {
    vt::ColourSequence(static_cast<std::uint8_t>(to), depth_, out);
  } else {
    ControlIntroducer(out);
    bool first = true;
    auto next = [&] {
      if (!first) out.Add(';');
      first = false;
    };
    int was_fg = from & 0x0F, fg = to & 0x0F;
    if (depth_ == ColourDepth::kEight) {
      // Bold stands for the bright half: set or clear it only when that changes.
      if ((was_fg & 8) != (fg & 8)) next(), out.Add(fg & 8 ? "1" : "22");
      if ((was_fg & 7) != (fg & 7)) next(), out.AddNumber(30 + AnsiColour(fg & 7));
    } else if (was_fg != fg) {
      next(), ForegroundParameters(fg, depth_, out);
    }
    if (Background(from) != Background(to))
      next(), BackgroundParameters((to >> 4) & 7, depth_, out);
    if ((from & 0x80) != (to & 0x80)) next(), out.Add(to & 0x80 ? "5" : "25");
    out.Add('m');
  }
  // The planner's count must be what is written, or its choices are not the shortest.
  assert(out.size() - start == ChangeLength(from, attr, blank));
}

// AttributeChange's bytes, counted part by part from the lengths of the
// colour parameters without making them.
std::size_t Renderer::ChangeLength(int from, std::uint8_t attr, bool blank) const {
  int to = Target(from, attr, blank);
  if (from == to) return 0;
  if (from < 0) return colour_length_[to];
  std::size_t length = 3;  // ESC [ ... m
  int parameters = 0;
  auto add = [&](std::size_t n) { length += n, ++parameters; };
  int was_fg = from & 0x0F, fg = to & 0x0F;
  if (depth_ == ColourDepth::kEight) {
    if ((was_fg & 8) != (fg & 8)) add(fg & 8 ? 1 : 2);
    if ((was_fg & 7) != (fg & 7)) add(2);
  } else if (was_fg != fg) {
    add(foreground_length_[fg]);
  }
  if (Background(from) != Background(to)) add(background_length_[(to >> 4) & 7]);
  if ((from & 0x80) != (to & 0x80)) add(to & 0x80 ? 1 : 2);
  return length + (parameters - 1);  // the separators
}

void Renderer::SetAttribute(std::uint8_t attr, bool blank, ByteSink& out) {
  int to = Target(attr_, attr, blank);
  if (to == attr_) return;
  AttributeChange(attr_, attr, blank, out);
  attr_ = to;
}

void Renderer::WriteCell(int row, int column, const Cell& cell, ByteSink& out) {
  MoveTo(row, column, out);
  bool blank = IsBlank(cell);
  SetAttribute(cell.attr, blank, out);
  Glyph(cell, out);
  Cell shown{blank ? std::uint8_t{' '} : cell.ch, static_cast<std::uint8_t>(attr_)};
  shadow_[row - 1][column - 1] = Pack(shown);
  if (column == kColumns) {
    // Past the last column terminals disagree (pending wrap, or a wider
    // screen); the row stays, the column is unknown.
    column_ = 0;
  } else {
    ++column_;
  }
}

std::size_t Renderer::ReachCost(const Screen& screen, int row, int column) const {
  const Cell& target = screen.At(row, column);
  std::size_t jump =
      MotionLength(row_, column_, row, column) + ChangeLength(attr_, target.attr, IsBlank(target));
  return std::min(jump, ThroughCost(screen, row, column));
}

std::size_t Renderer::LeastReachCost(const Screen& screen, int row, int column) const {
  // Any motion to another row takes a byte, to another column one more;
  // writing through moves along the row only, and its colour changes are
  // those of the cells it passes.
  std::size_t least = (row != row_) + (column != column_);
  bool through =
      row_ == row && column_ != 0 && column_ < column && column - column_ <= kMaxWrittenThrough;
  if (!through) {
    const Cell& target = screen.At(row, column);
    least += ChangeLength(attr_, target.attr, IsBlank(target));
  }
  return least;
}

std::size_t Renderer::ThroughCost(const Screen& screen, int row, int column) const {
  if (row_ != row || column_ == 0 || column_ >= column || column - column_ > kMaxWrittenThrough)
    return SIZE_MAX;
  ByteSink through;
  int attr = attr_;
  for (int g = column_; g <= column; ++g) {
    const Cell& c = screen.At(row, g);
    const bool blank = IsBlank(c);
    const int to = Target(attr, c.attr, blank);
    if (to != attr) through.Count(ChangeLength(attr, c.attr, blank));
    if (g < column) Glyph(c, through);
    attr = to;
  }
  return through.size();
}

void Renderer::Reach(const Screen& screen, int row, int column, ByteSink& out) {
  std::size_t through = ThroughCost(screen, row, column);
  if (through != SIZE_MAX) {
    // Writing the cells in between may be shorter than jumping over them.
    const Cell& target = screen.At(row, column);
    std::size_t jump = MotionLength(row_, column_, row, column) +
                       ChangeLength(attr_, target.attr, IsBlank(target));
    if (through < jump) {
      for (int g = column_; g < column; ++g) WriteCell(row, g, screen.At(row, g), out);
      return;
    }
  }
  MoveTo(row, column, out);
}

void Renderer::SetRegion(int top, int bottom, ByteSink& out) {
  if (region_set_ && region_top_ == top && region_bottom_ == bottom) return;
  ScrollRegion(top, bottom, out);
  region_set_ = true;
  region_top_ = top;
  region_bottom_ = bottom;
  row_ = column_ = 1;  // setting the region homes the cursor
}

bool Renderer::ReplayMove(const ScrollMove& move, bool line_ops, const Screen& screen,
                          ByteSink& out) {
  int top = move.top, bottom = move.bottom, n = move.lines;
  int height = bottom - top + 1;
  if (n <= 0 || n >= height) return false;
  // The rows that come in are filled with the current background, where the
  // terminal erases in it: take the one most of their blanks want.
  int first_new = move.up ? bottom - n + 1 : top;
  int fill = 0;
  if (background_erase_) {
    std::array<int, 8> blanks{};
    for (int r = first_new; r < first_new + n; ++r)
      for (int c = 1; c <= kColumns; ++c)
        if (IsBlank(screen.At(r, c))) ++blanks[(screen.At(r, c).attr >> 4) & 7];
    fill = static_cast<int>(std::max_element(blanks.begin(), blanks.end()) - blanks.begin());
    if (blanks[fill] == 0 && attr_ >= 0) fill = (attr_ >> 4) & 7;
  }

  // Index and reverse index scroll the region when the cursor is on its
  // bottom or top row; deleting or inserting lines on row `top` scrolls the
  // rows from there to the region's bottom, so the region may start higher.
  if (!line_ops || !region_set_ || region_bottom_ != bottom || region_top_ > top)
    SetRegion(top, bottom, out);
  if (background_erase_) SetAttribute(static_cast<std::uint8_t>(fill << 4), true, out);
  int row = line_ops || !move.up ? top : bottom;
  int column = 1;  // any column does; keep the cursor's if that is shorter
  if (row_ != 0 && column_ != 0 &&
      MotionLength(row_, column_, row, column_) < MotionLength(row_, column_, row, 1))
    column = column_;
  MoveTo(row, column, out);
  if (line_ops) {
    ControlSequence(n, move.up ? 'M' : 'L', out);
    column_ = 0;  // some terminals put the cursor in column 1, others leave it
  } else {
    for (int i = 0; i < n; ++i) {
      if (move.up) {
        out.Add('\n');
      } else {
        ReverseIndex(out);
      }
    }
  }

  // Elsewhere the new rows show the terminal's own colours, which no cell of the model has.
  const std::int32_t blank =
      background_erase_ ? Pack(Cell{' ', static_cast<std::uint8_t>(attr_)}) : kUnknown;
  if (move.up) {
    for (int r = top; r <= bottom - n; ++r) shadow_[r - 1] = shadow_[r + n - 1];
  } else {
    for (int r = bottom; r >= top + n; --r) shadow_[r - 1] = shadow_[r - n - 1];
  }
  for (int r = first_new; r < first_new + n; ++r) shadow_[r - 1].fill(blank);
  return true;
}

void Renderer::WriteSpan(const Screen& screen, int r, int first, int last, ByteSink& out) {
  for (int c = first; c <= last; ++c) {
    const Cell& cell = screen.At(r, c);
    if (Shows(shadow_[r - 1][c - 1], cell)) continue;
    if (IsBlank(cell) && background_erase_ && ops_.erase_characters) {
      // A run of blanks of one background may be erased at once.
      int end = c, last_wrong = c;
      while (end < last && IsBlank(screen.At(r, end + 1)) &&
             Background(screen.At(r, end + 1).attr) == Background(cell.attr)) {
        ++end;
        if (!Shows(shadow_[r - 1][end - 1], screen.At(r, end))) last_wrong = end;
      }
      int next = 0;  // the next cell to write in this span, if any
      for (int g = last_wrong + 1; g <= last && !next; ++g)
        if (!Shows(shadow_[r - 1][g - 1], screen.At(r, g))) next = g;
      int count = last_wrong - c + 1;
      std::size_t erase = ControlSequenceLength(count);
      std::size_t spaces = static_cast<std::size_t>(count);
      if (next) {
        erase += MotionLength(r, c, r, next);
        spaces += MotionLength(r, last_wrong == kColumns ? 0 : last_wrong + 1, r, next);
      }
      if (erase < spaces) {
        Reach(screen, r, c, out);
        SetAttribute(cell.attr, true, out);
        ControlSequence(count, 'X', out);
        const std::int32_t blank = Pack(Cell{' ', static_cast<std::uint8_t>(attr_)});
        for (int g = c; g <= last_wrong; ++g) shadow_[r - 1][g - 1] = blank;
        c = last_wrong;
        continue;
      }
    }
    Reach(screen, r, c, out);
    WriteCell(r, c, cell, out);
  }
}

Renderer::Changed Renderer::FindChanged(const Screen& screen) const {
  // Most cells of a frame are unchanged and show exactly what the model
  // holds: eight at a time are compared that way first.
  constexpr int kGroup = 8;
  static_assert(kColumns % kGroup == 0);
  Changed changed;
  for (int r = 1; r <= kRows; ++r) {
    const auto& shown = shadow_[r - 1];
    const Cell* cells = &screen.At(r, 1);
    int first = 0, last = 0;
    for (int g = 0; g < kColumns; g += kGroup) {
      bool same = true;
      for (int i = g; i < g + kGroup; ++i) same &= shown[i] == Pack(cells[i]);
      if (same) continue;
      for (int i = g; i < g + kGroup; ++i) {
        if (Shows(shown[i], cells[i])) continue;
        if (!first) first = i + 1;
        last = i + 1;
      }
    }
    if (first) changed.spans[changed.count++] = Span{r, first, last};
  }
  return changed;
}

std::vector<Renderer::Run> Renderer::Runs(const Screen& screen, const Changed& changed) const {
  std::vector<Run> runs;
  for (int k = 0; k < changed.count; ++k) {
    const Span& span = changed.spans[k];
    const int r = span.row;
    Run* open = nullptr;
    for (int c = span.first; c <= span.last; ++c) {
      const Cell& cell = screen.At(r, c);
      if (Shows(shadow_[r - 1][c - 1], cell)) continue;
      bool blank = IsBlank(cell);
      if (open && c - open->last <= kMaxWrittenThrough) {
        // A blank goes with any run of its background; a blank run takes the
        // attribute of the first character that joins it.
        bool fits = blank         ? Background(cell.attr) == Background(open->attr)
                    : open->blank ? Background(cell.attr) == Background(open->attr)
                                  : cell.attr == open->attr;
        if (fits) {
          if (!blank && open->blank) open->attr = cell.attr, open->blank = false;
          open->last = c;
          continue;
        }
      }
      runs.push_back(Run{r, c, c, cell.attr, blank});
      open = &runs.back();
    }
  }
  return runs;
}

// Writing a frame's changes touches only the cursor, the colours and the
// changed rows of the shadow, so trying one order and then another saves and
// puts back just those rather than the whole renderer.
void Renderer::Save(const Changed& changed, Saved* saved) const {
  saved->row = row_, saved->column = column_, saved->attr = attr_;
  for (int k = 0; k < changed.count; ++k) saved->rows[k] = shadow_[changed.spans[k].row - 1];
}

void Renderer::Restore(const Changed& changed, const Saved& saved) {
  row_ = saved.row, column_ = saved.column, attr_ = saved.attr;
  for (int k = 0; k < changed.count; ++k) shadow_[changed.spans[k].row - 1] = saved.rows[k];
}

void Renderer::WriteChanges(const Screen& screen, ByteSink& out) {
  const Changed changed = FindChanged(screen);
  if (changed.count == 0) return;
  std::vector<Run> runs = Runs(screen, changed);
  if (runs.size() > kMaxOrderedRuns) {
    for (int k = 0; k < changed.count; ++k) {
      const Span& span = changed.spans[k];
      WriteSpan(screen, span.row, span.first, span.last, out);
    }
    return;
  }
  Saved before;
  Save(changed, &before);
  std::string by_rows;
  ByteSink rows_out(&by_rows);
  for (int k = 0; k < changed.count; ++k) {
    const Span& span = changed.spans[k];
    WriteSpan(screen, span.row, span.first, span.last, rows_out);
  }
  Saved after_rows;
  Save(changed, &after_rows);
  Restore(changed, before);
  // The same runs, each time the one cheapest to reach from where the last
  // left the cursor and colours (on a tie the first in reading order).
  std::string by_nearness;
  ByteSink nearest_out(&by_nearness);
  std::vector<bool> done(runs.size(), false);
  for (std::size_t k = 0; k < runs.size(); ++k) {
    std::size_t best = 0, best_cost = SIZE_MAX;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (done[i]) continue;
      // A run whose least possible cost is no less than the best so far
      // cannot be taken, so its motion need not be planned.
      if (LeastReachCost(screen, runs[i].row, runs[i].first) >= best_cost) continue;
      std::size_t cost = ReachCost(screen, runs[i].row, runs[i].first);
      if (cost < best_cost) best = i, best_cost = cost;
    }
    done[best] = true;
    WriteSpan(screen, runs[best].row, runs[best].first, runs[best].last, nearest_out);
  }
  if (by_nearness.size() < by_rows.size()) {
    out.Add(by_nearness);
  } else {
    Restore(changed, after_rows);
    out.Add(by_rows);
  }
}

bool Renderer::Showing(const Screen& screen, const CursorState& cursor) const {
  return cleared_ && last_screen_ == &screen && last_version_ == screen.version() &&
         last_cursor_.row == cursor.row && last_cursor_.column == cursor.column &&
         last_cursor_.visible == cursor.visible;
}

void Renderer::Clear(ByteSink& out) {
  ResetAndClear(out, ops_.scroll_region);
  row_ = column_ = 1;
  attr_ = -1;
  region_set_ = false;
  region_top_ = 1, region_bottom_ = kRows;
  cleared_ = true;
}

std::vector<ScrollMove> Renderer::MergeMoves(const std::vector<ScrollMove>& moves) {
  std::vector<ScrollMove> merged;
  for (const ScrollMove& m : moves) {
    if (!merged.empty()) {
      ScrollMove& last = merged.back();
      if (last.top == m.top && last.bottom == m.bottom && last.left == m.left &&
          last.right == m.right && last.up == m.up) {
        last.lines += m.lines;
        continue;
      }
    }
    merged.push_back(m);
  }
  return merged;
}

void Renderer::ReplayWherePays(const Screen& screen, const std::vector<ScrollMove>& moves,
                               ByteSink& out) {
  // Without a region the terminal scrolls only as a whole, which may be taller than the model.
  if (!ops_.scroll_region) return;
  for (const ScrollMove& m : moves) {
    if (m.lines <= 0 || m.lines > m.bottom - m.top) continue;  // it blanked its rectangle
    Renderer without = *this;
    std::size_t shortest = Length([&](ByteSink& bytes) { without.WriteChanges(screen, bytes); });
    int choice = -1;
    for (bool line_ops : {false, true}) {
      // Scrolling down by index takes reverse index; the line operations take IL and DL.
      if (line_ops ? !ops_.insert_delete_lines : !m.up && !ops_.reverse_index) continue;
      Renderer with = *this;
      ByteSink bytes;
      if (!with.ReplayMove(m, line_ops, screen, bytes)) break;
      with.WriteChanges(screen, bytes);
      if (bytes.size() < shortest) shortest = bytes.size(), choice = line_ops;
    }
    if (choice >= 0) ReplayMove(m, choice == 1, screen, out);
  }
}

void Renderer::SetCursorShown(bool shown, ByteSink& out) {
  if (cursor_shown_ == static_cast<int>(shown) || !ops_.cursor_visibility) return;
  CursorShown(shown, out);
  cursor_shown_ = shown;
}

void Renderer::PlaceCursor(const CursorState& cursor, ByteSink& out) {
  if (cursor.visible) {
    MoveTo(cursor.row, cursor.column, out);
    SetCursorShown(true, out);
  } else {
    SetCursorShown(false, out);
  }
}

void Renderer::Render(const Screen& screen, std::string* out) {
  Render(screen, moves_.Take(screen), out);
}

void Renderer::Render(const Screen& screen, const std::vector<ScrollMove>& moves,
                      std::string* out) {
  const CursorState cursor{std::clamp(screen.CursorRow(), 1, kRows),
                           std::clamp(screen.CursorColumn(), 1, kColumns), screen.CursorVisible()};
  if (Showing(screen, cursor)) return;

  std::string body;
  ByteSink body_out(&body);
  if (!cleared_) {
    Clear(body_out);
  } else if (last_screen_ == &screen) {
    ReplayWherePays(screen, MergeMoves(moves), body_out);
  }
  WriteChanges(screen, body_out);

  // The cursor is hidden while cells are written, so it does not flicker across the frame.
  ByteSink frame(out);
  if (!body.empty()) SetCursorShown(false, frame);
  frame.Add(body);
  PlaceCursor(cursor, frame);

  last_screen_ = &screen;
  last_version_ = screen.version();
  last_cursor_ = cursor;
}

}  // namespace vt
