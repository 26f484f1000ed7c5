#include "console/renderer.h"

#include <algorithm>
#include <cstdio>

#include "console/cp437.h"

namespace console {

namespace {

// The CGA's 16 colours as the text-mode hardware shows them.
constexpr std::array<std::uint32_t, 16> kCgaRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Channel levels of the xterm 6x6x6 colour cube (entries 16..231).
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// Unchanged cells between two changed ones in a row are rewritten rather
// than jumped over when there are at most this many (a jump costs 4-8 bytes).
constexpr int kMaxRewrittenGap = 3;

int Distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

void AppendNumber(std::string* out, int n) { *out += std::to_string(n); }

}  // namespace

int Xterm256Colour(int cga) {
  std::uint32_t rgb = kCgaRgb[cga & 15];
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  int best = 16;
  int best_distance = 1 << 30;
  for (int ri = 0; ri < 6; ++ri)
    for (int gi = 0; gi < 6; ++gi)
      for (int bi = 0; bi < 6; ++bi) {
        int d = Distance(r, g, b, kCubeLevels[ri], kCubeLevels[gi], kCubeLevels[bi]);
        if (d < best_distance) best_distance = d, best = 16 + 36 * ri + 6 * gi + bi;
      }
  for (int i = 0; i < 24; ++i) {
    int level = 8 + 10 * i;
    int d = Distance(r, g, b, level, level, level);
    if (d < best_distance) best_distance = d, best = 232 + i;
  }
  return best;
}

int AnsiColour(int cga) {
  // CGA puts blue in bit 0 and red in bit 2; ANSI the other way round.
  return ((cga & 1) << 2) | (cga & 2) | ((cga & 4) >> 2);
}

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

void Renderer::Invalidate() {
  cleared_ = false;
  for (auto& row : shadow_) row.fill(kUnknown);
  row_ = column_ = 0;
  attr_ = -1;
  cursor_shown_ = -1;
  last_screen_ = nullptr;
}

void Renderer::MoveTo(int row, int column, std::string* out) {
  if (row_ == row && column_ == column) return;
  *out += "\x1b[";
  if (row_ != row) {
    AppendNumber(out, row);
    *out += ';';
    AppendNumber(out, column);
    *out += 'H';
  } else {
    AppendNumber(out, column);
    *out += 'G';
  }
  row_ = row;
  column_ = column;
}

void Renderer::SetAttribute(std::uint8_t attr, std::string* out) {
  if (attr_ == attr) return;
  if (attr_ < 0) {
    *out += ColourSequence(attr);
  } else {
    auto was = static_cast<std::uint8_t>(attr_);
    std::string p;
    auto add = [&p](const std::string& part) {
      if (!p.empty()) p += ';';
      p += part;
    };
    if ((was & 0x0F) != (attr & 0x0F)) add(ForegroundParameters(attr & 0x0F, depth_));
    if ((was & 0x70) != (attr & 0x70)) add(BackgroundParameters((attr >> 4) & 7, depth_));
    if ((was & 0x80) != (attr & 0x80)) add(attr & 0x80 ? "5" : "25");
    *out += "\x1b[" + p + "m";
  }
  attr_ = attr;
}

void Renderer::WriteCell(int row, int column, const Cell& cell, std::string* out) {
  MoveTo(row, column, out);
  SetAttribute(cell.attr, out);
  *out += Cp437Utf8(cell.ch);
  shadow_[row - 1][column - 1] = Pack(cell);
  if (column == kColumns) {
    // Past the last column terminals disagree (pending wrap, or a wider screen).
    row_ = column_ = 0;
  } else {
    ++column_;
  }
}

void Renderer::ReplayMove(const ScrollMove& move, const Screen& screen, std::string* out) {
  int top = move.top, bottom = move.bottom, n = move.lines;
  int height = bottom - top + 1;
  if (n <= 0 || n >= height) return;
  // The terminal scrolls whole rows; weigh the cells left to write either way.
  auto differs = [&](int row, int column, std::int32_t shown) {
    return shown == kUnknown || shown != Pack(screen.At(row, column));
  };
  int without = 0, with = 0;
  for (int r = top; r <= bottom; ++r) {
    int from = move.up ? r + n : r - n;  // the shadow row that would land on r
    for (int c = 1; c <= kColumns; ++c) {
      without += differs(r, c, shadow_[r - 1][c - 1]);
      with += (from < top || from > bottom) ? 1 : differs(r, c, shadow_[from - 1][c - 1]);
    }
  }
  // About two bytes a cell against the scroll's own sequences.
  if ((without - with) * 2 <= 16 + 2 * n) return;

  *out += "\x1b[";
  AppendNumber(out, top);
  *out += ';';
  AppendNumber(out, bottom);
  *out += 'r';
  row_ = column_ = 0;  // setting the region homes the cursor
  MoveTo(move.up ? bottom : top, 1, out);
  for (int i = 0; i < n; ++i)
    *out += move.up ? "\x1b"
                      "D"
                    : "\x1b"
                      "M";
  *out += "\x1b[r";
  row_ = column_ = 0;

  if (move.up) {
    for (int r = top; r <= bottom - n; ++r) shadow_[r - 1] = shadow_[r + n - 1];
    for (int r = bottom - n + 1; r <= bottom; ++r) shadow_[r - 1].fill(kUnknown);
  } else {
    for (int r = bottom; r >= top + n; --r) shadow_[r - 1] = shadow_[r - n - 1];
    for (int r = top; r < top + n; ++r) shadow_[r - 1].fill(kUnknown);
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
    for (const ScrollMove& m : merged) ReplayMove(m, screen, &body);
  }

  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Cell& cell = screen.At(r, c);
      if (shadow_[r - 1][c - 1] == Pack(cell)) continue;
      // Close a short gap by rewriting the cells in between, if that needs no colour change.
      if (row_ == r && column_ < c && c - column_ <= kMaxRewrittenGap) {
        bool same_colours = true;
        for (int g = column_; g < c; ++g) same_colours &= screen.At(r, g).attr == attr_;
        if (same_colours)
          for (int g = column_; g < c; ++g) WriteCell(r, g, screen.At(r, g), &body);
      }
      WriteCell(r, c, cell, &body);
    }
  }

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

}  // namespace console
