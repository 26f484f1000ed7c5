// A model of a VT100-style terminal for tests: bytes sent to a terminal are
// played on it, and its cells, cursor and colours are then checked directly.
//
// Just enough of a VT100 for what the renderer sends: cursor moves (absolute,
// relative within the scroll region's margins, CR, LF, BS), SGR, erase
// display and erase characters, scroll region with index and reverse index,
// insert and delete line, the character sets G0 and G1 (ASCII or DEC line
// drawing, chosen with ESC ( and ESC ), shifted with SO and SI), and UTF-8 text. Erasing and
// scrolling fill with blanks of the current background, as terminals with background-colour erase
// do, or, with `background_erase` off, of the terminal's default colours, as GNU screen does; an
// erase with the default background does not pass for a CGA black. Where terminals disagree the
// model reports an error: after column 80 the column is unknown (a relative move, an erase or a
// character before an absolute column move), and while a region is set, relative vertical moves
// from or to rows outside it.
// A terminal with fewer sequences is modelled by naming the final bytes of
// the control sequences it lacks in `lacking` ('X' erase characters, 'L' and
// 'M' line operations, 'd' and 'G' row and column moves, 'r' the region, 'h'
// and 'l' the cursor's modes), and `lacks_reverse_index` for ESC M: the
// model reports each one it is sent.
// Direct colours (38;2 and 48;2) are kept as kDirect | 0xRRGGBB.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/screen.h"
#include "model/utf8.h"

namespace testing_support {

class Vt {
 public:
  struct Glyph {
    char32_t cp = U'?';
    int fg = -1, bg = -1;
    bool blink = false;
  };
  Glyph cells[console::kRows][console::kColumns];
  int row = 1, col = 1;
  bool column_unknown = false;
  bool cursor_shown = true;
  bool background_erase = true;
  std::string lacking;
  bool lacks_reverse_index = false;
  // The designated sets ('B' ASCII, '0' line drawing) and whether G1 is in use.
  char g0 = 'B', g1 = 'B';
  bool shifted = false;
  std::string errors;
  // What a character of the line-drawing set shows as: a glyph no model cell has.
  static constexpr char32_t kLineDrawing = 0xE000;
  static constexpr int kDirect = 1 << 24;

