/*
 * Turns each kind of screen source into the cell bytes of one screen. Raw dumps and memory images
 * are checked and returned as they came. For ANSI art, CellsFromAnsi splits the bytes into
 * characters, line controls and escape sequences and replays them on an AnsiCanvas, which keeps
 * the cursor and colours between calls. Markup is split and converted by CodePageLines, then
 * printed on a console::Screen. A source that is refused throws ToolError, so a caller never gets
 * half a screen.
 */
#include "tools/screen_sources.h"

#include <algorithm>
#include <cstdio>

#include "archive/wad_format.h"
#include "archive/writer.h"
#include "console/colours.h"
#include "console/markup.h"
#include "console/memory_image.h"
#include "console/runtime_error.h"
#include "console/screen.h"
#include "tools/names.h"

namespace tools {

namespace {

using console::kColumns;
using console::kRows;
constexpr char kEndOfFile = 26;
constexpr char kEscape = 27;

// A 25-row screen that ANSI art is drawn on. Rows and columns count from 1. column_ stays within 1
// to kColumns, but row_ may pass kRows: moving there is allowed, and only Put throws when a
// character would land there.
class AnsiCanvas {
 public:
  explicit AnsiCanvas(const std::string& file) : file_(file), cells_(console::kScreenBytes, '\0') {
    // Cells the art never touches stay spaces in colour 7 on 0, not NUL bytes with attribute 0.
    for (int i = 0; i < console::kScreenBytes; i += 2) {
      cells_[i] = ' ';
      cells_[i + 1] = 0x07;
    }
  }

  void Put(unsigned char ch, int line) {
    // The wrap owed since column 80 is taken only when another character comes. A row of exactly
    // 80 characters followed by a line end therefore moves down one row, not two.
    if (pending_wrap_) {
      pending_wrap_ = false;
      ++row_;
      column_ = 1;
    }
    if (row_ > kRows)
      throw ToolError(file_, line, "the art draws below row 25 (a screen has 25 rows)");
    // Two bytes a cell, rows one after another: row 2, column 3 is at (1 * 80 + 2) * 2 = 164.
    std::size_t at = (static_cast<std::size_t>(row_ - 1) * kColumns + (column_ - 1)) * 2;
    cells_[at] = static_cast<char>(ch);
    cells_[at + 1] = static_cast<char>(Attribute());
    if (column_ == kColumns)
      pending_wrap_ = true;
    else
      ++column_;
  }

  void CarriageReturn() {
    pending_wrap_ = false;
    column_ = 1;
  }
  void LineFeed() {
    pending_wrap_ = false;
    ++row_;
    column_ = 1;
  }
  void Tab(int line) {
    // Tab stops are columns 1, 9, 17 and so on: from column 3 the next is (2 / 8 + 1) * 8 + 1 = 9.
    // From column 75 it is 81, which column_ never reaches, so the pending_wrap_ test is what ends
    // the loop once column 80 is filled; without it the spaces would run on into the rows below.
    int next = ((column_ - 1) / 8 + 1) * 8 + 1;
    while (column_ < next && column_ <= kColumns && !pending_wrap_) Put(' ', line);
  }

  void Control(char final, const std::vector<int>& p, int line) {
    // A missing or zero parameter takes the fallback, so ESC[A, ESC[0A and ESC[1A all move up one
    // row.
    auto arg = [&](std::size_t i, int fallback) {
      return i < p.size() && p[i] > 0 ? p[i] : fallback;
    };
    switch (final) {
      case 'm':
        Select(p);
        break;
      case 'H':
      case 'f':
        MoveTo(arg(0, 1), arg(1, 1));
        break;
      case 'A':
        MoveTo(std::max(1, row_ - arg(0, 1)), column_);
        break;
      case 'B':
        MoveTo(row_ + arg(0, 1), column_);
        break;
      case 'C':
        MoveTo(row_, column_ + arg(0, 1));
        break;
      case 'D':
        MoveTo(row_, column_ - arg(0, 1));
        break;
      case 's':
        saved_row_ = row_;
        saved_column_ = column_;
        break;
      case 'u':
        MoveTo(saved_row_, saved_column_);
        break;
      case 'J':
        if (!p.empty() && p[0] == 2) {
          Blank(1, 1, kRows, kColumns);
          MoveTo(1, 1);
        } else if (p.empty() || p[0] == 0) {
          // Erases from the cursor to the end of the screen in two blocks: the rest of this row,
          // then the full rows below. On row 25 the second block starts at row 26 and blanks
          // nothing.
          if (row_ <= kRows) {
            Blank(row_, column_, row_, kColumns);
            Blank(row_ + 1, 1, kRows, kColumns);
          }
        }
        break;
      case 'K':
        if (row_ <= kRows) Blank(row_, column_, row_, kColumns);
        break;
      default:
        break;  // other controls (modes, reports) draw nothing
    }
    (void)line;
  }

  const std::string& cells() const { return cells_; }

