/*
 * Turns art and text into the screen's cells, two bytes each, character then attribute. Binary art
 * is checked and copied, ANSI art is drawn onto a growing canvas, and both give a Picture from
 * which PictureScreen cuts 25-row screens; marked-up text is printed onto a console::Screen
 * instead. A picture's SAUCE record is split off before its cells are read and kept as a trailer,
 * which ScreenImageWithSauce appends after a screen image and ScreenArtOf checks on the way back.
 * Rows and columns count from 1, and a source that does not fit ends in a ToolError naming the
 * file.
 */
#include "tools/make/screen_sources.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "archive/wad_format.h"
#include "archive/writer.h"
#include "model/colours.h"
#include "model/markup.h"
#include "model/memory_image.h"
#include "model/runtime_error.h"
#include "model/screen.h"
#include "tools/make/names.h"

namespace tools {

namespace {

using console::kColumns;
using console::kRows;
constexpr char kEscape = 27;
constexpr char kBlank = ' ';
constexpr char kBlankAttribute = 0x07;  // the cell an art editor starts from: light grey on black

// A canvas of 80 columns that grows downwards as the art draws, from the 25
// rows of a screen.
class AnsiCanvas {
 public:
  explicit AnsiCanvas(const std::string& file) : file_(file) { Grow(kRows); }

  // The wrap after column 80 waits for the next character. With 80 characters drawn on row 1 the
  // cursor stays at column 80; another character goes to row 2, column 1, while a carriage return
  // and line feed also lead to row 2 and do not skip a row.
  void Put(unsigned char ch, int line) {
    if (pending_wrap_) {
      pending_wrap_ = false;
      ++row_;
      column_ = 1;
    }
    // The cursor may rest one row below the limit, so trailing line feeds pass and only a
    // character drawn there is refused.
    if (row_ > kMaxPictureRows)
      throw ToolError(file_, line,
                      "the art draws below row " + std::to_string(kMaxPictureRows) +
                          ", the most wadpack takes of a picture");
    Grow(row_);
    std::size_t at = Offset(row_, column_);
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
  void LineFeed() { MoveTo(row_ + 1, 1); }
  void Tab(int line) {
    // Stops stand at columns 1, 9, 17 and so on: from 3 the next is 9, from 73 it is 81, past the
    // edge. The pending wrap then ends the loop at column 80, so a tab never spills onto the next
    // row.
    int next = ((column_ - 1) / 8 + 1) * 8 + 1;
    while (column_ < next && column_ <= kColumns && !pending_wrap_) Put(' ', line);
  }

  void Control(char final, const std::vector<int>& p) {
    // A missing parameter and a 0 both mean the fallback, so ESC [ H goes to row 1, column 1 and
    // ESC [ 5 H to row 5, column 1.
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
        MoveTo(row_ - arg(0, 1), column_);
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
          Blank(1, 1, Rows(), kColumns);
          MoveTo(1, 1);
        } else if (p.empty() || p[0] == 0) {
          Blank(row_, column_, Rows(), kColumns);
        }
        break;
      case 'K':
        Blank(row_, column_, row_, kColumns);
        break;
      default:
        break;  // other controls (modes, reports) draw nothing
    }
  }

  // Moves the cells out, so it has to be the last call on the canvas.
  std::string TakeCells() { return std::move(cells_); }

 private:
  int Rows() const { return static_cast<int>(cells_.size() / kRowBytes); }
  static std::size_t Offset(int row, int column) {
    return (static_cast<std::size_t>(row - 1) * kColumns + (column - 1)) * 2;
  }

  // Only adds rows, blank in light grey on black whatever colours are selected, so cells already
  // drawn keep their place and content.
  void Grow(int rows) {
    static const std::string blank_row = [] {
      std::string row;
      for (int c = 0; c < kColumns; ++c) row += {kBlank, kBlankAttribute};
      return row;
    }();
    if (Rows() < rows) cells_.reserve(static_cast<std::size_t>(rows) * kRowBytes);
    while (Rows() < rows) cells_ += blank_row;
  }

  int Attribute() const {
    int fg = foreground_ + (bold_ ? 8 : 0);
    int bg = background_;
    // Reversing swaps the colours but bold stays with the foreground: bold light grey on blue (15
    // on 1) becomes 9 on 7, attribute 0x79.
    if (reverse_) {
      std::swap(fg, bg);
      fg &= 7;
      fg += bold_ ? 8 : 0;
    }
    return (fg & 15) | ((bg & 7) << 4) | (blink_ ? 0x80 : 0);
  }