  void Play(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        i = Escape(bytes, i);
      } else if (c == '\a') {
        ++bells;
        ++i;
      } else if (c == '\r') {
        col = 1, column_unknown = false;
        ++i;
      } else if (c == '\n') {
        LineFeed();
        ++i;
      } else if (c == 0x0e || c == 0x0f) {
        shifted = c == 0x0e;
        ++i;
      } else if (c == '\b') {
        NeedColumn("backspace");
        if (col > 1) --col;
        ++i;
      } else if (c < 0x20 || c == 0x7f) {
        errors += "control byte " + std::to_string(c) + "; ";
        ++i;
      } else {
        i = Text(bytes, i);
      }
    }
  }
  int bells = 0;

 private:
  int fg_ = -1, bg_ = -1;
  bool blink_ = false;
  int top_ = 1, bottom_ = console::kRows;

  Glyph Blank() const {
    return background_erase ? Glyph{U' ', fg_, bg_, false} : Glyph{U' ', -1, -1, false};
  }

  void NeedColumn(const char* what) {
    if (column_unknown) errors += std::string(what) + " after column 80; ";
  }
  // Outside a set region terminals disagree on relative vertical moves.
  void NeedInsideRegion(const char* what, int to) {
    bool region_set = top_ != 1 || bottom_ != console::kRows;
    if (region_set && (row < top_ || row > bottom_ || to < top_ || to > bottom_))
      errors += std::string(what) + " outside the scroll region; ";
  }
  void LineFeed() {
    NeedInsideRegion("line feed", row == bottom_ ? row : row + 1);
    if (row == bottom_)
      ScrollUp();
    else if (row < console::kRows)
      ++row;
  }

  void ScrollUp() {
    for (int r = top_; r < bottom_; ++r)
      for (int c = 0; c < console::kColumns; ++c) cells[r - 1][c] = cells[r][c];
    for (int c = 0; c < console::kColumns; ++c) cells[bottom_ - 1][c] = Blank();
  }
  void ScrollDown() {
    for (int r = bottom_; r > top_; --r)
      for (int c = 0; c < console::kColumns; ++c) cells[r - 1][c] = cells[r - 2][c];
    for (int c = 0; c < console::kColumns; ++c) cells[top_ - 1][c] = Blank();
  }

  std::size_t Escape(const std::string& b, std::size_t i) {
    if (i + 1 >= b.size()) {
      errors += "cut escape; ";
      return b.size();
    }
    char kind = b[i + 1];
    if (kind == 'D') {
      LineFeed();
      return i + 2;
    }
    if (kind == 'M') {
      if (lacks_reverse_index) errors += "unsupported reverse index; ";
      NeedInsideRegion("reverse index", row == top_ ? row : row - 1);
      if (row == top_)
        ScrollDown();
      else if (row > 1)
        --row;
      return i + 2;
    }
    if (kind == '(' || kind == ')') {
      if (i + 2 >= b.size()) {
        errors += "cut escape; ";
        return b.size();
      }
      (kind == '(' ? g0 : g1) = b[i + 2];
      return i + 3;
    }
    if (kind != '[') {
      errors += "unknown escape; ";
      return i + 2;
    }
    std::size_t j = i + 2;
    bool priv = j < b.size() && b[j] == '?';
    if (priv) ++j;
    std::vector<int> p;
    std::string number;
    while (j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';')) {
      if (b[j] == ';') {
        p.push_back(number.empty() ? 0 : std::stoi(number));
        number.clear();
      } else {
        number += b[j];
      }
      ++j;
    }
    if (!number.empty() || !p.empty()) p.push_back(number.empty() ? 0 : std::stoi(number));
    if (j >= b.size()) {
      errors += "cut csi; ";
      return b.size();
    }
    char final = b[j];
    if (lacking.find(final) != std::string::npos)
      errors += std::string("unsupported csi ") + final + "; ";
    auto arg = [&](std::size_t k, int def) { return k < p.size() && p[k] ? p[k] : def; };
    if (priv && p == std::vector<int>{25} && (final == 'h' || final == 'l')) {
      cursor_shown = final == 'h';
    } else if (final == 'H') {
      row = arg(0, 1), col = arg(1, 1);
      column_unknown = false;
    } else if (final == 'G') {
      col = arg(0, 1);
      column_unknown = false;
    } else if (final == 'd') {
      row = arg(0, 1);
    } else if (final == 'A') {
      // Up and down stop at a margin the cursor starts inside of.
      NeedInsideRegion("cursor up", row - arg(0, 1));
      row = std::max(row >= top_ ? top_ : 1, row - arg(0, 1));
    } else if (final == 'B') {
      NeedInsideRegion("cursor down", row + arg(0, 1));
      row = std::min(row <= bottom_ ? bottom_ : console::kRows, row + arg(0, 1));
    } else if (final == 'C') {
      NeedColumn("cursor forward");
      col = std::min(console::kColumns, col + arg(0, 1));
    } else if (final == 'D') {
      NeedColumn("cursor back");
      col = std::max(1, col - arg(0, 1));
    } else if (final == 'L' || final == 'M') {
      // Lines inserted or deleted at the cursor row move the rows below it
      // within the region; where the cursor ends up in its row differs.
      if (row >= top_ && row <= bottom_) {
        int saved_top = top_;
        top_ = row;
        for (int k = std::min(arg(0, 1), bottom_ - row + 1); k > 0; --k)
          final == 'L' ? ScrollDown() : ScrollUp();
        top_ = saved_top;
      }
      column_unknown = true;
    } else if (final == 'X') {
      NeedColumn("erase");
      for (int c = col; c < std::min(console::kColumns + 1, col + arg(0, 1)); ++c)
        cells[row - 1][c - 1] = Blank();
    } else if (final == 'J' && arg(0, 0) == 2) {
      for (auto& r : cells)
        for (auto& g : r) g = Blank();
    } else if (final == 'r') {
      top_ = arg(0, 1), bottom_ = arg(1, console::kRows);
      row = col = 1;
      column_unknown = false;
    } else if (final == 'm') {
      Sgr(p.empty() ? std::vector<int>{0} : p);
    } else {
      errors += std::string("unknown csi ") + final + "; ";
    }
    return j + 1;
  }

  void Sgr(const std::vector<int>& p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      int v = p[k];
      if (v == 0) {
        fg_ = bg_ = -1, blink_ = false, bold_ = false;
      } else if (v == 1) {
        bold_ = true;
      } else if (v == 22) {
        bold_ = false;
      } else if (v == 5) {
        blink_ = true;
      } else if (v == 25) {
        blink_ = false;
      } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        (v == 38 ? fg_ : bg_) = kDirect | p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
        k += 4;
      } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
        (v == 38 ? fg_ : bg_) = p[k + 2];
        k += 2;
      } else if (v >= 30 && v <= 37) {
        fg_ = v - 30;
      } else if (v >= 90 && v <= 97) {
        fg_ = v - 90 + 8;
      } else if (v >= 40 && v <= 47) {
        bg_ = v - 40;
      } else {
        errors += "unknown sgr " + std::to_string(v) + "; ";
      }
    }
  }
  bool bold_ = false;

  std::size_t Text(const std::string& b, std::size_t i) {
    const console::Utf8Char c = console::DecodeUtf8(std::string_view(b).substr(i));
    if (c.kind != console::Utf8Char::Kind::kCharacter) {
      errors += "malformed utf-8; ";
      return i + c.length;
    }
    char32_t cp = c.cp;
    if ((shifted ? g1 : g0) == '0' && cp >= 0x5f && cp <= 0x7e) cp = kLineDrawing + cp;
    NeedColumn("text");
    if (row >= 1 && row <= console::kRows && col >= 1 && col <= console::kColumns)
      cells[row - 1][col - 1] = Glyph{cp, bold_ ? fg_ + 8 : fg_, bg_, blink_};
    if (col == console::kColumns)
      column_unknown = true;
    else
      ++col;
    return i + c.length;
  }
};

}  // namespace testing_support