 private:
  // Packs the colours into an attribute byte: foreground in bits 0 to 3, background in bits 4 to
  // 6, blink in bit 7. In reverse the colours swap but bold stays with the new foreground: bold 7
  // on 1 becomes 9 on 7, which is 0x79.
  int Attribute() const {
    int fg = foreground_ + (bold_ ? 8 : 0);
    int bg = background_;
    if (reverse_) {
      std::swap(fg, bg);
      fg &= 7;
      fg += bold_ ? 8 : 0;
    }
    return (fg & 15) | ((bg & 7) << 4) | (blink_ ? 0x80 : 0);
  }

  void Select(const std::vector<int>& p) {
    // ESC[m without parameters means the same as ESC[0m. Otherwise the numbers apply from left to
    // right, so in 0;1;31 the reset comes before the bold and the colour.
    if (p.empty()) Reset();
    for (int n : p) {
      if (n == 0) {
        Reset();
      } else if (n == 1) {
        bold_ = true;
      } else if (n == 2 || n == 22) {
        bold_ = false;
      } else if (n == 5 || n == 6) {
        blink_ = true;
      } else if (n == 25) {
        blink_ = false;
      } else if (n == 7) {
        reverse_ = true;
      } else if (n == 27) {
        reverse_ = false;
      } else if (n >= 30 && n <= 37) {
        // ANSI and the text screen number the colours differently (red is 1 in ANSI and 4 on the
        // screen), so the number is converted before it is stored.
        foreground_ = console::ScreenFromAnsiColour(n - 30);
      } else if (n == 39) {
        foreground_ = 7;
      } else if (n >= 40 && n <= 47) {
        background_ = console::ScreenFromAnsiColour(n - 40);
      } else if (n == 49) {
        background_ = 0;
      } else if (n >= 90 && n <= 97) {
        foreground_ = console::ScreenFromAnsiColour(n - 90);
        // foreground_ holds only the base colour; the bright half comes from bold_, for which
        // Attribute adds 8.
        bold_ = true;
      } else if (n >= 100 && n <= 107) {
        background_ =
            console::ScreenFromAnsiColour(n - 100);  // the screen shows no bright backgrounds
      }
    }
  }

  void Reset() {
    foreground_ = 7;
    background_ = 0;
    bold_ = blink_ = reverse_ = false;
  }

  // Each cursor move ends here. It cancels an owed wrap, since the next character belongs at the
  // new place, and it stops the column at both edges but the row only at the top.
  void MoveTo(int row, int column) {
    pending_wrap_ = false;
    row_ = std::max(1, row);
    column_ = std::clamp(column, 1, kColumns);
  }

  // Blanks in reading order: the first row from `left`, later rows from column 1, each up to
  // `right`. Rows below kRows are cut off, so the index stays inside cells_.
  void Blank(int top, int left, int bottom, int right) {
    for (int r = top; r <= std::min(bottom, kRows); ++r)
      for (int c = (r == top ? left : 1); c <= right; ++c) {
        std::size_t at = (static_cast<std::size_t>(r - 1) * kColumns + (c - 1)) * 2;
        cells_[at] = ' ';
        // An erased cell keeps only the current background and gets foreground 7 without blink:
        // attribute 0x9E leaves 0x10, then 0x17.
        cells_[at + 1] = static_cast<char>(Attribute() & 0x70);
        cells_[at + 1] = static_cast<char>(cells_[at + 1] | 0x07);
      }
  }

