#include "terminal/renderer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "console/colours.h"
#include "console/cp437.h"

namespace terminal {

using console::Cell;
using console::kColumns;
using console::kRows;
using console::Screen;
using console::ScrollMove;

namespace {

// The CGA's 16 colours as the text-mode hardware shows them.
constexpr std::array<std::uint32_t, 16> kCgaRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Channel levels of the xterm 6x6x6 colour cube (entries 16..231).
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// Unchanged cells between two changed ones in a row are weighed for writing
// through up to this many (no jump costs more than 8 bytes).
constexpr int kMaxWrittenThrough = 8;

// Frames with more runs of changed cells than this are written in reading
// order only; choosing an order costs time with the square of their number.
constexpr std::size_t kMaxOrderedRuns = 64;

int Distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

void AppendNumber(std::string* out, int n) { *out += std::to_string(n); }

}  // namespace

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
            if (d < best_distance) best_distance = d, best = 16 + 36 * ri + 6 * gi + bi;
          }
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

int AnsiColour(int cga) { return console::AnsiFromScreenColour(cga); }

namespace {

std::string ForegroundParameters(int fg, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::k256:
      return "38;5;" + std::to_string(Xterm256Colour(fg));
    case ColourDepth::kSixteen:
      return std::to_string((fg >= 8 ? 90 : 30) + AnsiColour(fg & 7));
    case ColourDepth::kEight:
      // Eight-colour terminals show the bright forms as bold.
      return std::string(fg >= 8 ? "1;" : "22;") + std::to_string(30 + AnsiColour(fg & 7));
  }
  return "";
}

std::string BackgroundParameters(int bg, ColourDepth depth) {
  if (depth == ColourDepth::k256) return "48;5;" + std::to_string(Xterm256Colour(bg));
  return std::to_string(40 + AnsiColour(bg & 7));
}

}  // namespace

namespace {

bool IsBlank(const Cell& c) { return c.ch == 0 || c.ch == ' '; }
int Background(int attr) { return attr & 0x70; }

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// The length of Csi(n, final).
int CsiLength(int n) { return 3 + (n == 1 ? 0 : Digits(n)); }

// A control sequence with one parameter, left out when it is the default 1.
std::string Csi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) AppendNumber(&s, n);
  s += final;
  return s;
}

// The attribute the terminal holds after setting `attr` from `from`: a blank
// keeps the foreground and blink it finds, as they do not show.
int Target(int from, std::uint8_t attr, bool blank) {
  if (!blank || from < 0) return attr;
  return (from & ~0x70) | Background(attr);
}

}  // namespace

std::string SgrParameters(std::uint8_t attr, ColourDepth depth) {
  std::string p = ForegroundParameters(attr & 0x0F, depth);
  if (depth == ColourDepth::kEight && (attr & 0x08) == 0) p.erase(0, 3);  // no "22;" after a reset
  p += ';' + BackgroundParameters((attr >> 4) & 7, depth);
  if (attr & 0x80) p += ";5";
  return p;
}

std::string Renderer::ColourSequence(std::uint8_t attr) const {
  return "\x1b[0;" + SgrParameters(attr, depth_) + "m";
}

bool Renderer::Shows(std::int32_t shown, const Cell& want) {
  if (shown == kUnknown) return false;
  if (shown == Pack(want)) return true;
  Cell cell{static_cast<std::uint8_t>(shown & 0xFF), static_cast<std::uint8_t>(shown >> 8)};
  return IsBlank(cell) && IsBlank(want) && Background(cell.attr) == Background(want.attr);
}