  void Select(const std::vector<int>& p) {
    if (p.empty()) Reset();
    // Codes act from left to right, so 0;1;31 resets first and then sets bold and red.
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
        foreground_ = console::ScreenFromAnsiColour(n - 30);
      } else if (n == 39) {
        foreground_ = 7;
      } else if (n >= 40 && n <= 47) {
        background_ = console::ScreenFromAnsiColour(n - 40);
      } else if (n == 49) {
        background_ = 0;
      } else if (n >= 90 && n <= 97) {
        foreground_ = console::ScreenFromAnsiColour(n - 90);
        // The attribute has one brightness bit for the foreground, so a bright colour is a plain
        // one with bold on.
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

  // Any move cancels the pending wrap. Out-of-range targets stop at the edge: 100 columns right of
  // column 5 is column 80.
  void MoveTo(int row, int column) {
    pending_wrap_ = false;
    // Far below the picture's limit nothing can be drawn; the bound keeps the count in range.
    row_ = std::clamp(row, 1, kMaxPictureRows + 1);
    column_ = std::clamp(column, 1, kColumns);
  }

  // Erasing leaves blanks in the current background. Below the rows drawn so
  // far that draws something only in a background other than black.
  void Blank(int top, int left, int bottom, int right) {
    // Keeps only the background bits, after reversal, and sets a light grey foreground, so erased
    // cells do not blink.
    char attribute = static_cast<char>((Attribute() & 0x70) | 0x07);
    if (attribute == kBlankAttribute) bottom = std::min(bottom, Rows());
    bottom = std::min(bottom, kMaxPictureRows);
    // The cursor can stand below `bottom` after the two limits above; then nothing grows and the
    // loop does not run.
    if (bottom >= top) Grow(bottom);
    for (int r = top; r <= bottom; ++r)
      for (int c = (r == top ? left : 1); c <= right; ++c) {
        std::size_t at = Offset(r, c);
        cells_[at] = kBlank;
        cells_[at + 1] = attribute;
      }
  }

  const std::string& file_;
  std::string cells_;
  int row_ = 1, column_ = 1;
  // Set only with column_ at 80, once that cell has been drawn.
  bool pending_wrap_ = false;
  int saved_row_ = 1, saved_column_ = 1;
  int foreground_ = 7, background_ = 0;
  bool bold_ = false, blink_ = false, reverse_ = false;
};

// The picture's SAUCE record, refusing one that gives a width the screen does not have.
std::optional<SauceRecord> CheckedSauce(std::string_view bytes, const std::string& file) {
  std::optional<SauceRecord> sauce = ReadSauce(bytes);
  if (sauce && sauce->width != 0 && sauce->width != kColumns)
    throw ToolError(file, 0,
                    "its SAUCE record says the art is " + std::to_string(sauce->width) +
                        " columns wide; a screen shows " + std::to_string(kColumns));
  return sauce;
}

// The blank of rows past a picture's end: the background most of its last row has.
char FillAttribute(const Picture& picture) {
  if (picture.cells.empty()) return kBlankAttribute;
  // Counts backgrounds 0 to 7, leaving out the top bit. On a tie the lower number wins: 40 cells
  // of 0 and 40 of 1 give 0.
  int count[8] = {};
  std::size_t last = picture.cells.size() - kRowBytes;
  for (int c = 0; c < kColumns; ++c)
    ++count[(static_cast<unsigned char>(picture.cells[last + 2 * c + 1]) >> 4) & 7];
  int background = 0;
  for (int b = 1; b < 8; ++b)
    if (count[b] > count[background]) background = b;
  return static_cast<char>(background << 4 | 0x07);
}

// The record is one 32-bit number: a mark in the top four bits, then the
// first row and the height, less one, in 14 bits each.
static_assert(archive::kReservedWidth == 4);
constexpr std::uint32_t kRowsRecordMark = 0xA0000000u;
constexpr int kRowsRecordBits = 14;

}  // namespace

Picture PictureFromCells(std::string_view bytes, const std::string& file) {
  Picture picture;
  picture.sauce = CheckedSauce(bytes, file);
  std::string_view art = picture.sauce ? bytes.substr(0, picture.sauce->art_size) : bytes;
  // A single byte over whole rows is taken as the mark if it is 26: 4001 bytes become 4000. A 26
  // that ends whole rows stays, since it is then an attribute.
  if (art.size() % kRowBytes == 1 && art.back() == kEndOfFileMark) art.remove_suffix(1);
  if (art.empty() || art.size() % kRowBytes != 0)
    throw ToolError(file, 0,
                    "holds " + std::to_string(art.size()) +
                        " bytes of cells; binary art is whole rows of " +
                        std::to_string(kRowBytes) + " bytes (" + std::to_string(kColumns) +
                        " cells of 2 bytes)");
  if (art.size() / kRowBytes > static_cast<std::size_t>(kMaxPictureRows))
    throw ToolError(file, 0,
                    "holds " + std::to_string(art.size() / kRowBytes) +
                        " rows; wadpack takes at most " + std::to_string(kMaxPictureRows) +
                        " rows of a picture");
  picture.cells = std::string(art);
  // The trailer starts with exactly one mark, whether or not the file had one, as ScreenArtOf
  // expects.
  if (picture.sauce)
    picture.trailer = kEndOfFileMark + std::string(bytes.substr(picture.sauce->art_size));
  return picture;
}

Picture PictureFromAnsi(std::string_view bytes, const std::string& file) {
  Picture picture;
  picture.sauce = CheckedSauce(bytes, file);
  std::string_view art = picture.sauce ? bytes.substr(0, picture.sauce->art_size) : bytes;
  art = art.substr(0, art.find(kEndOfFileMark));
  AnsiCanvas canvas(file);
  int line = 1;
  std::vector<int> params;  // of the sequence being read
  for (std::size_t i = 0; i < art.size(); ++i) {
    char c = art[i];
    if (c == kEscape) {
      if (i + 1 < art.size() && art[i + 1] == '[') {
        std::size_t j = i + 2;
        bool is_private = j < art.size() && (art[j] == '?' || art[j] == '=' || art[j] == '>');
        params.clear();
        // -1 means no digits yet, so 0 and nothing can be told apart: "1;33" gives {1, 33}, ";5"
        // gives {0, 5}, and no digits at all leave the list empty.
        int value = -1;
        while (j < art.size() && ((art[j] >= '0' && art[j] <= '9') || art[j] == ';' ||
                                  art[j] == '?' || art[j] == '=' || art[j] == '>')) {
          if (art[j] >= '0' && art[j] <= '9') {
            // The cap keeps long digit runs from overflowing: at most 9999 * 10 + 9 is computed.
            value = std::min(9999, (value < 0 ? 0 : value * 10) + (art[j] - '0'));
          } else if (art[j] == ';') {
            params.push_back(value < 0 ? 0 : value);
            value = -1;
          }
          ++j;
        }
        if (value >= 0) params.push_back(value);
        if (j >= art.size()) break;  // a sequence cut off by the end draws nothing
        if (!is_private) canvas.Control(art[j], params);
        i = j;
      } else {
        ++i;  // a two-character escape: nothing to draw
      }
    } else if (c == '\r') {
      canvas.CarriageReturn();
    } else if (c == '\n') {
      canvas.LineFeed();
      ++line;
    } else if (c == '\t') {
      canvas.Tab(line);
    } else {
      canvas.Put(static_cast<unsigned char>(c), line);
    }
  }
  picture.cells = canvas.TakeCells();
  if (picture.sauce)
    picture.trailer = kEndOfFileMark + std::string(bytes.substr(picture.sauce->art_size));
  return picture;
}

std::string PictureScreen(const Picture& picture, int first) {
  std::string cells;
  cells.reserve(console::kScreenBytes);
  // `first` must be 1 or more. For row 26 of a 30-row picture, 25 * 160 = 4000 bytes are skipped,
  // the 800 left are copied, and the loop fills the other 20 rows.
  std::size_t from = static_cast<std::size_t>(first - 1) * kRowBytes;
  if (from < picture.cells.size()) cells = picture.cells.substr(from, console::kScreenBytes);
  char fill = FillAttribute(picture);
  while (cells.size() < static_cast<std::size_t>(console::kScreenBytes)) {
    cells += kBlank;
    cells += fill;
  }
  return cells;
}

int PictureScreens(const Picture& picture) {
  // Rounds up: 51 rows give (51 + 24) / 25 = 3 screens, 50 give 2.
  return std::max(1, (picture.rows() + kRows - 1) / kRows);
}

void RequireOneScreen(const Picture& picture, const std::string& file) {
  if (picture.rows() > kRows)
    throw ToolError(file, 0,
                    "the art is " + std::to_string(picture.rows()) +
                        " rows tall; a screen shows 25: choose them with rows = [first, first + "
                        "24], or make a screen of every 25 with pages = \"NAME\" instead of "
                        "name");
}

std::optional<std::pair<int, int>> FirstBlinkingCell(const Picture& picture, int first, int count) {
  for (int row = first; row < first + count && row <= picture.rows(); ++row)
    for (int column = 1; column <= kColumns; ++column) {
      std::size_t at = static_cast<std::size_t>(row - 1) * kRowBytes + (column - 1) * 2 + 1;
      if (static_cast<unsigned char>(picture.cells[at]) & 0x80) return std::pair{row, column};
    }
  return std::nullopt;
}

// A set top bit makes the screen blink, not brighten the background. Cells are redrawn where the
// same picture can be had with the bright colour as foreground; the others are left unchanged and
// listed.
IceConversion ConvertIceColours(Picture& picture) {
  constexpr unsigned char kFullBlock = 0xDB, kLower = 0xDC, kLeft = 0xDD, kRight = 0xDE,
                          kUpper = 0xDF;
  IceConversion result;
  for (std::size_t at = 0; at + 1 < picture.cells.size(); at += 2) {
    auto ch = static_cast<unsigned char>(picture.cells[at]);
    auto attr = static_cast<unsigned char>(picture.cells[at + 1]);
    if (!(attr & 0x80)) continue;
    ++result.bright;
    const int fg = attr & 0x0F, bg = (attr >> 4 & 0x07) | 0x08;
    int new_ch = -1, new_attr = 0;
    if (ch == 0 || ch == ' ' || ch == 0xFF) {
      // Only the background shows, so a block in that colour replaces it: a blank with 0x90
      // becomes 0xDB with 0x09.
      new_ch = kFullBlock, new_attr = bg;
    } else if (ch == kFullBlock || fg == bg) {
      new_ch = kFullBlock, new_attr = fg;
    } else if (fg < 8 && (ch == kUpper || ch == kLower || ch == kLeft || ch == kRight)) {
      static constexpr unsigned char kOther[] = {kUpper, kRight, kLeft, kLower};  // of DC..DF
      // The opposite half with the colours exchanged looks the same: 0xDF with 0x94 becomes 0xDC
      // with 0x49. The old foreground must be below 8 because a background has three bits.
      new_ch = kOther[ch - kLower], new_attr = bg | fg << 4;
    }
    if (new_ch < 0) {
      const int cell = static_cast<int>(at / 2);
      result.left.emplace_back(cell / kColumns + 1, cell % kColumns + 1);
      continue;
    }
    picture.cells[at] = static_cast<char>(new_ch);
    picture.cells[at + 1] = static_cast<char>(new_attr);
  }
  return result;
}

// Both numbers must lie in 1 to 16384, since each is stored less one in 14 bits. Row 26 of 60
// gives 0xA0000000 | 25 << 14 | 59 = 0xA006403B, stored low byte first as 3B 40 06 A0.
std::string PictureRowsRecord(int first, int height) {
  std::uint32_t value = kRowsRecordMark | static_cast<std::uint32_t>(first - 1) << kRowsRecordBits |
                        static_cast<std::uint32_t>(height - 1);
  std::string record;
  for (int i = 0; i < archive::kReservedWidth; ++i)
    record += static_cast<char>(value >> (8 * i) & 0xFF);
  return record;
}

std::optional<std::pair<int, int>> PictureRowsFromRecord(std::string_view reserved) {
  if (reserved.size() != static_cast<std::size_t>(archive::kReservedWidth)) return std::nullopt;
  std::uint32_t value = 0;
  for (int i = 0; i < archive::kReservedWidth; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(reserved[i])) << (8 * i);
  if ((value & 0xF0000000u) != kRowsRecordMark) return std::nullopt;
  constexpr std::uint32_t kMask = (1u << kRowsRecordBits) - 1;
  int first = static_cast<int>(value >> kRowsRecordBits & kMask) + 1;
  int height = static_cast<int>(value & kMask) + 1;
  // Rows are recorded for pictures taller than a screen, so a height of 25 or less, or a first row
  // beyond the height, means the bytes are something else.
  if (height <= kRows || first > height) return std::nullopt;
  return std::pair{first, height};
}

std::string ScreenImageWithSauce(std::string_view cells, std::string_view trailer) {
  return archive::ScreenImage(std::string(cells)) + std::string(trailer);
}

std::optional<ScreenArt> ScreenArtOf(std::string_view entry) {
  constexpr auto kImage = static_cast<std::size_t>(console::kScreenImageSize);
  if (entry.size() < kImage) return std::nullopt;
  std::string cells = archive::ScreenCells(entry.substr(0, kImage));
  if (cells.empty()) return std::nullopt;
  ScreenArt art{cells, std::string(entry.substr(kImage)), std::nullopt};
  if (art.trailer.empty()) return art;
  if (art.trailer[0] != kEndOfFileMark) return std::nullopt;
  // Read as binary art reads it, the record must leave exactly the cells and the mark.
  art.sauce = ReadSauce(cells + art.trailer);
  // One byte more than the cells, the mark, is all that may stand before the record or its comment
  // block; any other length means stray bytes or a block that is missing.
  if (!art.sauce || art.sauce->art_size != cells.size() + 1) return std::nullopt;
  if (art.sauce->width != 0 && art.sauce->width != kColumns) return std::nullopt;
  return art;
}

std::string CellsFromAnsi(std::string_view bytes, const std::string& file) {
  Picture picture = PictureFromAnsi(bytes, file);
  RequireOneScreen(picture, file);
  return PictureScreen(picture, 1);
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

std::vector<std::string> CodePageLines(std::string_view utf8, const std::string& file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  int number = 0;
  while (start < utf8.size()) {
    std::size_t end = utf8.find('\n', start);
    // A last line may lack its line feed, and a final line feed starts no empty line: "a" with or
    // without one gives one line.
    std::size_t next = end == std::string_view::npos ? utf8.size() : end + 1;
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view text = utf8.substr(start, end - start);
    // The carriage return goes only as part of a line ending; on a last line without a line feed
    // it is kept as a character.
    if (!text.empty() && text.back() == '\r' && end < utf8.size()) text.remove_suffix(1);
    ++number;
    std::size_t bad_at = 0;
    std::optional<std::string> bytes = CodePageText(text, &bad_at);
    if (!bytes) {
      CodePageProblem problem = DescribeCodePageProblem(text, bad_at);
      throw ToolError(file, number,
                      "column " + std::to_string(problem.column) + ": " + problem.what);
    }
    lines.push_back(std::move(*bytes));
    start = next;
  }
  return lines;
}

std::string CellsFromMarkup(std::string_view utf8, const std::string& file, int foreground,
                            int background, std::vector<std::string>* warnings) {
  std::vector<std::string> lines = CodePageLines(utf8, file);
  console::Screen screen;
  screen.SetTextViewport(1, kRows);
  screen.Colour(foreground, background);
  screen.ClearScreen();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int number = static_cast<int>(i) + 1;
    if (int width = console::MarkupWidth(lines[i]); width > kColumns && warnings)
      warnings->push_back(Located(file, number,
                                  "warning: this line is " + std::to_string(width) +
                                      " cells wide; a row holds " + std::to_string(kColumns) +
                                      ", so it wraps onto the next row"));
    const std::uint64_t moves_before = screen.MovesLogged();
    try {
      // The break is printed before a line and not after it, so the 25th line leaves none behind
      // that would scroll the screen.
      if (i > 0) screen.Print("", true);
      console::PrintMarkup(screen, lines[i]);
    } catch (const console::RuntimeError& e) {
      throw ToolError(
          file, number,
          "the print rules refuse this line (error " + std::to_string(e.number()) + ")");
    }
    // The screen's count of moves changes when its rows scroll, and rows lost at the top would be
    // missing from the result, so this is an error and not a warning.
    if (screen.MovesLogged() != moves_before)
      throw ToolError(file, number,
                      number > kRows ? "a screen has 25 rows; this line would scroll it"
                                     : "this line scrolls the screen (its text runs below row 25)");
  }
  return screen.CellBytes();
}

}  // namespace tools