  // A reference, so the caller's file name must outlive the canvas.
  const std::string& file_;
  std::string cells_;
  int row_ = 1, column_ = 1;
  bool pending_wrap_ = false;
  // Starts at the top left, so a restore without an earlier save goes there.
  int saved_row_ = 1, saved_column_ = 1;
  int foreground_ = 7, background_ = 0;
  bool bold_ = false, blink_ = false, reverse_ = false;
};

// The art without its trailing metadata record: up to the end-of-file mark,
// or, when the mark is missing, without a final 128-byte "SAUCE00" record.
std::string_view ArtBytes(std::string_view bytes) {
  // The first code 26 ends the art, whatever follows it, so that byte can never be drawn as a
  // character.
  std::size_t mark = bytes.find(kEndOfFile);
  if (mark != std::string_view::npos) return bytes.substr(0, mark);
  // The size is tested first because on a shorter file the subtraction would wrap round and substr
  // would throw.
  if (bytes.size() >= 128 && bytes.substr(bytes.size() - 128, 7) == "SAUCE00")
    return bytes.substr(0, bytes.size() - 128);
  return bytes;
}

}  // namespace

std::string CellsFromDump(std::string_view bytes, const std::string& file) {
  if (bytes.size() != console::kScreenBytes)
    throw ToolError(
        file, 0,
        "holds " + std::to_string(bytes.size()) + " bytes; a cell dump of the screen has " +
            std::to_string(console::kScreenBytes) + " (" + std::to_string(console::kColumns) +
            " x " + std::to_string(console::kRows) + " cells of 2 bytes)");
  return std::string(bytes);
}

std::string CheckedMemoryImage(std::string_view bytes, const std::string& file) {
  if (!console::IsWholeScreenImage(bytes)) {
    char segment[8];
    std::snprintf(segment, sizeof segment, "%04X", unsigned{console::kScreenSegment});
    throw ToolError(file, 0,
                    "is not a memory image of the text screen (" +
                        std::to_string(console::kScreenImageSize) + " bytes: a " +
                        std::to_string(console::kImageHeaderSize) + "-byte header for " + segment +
                        ":0000 with length " + std::to_string(console::kScreenBytes) +
                        ", then the cells); it holds " + std::to_string(bytes.size()) + " bytes");
  }
  return std::string(bytes);
}

std::string CellsFromAnsi(std::string_view bytes, const std::string& file) {
  std::string_view art = ArtBytes(bytes);
  AnsiCanvas canvas(file);
  int line = 1;
  for (std::size_t i = 0; i < art.size(); ++i) {
    char c = art[i];
    if (c == kEscape) {
      if (i + 1 < art.size() && art[i + 1] == '[') {
        std::size_t j = i + 2;
        // A sequence with a private marker, such as ESC[?25h, is still read to its final letter,
        // so that its digits are not drawn as text, but it never reaches the canvas.
        bool is_private = j < art.size() && (art[j] == '?' || art[j] == '=' || art[j] == '>');
        std::vector<int> params;
        // -1 means no digit since the last separator, which tells an empty parameter from a
        // written one. 1;;31 gives 1, 0, 31, while a trailing semicolon adds nothing after it.
        int value = -1;
        while (j < art.size() && ((art[j] >= '0' && art[j] <= '9') || art[j] == ';' ||
                                  art[j] == '?' || art[j] == '=' || art[j] == '>')) {
          if (art[j] >= '0' && art[j] <= '9') {
            // The cap keeps a long run of digits from overflowing: the largest value before it is
            // applied is 9999 * 10 + 9.
            value = std::min(9999, (value < 0 ? 0 : value * 10) + (art[j] - '0'));
          } else if (art[j] == ';') {
            params.push_back(value < 0 ? 0 : value);
            value = -1;
          }
          ++j;
        }
        if (value >= 0) params.push_back(value);
        if (j >= art.size()) break;  // a sequence cut off by the end draws nothing
        if (!is_private) canvas.Control(art[j], params, line);
        // Leaves i on the final letter; the loop's own step then passes it.
        i = j;
      } else {
        ++i;  // a two-character escape: nothing to draw
      }
    } else if (c == '\r') {
      canvas.CarriageReturn();
    } else if (c == '\n') {
      canvas.LineFeed();
      // Counts line feeds in the source for error messages. The cursor's row is separate, since
      // sequences and wrapping move it too.
      ++line;
    } else if (c == '\t') {
      canvas.Tab(line);
    } else {
      canvas.Put(static_cast<unsigned char>(c), line);
    }
  }
  return canvas.cells();
}

std::vector<std::string> CodePageLines(std::string_view utf8, const std::string& file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  int number = 0;
  // Stops once start reaches the end, so a final line feed adds no empty line: "a\n" gives one
  // line and "a\n\n" gives two, the second empty.
  while (start < utf8.size()) {
    std::size_t end = utf8.find('\n', start);
    std::size_t next = end == std::string_view::npos ? utf8.size() : end + 1;
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view text = utf8.substr(start, end - start);
    // A carriage return goes only when a line feed follows it; one that ends the file without a
    // line feed stays in the text.
    if (!text.empty() && text.back() == '\r' && end < utf8.size()) text.remove_suffix(1);
    ++number;
    std::size_t bad_at = 0;
    std::optional<std::string> bytes = CodePageText(text, &bad_at);
    if (!bytes)
      throw ToolError(file, number,
                      "column " + std::to_string(bad_at + 1) +
                          ": not UTF-8, or a character code page 437 does not have");
    lines.push_back(std::move(*bytes));
    start = next;
  }
  return lines;
}

std::string CellsFromMarkup(std::string_view utf8, const std::string& file, int foreground,
                            int background) {
  std::vector<std::string> lines = CodePageLines(utf8, file);
  console::Screen screen;
  screen.SetTextViewport(1, kRows);
  screen.Colour(foreground, background);
  screen.ClearScreen();
  // Discards whatever the set-up recorded, so that the check in the loop sees only what printing a
  // line caused.
  screen.TakeMoves();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int number = static_cast<int>(i) + 1;
    try {
      // The line end is printed before each line but the first, not after each, so a source of 25
      // lines does not scroll the screen with a last line end.
      if (i > 0) screen.Print("", true);
      console::PrintMarkup(screen, lines[i]);
    } catch (const console::RuntimeError& e) {
      throw ToolError(
          file, number,
          "the print rules refuse this line (error " + std::to_string(e.number()) + ")");
    }
    if (!screen.TakeMoves().empty())
      throw ToolError(file, number,
                      number > kRows ? "a screen has 25 rows; this line would scroll it"
                                     : "this line scrolls the screen (its text runs below row 25)");
  }
  return screen.CellBytes();
}

}  // namespace tools