Renderer::Renderer(ColourDepth depth) : depth_(depth) {
  for (int fg = 0; fg < 16; ++fg)
    foreground_length_[fg] = static_cast<std::uint8_t>(ForegroundParameters(fg, depth).size());
  for (int bg = 0; bg < 8; ++bg)
    background_length_[bg] = static_cast<std::uint8_t>(BackgroundParameters(bg, depth).size());
  for (int attr = 0; attr < 256; ++attr)
    full_length_[attr] =
        static_cast<std::uint8_t>(ColourSequence(static_cast<std::uint8_t>(attr)).size());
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

Renderer::MotionPlan Renderer::PlanMotion(int from_row, int from_column, int row,
                                          int column) const {
  int cup =
      3 + (row != 1 || column != 1 ? Digits(row) : 0) + (column != 1 ? 1 + Digits(column) : 0);
  MotionPlan plan{true, Vertical::kStay, Horizontal::kStay, cup};
  if (from_row == 0) return plan;

  Vertical v = Vertical::kStay;
  int v_length = 0;
  if (row != from_row) {
    v = Vertical::kRow, v_length = 3 + Digits(row);
    int k = std::abs(row - from_row);
    if (row > from_row && DownAllowed(from_row, row)) {
      if (CsiLength(k) < v_length) v = Vertical::kDown, v_length = CsiLength(k);
      if (k < v_length) v = Vertical::kLineFeeds, v_length = k;
    } else if (row < from_row && UpAllowed(from_row, row)) {
      if (CsiLength(k) < v_length) v = Vertical::kUp, v_length = CsiLength(k);
      if (k == 1 && 2 < v_length) v = Vertical::kReverseIndex, v_length = 2;
    }
  }
  // After column 80 the column is unknown (0): only absolute moves do.
  Horizontal h = Horizontal::kStay;
  int h_length = 0;
  if (column != from_column || from_column == 0) {
    if (column == 1) {
      h = Horizontal::kReturn, h_length = 1;
    } else {
      h = Horizontal::kColumn, h_length = 3 + Digits(column);
      if (1 + CsiLength(column - 1) < h_length)
        h = Horizontal::kReturnForward, h_length = 1 + CsiLength(column - 1);
      if (from_column != 0 && column > from_column) {
        int k = column - from_column;
        if (CsiLength(k) < h_length) h = Horizontal::kForward, h_length = CsiLength(k);
      } else if (from_column != 0) {
        int k = from_column - column;
        if (CsiLength(k) < h_length) h = Horizontal::kBack, h_length = CsiLength(k);
        if (k < h_length) h = Horizontal::kBackspaces, h_length = k;
      }
    }
  }
  if (v_length + h_length < cup) plan = MotionPlan{false, v, h, v_length + h_length};
  return plan;
}

std::string Renderer::Motion(int from_row, int from_column, int row, int column) const {
  MotionPlan plan = PlanMotion(from_row, from_column, row, column);
  std::string s;
  if (plan.absolute) {
    s = "\x1b[";
    if (row != 1 || column != 1) AppendNumber(&s, row);
    if (column != 1) {
      s += ';';
      AppendNumber(&s, column);
    }
    s += 'H';
    return s;
  }
  int k = std::abs(row - from_row);
  switch (plan.vertical) {
    case Vertical::kStay:
      break;
    case Vertical::kRow:
      s = "\x1b[";
      AppendNumber(&s, row);
      s += 'd';
      break;
    case Vertical::kDown:
      s = Csi(k, 'B');
      break;
    case Vertical::kLineFeeds:
      s.assign(k, '\n');
      break;
    case Vertical::kUp:
      s = Csi(k, 'A');
      break;
    case Vertical::kReverseIndex:
      s = "\x1bM";
      break;
  }
  k = std::abs(column - from_column);
  switch (plan.horizontal) {
    case Horizontal::kStay:
      break;
    case Horizontal::kReturn:
      s += '\r';
      break;
    case Horizontal::kColumn:
      s += "\x1b[";
      AppendNumber(&s, column);
      s += 'G';
      break;
    case Horizontal::kReturnForward:
      s += '\r' + Csi(column - 1, 'C');
      break;
    case Horizontal::kForward:
      s += Csi(k, 'C');
      break;
    case Horizontal::kBack:
      s += Csi(k, 'D');
      break;
    case Horizontal::kBackspaces:
      s.append(k, '\b');
      break;
  }
  return s;
}

std::size_t Renderer::MotionLength(int from_row, int from_column, int row, int column) const {
  if (from_row == row && from_column == column && column != 0) return 0;
  return static_cast<std::size_t>(PlanMotion(from_row, from_column, row, column).length);
}

void Renderer::MoveTo(int row, int column, std::string* out) {
  if (row_ == row && column_ == column) return;
  *out += Motion(row_, column_, row, column);
  row_ = row;
  column_ = column;
}

std::string Renderer::AttributeChange(int from, std::uint8_t attr, bool blank) const {
  int to = Target(from, attr, blank);
  if (from == to) return "";
  if (from < 0) return ColourSequence(static_cast<std::uint8_t>(to));
  std::string p;
  auto add = [&p](const std::string& part) {
    if (!p.empty()) p += ';';
    p += part;
  };
  int was_fg = from & 0x0F, fg = to & 0x0F;
  if (depth_ == ColourDepth::kEight) {
    // Bold stands for the bright half: set or clear it only when that changes.
    if ((was_fg & 8) != (fg & 8)) add(fg & 8 ? "1" : "22");
    if ((was_fg & 7) != (fg & 7)) add(std::to_string(30 + AnsiColour(fg & 7)));
  } else if (was_fg != fg) {
    add(ForegroundParameters(fg, depth_));
  }
  if (Background(from) != Background(to)) add(BackgroundParameters((to >> 4) & 7, depth_));
  if ((from & 0x80) != (to & 0x80)) add(to & 0x80 ? "5" : "25");
  return "\x1b[" + p + "m";
}

std::size_t Renderer::ChangeLength(int from, std::uint8_t attr, bool blank) const {
  int to = Target(from, attr, blank);
  if (from == to) return 0;
  if (from < 0) return full_length_[to];
  std::size_t length = 2, parts = 0;  // ESC [ ... m, the parameters joined by ';'
  auto add = [&](std::size_t part) { length += part, ++parts; };
  int was_fg = from & 0x0F, fg = to & 0x0F;
  if (depth_ == ColourDepth::kEight) {
    if ((was_fg & 8) != (fg & 8)) add(fg & 8 ? 1 : 2);
    if ((was_fg & 7) != (fg & 7)) add(2);
  } else if (was_fg != fg) {
    add(foreground_length_[fg]);
  }
  if (Background(from) != Background(to)) add(background_length_[(to >> 4) & 7]);
  if ((from & 0x80) != (to & 0x80)) add(to & 0x80 ? 1 : 2);
  return length + parts;
}

void Renderer::SetAttribute(std::uint8_t attr, bool blank, std::string* out) {
  *out += AttributeChange(attr_, attr, blank);
  attr_ = Target(attr_, attr, blank);
}

void Renderer::WriteCell(int row, int column, const Cell& cell, std::string* out) {
  MoveTo(row, column, out);
  bool blank = IsBlank(cell);
  SetAttribute(cell.attr, blank, out);
  *out += blank ? " " : console::Cp437Utf8(cell.ch);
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
      (row_ == row && column_ == column ? 0 : Motion(row_, column_, row, column).size()) +
      AttributeChange(attr_, target.attr, IsBlank(target)).size();
  return std::min(jump, ThroughCost(screen, row, column));
}

std::size_t Renderer::ThroughCost(const Screen& screen, int row, int column) const {
  if (row_ != row || column_ == 0 || column_ >= column || column - column_ > kMaxWrittenThrough)
    return SIZE_MAX;
  std::size_t through = 0;
  int attr = attr_;
  for (int g = column_; g <= column; ++g) {
    const Cell& c = screen.At(row, g);
    through += ChangeLength(attr, c.attr, IsBlank(c));
    if (g < column) through += IsBlank(c) ? 1 : console::Cp437Utf8(c.ch).size();
    attr = Target(attr, c.attr, IsBlank(c));
  }
  return through;
}

void Renderer::Reach(const Screen& screen, int row, int column, std::string* out) {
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

void Renderer::SetRegion(int top, int bottom, std::string* out) {
  if (region_set_ && region_top_ == top && region_bottom_ == bottom) return;
  *out += "\x1b[";
  if (top != 1) AppendNumber(out, top);
  *out += ';';
  AppendNumber(out, bottom);
  *out += 'r';
  region_set_ = true;
  region_top_ = top;
  region_bottom_ = bottom;
  row_ = column_ = 1;  // setting the region homes the cursor
}

bool Renderer::ReplayMove(const ScrollMove& move, bool line_ops, const Screen& screen,
                          std::string* out) {
  int top = move.top, bottom = move.bottom, n = move.lines;
  int height = bottom - top + 1;
  if (n <= 0 || n >= height) return false;
  // The rows that come in are filled with the current background: take the
  // one most of their blanks want.
  int first_new = move.up ? bottom - n + 1 : top;
  std::array<int, 8> blanks{};
  for (int r = first_new; r < first_new + n; ++r)
    for (int c = 1; c <= kColumns; ++c)
      if (IsBlank(screen.At(r, c))) ++blanks[(screen.At(r, c).attr >> 4) & 7];
  int fill = static_cast<int>(std::max_element(blanks.begin(), blanks.end()) - blanks.begin());
  if (blanks[fill] == 0 && attr_ >= 0) fill = (attr_ >> 4) & 7;

  // Index and reverse index scroll the region when the cursor is on its
  // bottom or top row; deleting or inserting lines on row `top` scrolls the
  // rows from there to the region's bottom, so the region may start higher.
  if (!line_ops || !region_set_ || region_bottom_ != bottom || region_top_ > top)
    SetRegion(top, bottom, out);
  SetAttribute(static_cast<std::uint8_t>(fill << 4), true, out);
  int row = line_ops || !move.up ? top : bottom;
  int column = 1;  // any column does; keep the cursor's if that is shorter
  if (row_ != 0 && column_ != 0 &&
      MotionLength(row_, column_, row, column_) < MotionLength(row_, column_, row, 1))
    column = column_;
  MoveTo(row, column, out);
  if (line_ops) {
    *out += Csi(n, move.up ? 'M' : 'L');
    column_ = 0;  // some terminals put the cursor in column 1, others leave it
  } else {
    for (int i = 0; i < n; ++i) *out += move.up ? "\n" : "\x1bM";
  }

  const std::int32_t blank = Pack(Cell{' ', static_cast<std::uint8_t>(attr_)});
  if (move.up) {
    for (int r = top; r <= bottom - n; ++r) shadow_[r - 1] = shadow_[r + n - 1];
  } else {
    for (int r = bottom; r >= top + n; --r) shadow_[r - 1] = shadow_[r - n - 1];
  }
  for (int r = first_new; r < first_new + n; ++r) shadow_[r - 1].fill(blank);
  return true;
}

void Renderer::WriteSpan(const Screen& screen, int r, int first, int last, std::string* out) {
  for (int c = first; c <= last; ++c) {
    const Cell& cell = screen.At(r, c);
    if (Shows(shadow_[r - 1][c - 1], cell)) continue;
    if (IsBlank(cell)) {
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
      std::size_t erase = Csi(count, 'X').size();
      std::size_t spaces = static_cast<std::size_t>(count);
      if (next) {
        erase += MotionLength(r, c, r, next);
        spaces += MotionLength(r, last_wrong == kColumns ? 0 : last_wrong + 1, r, next);
      }
      if (erase < spaces) {
        Reach(screen, r, c, out);
        SetAttribute(cell.attr, true, out);
        *out += Csi(count, 'X');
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

std::vector<Renderer::Run> Renderer::Runs(const Screen& screen) const {
  std::vector<Run> runs;
  for (int r = 1; r <= kRows; ++r) {
    Run* open = nullptr;
    for (int c = 1; c <= kColumns; ++c) {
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

void Renderer::WriteChanges(const Screen& screen, std::string* out) {
  std::vector<Run> runs = Runs(screen);
  Renderer rows = *this;
  std::string by_rows;
  for (int r = 1; r <= kRows; ++r) rows.WriteSpan(screen, r, 1, kColumns, &by_rows);
  if (runs.size() > kMaxOrderedRuns) {
    *this = rows;
    *out += by_rows;
    return;
  }
  // The same runs, each time the one cheapest to reach from where the last
  // left the cursor and colours (on a tie the first in reading order).
  Renderer nearest = *this;
  std::string by_nearness;
  std::vector<bool> done(runs.size(), false);
  for (std::size_t k = 0; k < runs.size(); ++k) {
    std::size_t best = 0, best_cost = SIZE_MAX;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (done[i]) continue;
      std::size_t cost = nearest.ReachCost(screen, runs[i].row, runs[i].first);
      if (cost < best_cost) best = i, best_cost = cost;
    }
    done[best] = true;
    nearest.WriteSpan(screen, runs[best].row, runs[best].first, runs[best].last, &by_nearness);
  }
  if (by_nearness.size() < by_rows.size()) {
    *this = nearest;
    *out += by_nearness;
  } else {
    *this = rows;
    *out += by_rows;
  }
}

void Renderer::Render(const Screen& screen, const std::vector<ScrollMove>& moves,
                      std::string* out) {
  int cursor_row = std::clamp(screen.CursorRow(), 1, kRows);
  int cursor_column = std::clamp(screen.CursorColumn(), 1, kColumns);
  bool cursor_visible = screen.CursorVisible();
  if (cleared_ && last_screen_ == &screen && last_version_ == screen.version() &&
      last_cursor_row_ == cursor_row && last_cursor_column_ == cursor_column &&
      last_cursor_visible_ == cursor_visible)
    return;

  std::string body;
  if (!cleared_) {
    body += "\x1b[r\x1b[0m\x1b[H\x1b[2J";
    row_ = column_ = 1;
    attr_ = -1;
    region_set_ = false;
    region_top_ = 1, region_bottom_ = kRows;
    cleared_ = true;
  } else if (last_screen_ == &screen) {
    // Runs of the same move (a text printed line by line) scroll as one.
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
    // A move is replayed, by index or by line operations, when the frame
    // comes out shorter with it.
    for (const ScrollMove& m : merged) {
      if (m.lines <= 0 || m.lines > m.bottom - m.top) continue;  // it blanked its rectangle
      Renderer without = *this;
      std::string shortest;
      without.WriteChanges(screen, &shortest);
      int choice = -1;
      for (bool line_ops : {false, true}) {
        Renderer with = *this;
        std::string bytes;
        if (!with.ReplayMove(m, line_ops, screen, &bytes)) break;
        with.WriteChanges(screen, &bytes);
        if (bytes.size() < shortest.size()) shortest = std::move(bytes), choice = line_ops;
      }
      if (choice >= 0) ReplayMove(m, choice == 1, screen, &body);
    }
  }
  WriteChanges(screen, &body);

  std::string frame;
  if (!body.empty() && cursor_shown_ != 0) {
    frame += "\x1b[?25l";
    cursor_shown_ = 0;
  }
  frame += body;
  if (cursor_visible) {
    MoveTo(cursor_row, cursor_column, &frame);
    if (cursor_shown_ != 1) frame += "\x1b[?25h";
    cursor_shown_ = 1;
  } else if (cursor_shown_ != 0) {
    frame += "\x1b[?25l";
    cursor_shown_ = 0;
  }
  *out += frame;

  last_screen_ = &screen;
  last_version_ = screen.version();
  last_cursor_row_ = cursor_row;
  last_cursor_column_ = cursor_column;
  last_cursor_visible_ = cursor_visible;
}

}  // namespace terminal
