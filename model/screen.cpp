/*
 * Keeps a text screen as cells with a cursor, colours and a viewport, and turns printed text into
 * changes of those cells. Print passes characters one by one to PrintCharacter, which acts on
 * control codes and sends the rest to PutGlyph. A row's last column leaves pending_wrap_ set, and
 * the move to the next row waits until something needs it. Shifted rectangles are also logged in a
 * ring, from which each MoveReader takes the moves it has not yet seen.
 */
#include "model/screen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "model/memory_image.h"
#include "model/runtime_error.h"

namespace console {

namespace {
constexpr int kDefaultTop = 1;
constexpr int kDefaultBottom = 24;
constexpr int kTabWidth = 8;
// A segment counts units of 16 bytes, so B800h becomes the linear address B8000h.
constexpr std::int64_t kScreenMemory = std::int64_t{kScreenSegment} * 16;
}  // namespace

// Foreground bit 16 becomes the blink bit 80h, and the background keeps only its low three bits:
// 25 on 0 gives 9 | 80h = 89h, and background 9 looks like 1.
std::uint8_t MakeAttribute(int foreground, int background) {
  int attr = (foreground & 15) | ((background & 7) << 4);
  if (foreground & 16) attr |= 0x80;
  return static_cast<std::uint8_t>(attr);
}

Screen::Screen() = default;

std::string Screen::CellBytes() const {
  // A cell is its character then its attribute, as in screen memory.
  static_assert(sizeof(cells_) == kRows * kColumns * 2 && offsetof(Cell, attr) == 1);
  std::string bytes(kRows * kColumns * 2, '\0');
  std::memcpy(bytes.data(), cells_.data(), sizeof(cells_));
  return bytes;
}

std::string Screen::RowText(int row) const {
  std::string text;
  for (const Cell& cell : cells_[row - 1]) text.push_back(static_cast<char>(cell.ch));
  return text;
}

// With a wrap pending, the position reported is where the next glyph will land; on the bottom row
// that is the same row, since the viewport will scroll.
int Screen::CursorRow() const {
  if (!pending_wrap_) return row_;
  return row_ >= bottom_ ? bottom_ : row_ + 1;
}

int Screen::CursorColumn() const { return pending_wrap_ ? 1 : col_; }

void Screen::Locate(int row, int column) {
  // The screen's last row is allowed even when it lies below the viewport.
  bool row_ok = (row >= top_ && row <= bottom_) || row == kRows;
  Require(row_ok && column >= 1 && column <= kColumns);
  row_ = row;
  col_ = column;
  pending_wrap_ = false;
}

void Screen::Colour(std::optional<int> foreground, std::optional<int> background) {
  // Both values are checked before either is stored, so a refused call changes neither colour.
  if (foreground) Require(*foreground >= 0 && *foreground <= 31);
  if (background) Require(*background >= 0 && *background <= 15);
  if (foreground) fg_ = *foreground;
  if (background) bg_ = *background;
}

void Screen::ClearScreen() {
  Fill(top_, 1, bottom_, kColumns, Attribute());
  row_ = top_;
  col_ = 1;
  pending_wrap_ = false;
}

void Screen::SetTextViewport(int top, int bottom) {
  Require(top >= 1 && top <= bottom && bottom <= kRows);
  top_ = top;
  bottom_ = bottom;
}

void Screen::SetTextViewport() { SetTextViewport(kDefaultTop, kDefaultBottom); }

void Screen::Print(std::string_view text, bool line_end) {
  if (!text.empty()) {
    // A text that does not fit the rest of the row starts on the next one.
    int room = kColumns + 1 - CursorColumn();
    // At column 75 there is room for 6, so a text of 7 starts on the next row. One longer than a
    // row wraps from column 1. A pending wrap already counts as column 1, so no empty row appears.
    if (static_cast<int>(text.size()) > room && CursorColumn() != 1) LineEnd();
    for (char c : text) PrintCharacter(static_cast<std::uint8_t>(c));
  }
  if (line_end) LineEnd();
}

void Screen::PrintNumber(std::int64_t n) {
  std::string text = n < 0 ? "-" : " ";
  // The lowest 64-bit value cannot be negated directly, so 1 is added first and restored after the
  // cast: -5 gives 4, then 5.
  std::uint64_t magnitude =
      n < 0 ? static_cast<std::uint64_t>(-(n + 1)) + 1 : static_cast<std::uint64_t>(n);
  text += std::to_string(magnitude);
  text += ' ';
  Print(text);
}

void Screen::PrintCharacter(std::uint8_t ch) {
  switch (ch) {
    case 7:
      ++bells_;
      return;
    case 9:
      ResolvePendingWrap();
      // Writes at least one blank and stops at columns 9, 17 and so on. The pending_wrap_ test
      // ends a tab at the row's end, where col_ stays at the last column and the remainder alone
      // would carry the blanks onto the next row.
      do {
        PutGlyph(' ');
      } while (!pending_wrap_ && (col_ - 1) % kTabWidth != 0);
      return;
    case 10:
    case 13:
      LineEnd();
      return;
    case 11:
      pending_wrap_ = false;
      row_ = top_;
      col_ = 1;
      return;
    case 12:
      ClearScreen();
      return;
    // Codes 28 to 31 cancel a pending wrap and work from the last column of the row just filled,
    // so 29 then goes to the column before it.
    case 28:
      if (!pending_wrap_ && col_ < kColumns) ++col_;
      pending_wrap_ = false;
      return;
    case 29:
      pending_wrap_ = false;
      if (col_ > 1) --col_;
      return;
    case 30:
      pending_wrap_ = false;
      if (row_ > top_) --row_;
      return;
    case 31:
      pending_wrap_ = false;
      if (row_ < bottom_) ++row_;
      return;
    default:
      PutGlyph(ch);
  }
}

void Screen::PutGlyph(std::uint8_t ch) {
  ResolvePendingWrap();
  Put(row_, col_, ch, Attribute());
  if (col_ == kColumns) {
    // Holding the wrap back lets the bottom row's last cell be filled without scrolling the
    // viewport.
    pending_wrap_ = true;
  } else {
    ++col_;
  }
}

void Screen::ResolvePendingWrap() {
  if (pending_wrap_) LineEnd();
}

void Screen::LineEnd() {
  // After column 80 the cursor already counts as standing on the next row, so
  // the line end performs only that deferred move.
  pending_wrap_ = false;
  AdvanceRow();
  col_ = 1;
}

void Screen::AdvanceRow() {
  // The cursor may stand below the viewport, so the test is not for equality; the viewport scrolls
  // and the cursor joins its bottom row.
  if (row_ >= bottom_) {
    MoveRect(true, 1, top_, 1, bottom_, kColumns, Attribute());
    row_ = bottom_;
  } else {
    ++row_;
  }
}

void Screen::ScrollWindow(bool up, int lines, int top, int left, int bottom, int right,
                          std::uint8_t attribute) {
  // Arguments count from 0 and are clamped before the shift to 1-based cells, so a bottom of 99
  // means the last row.
  top = std::clamp(top, 0, kRows - 1) + 1;
  bottom = std::clamp(bottom, 0, kRows - 1) + 1;
  left = std::clamp(left, 0, kColumns - 1) + 1;
  right = std::clamp(right, 0, kColumns - 1) + 1;
  if (top > bottom || left > right) return;
  MoveRect(up, lines, top, left, bottom, right, attribute);
}

void Screen::MoveRect(bool up, int lines, int top, int left, int bottom, int right,
                      std::uint8_t attr) {
  int height = bottom - top + 1;
  // Zero lines, or as many as the rectangle is high, blanks it all and logs no move.
  if (lines <= 0 || lines >= height) {
    Fill(top, left, bottom, right, attr);
    return;
  }
  // Move number n sits in slot n % kMoveLogSize, overwriting the oldest; MovesSince relies on this
  // numbering.
  moves_[moves_logged_ % kMoveLogSize] = ScrollMove{top, left, bottom, right, lines, up};
  ++moves_logged_;
  if (up) {
    for (int r = top; r <= bottom - lines; ++r)
      for (int c = left; c <= right; ++c) {
        const Cell& from = cells_[r + lines - 1][c - 1];
        Put(r, c, from.ch, from.attr);
      }
    Fill(bottom - lines + 1, left, bottom, right, attr);
  } else {
    // Rows are copied from the bottom up here, and from the top down above, so each source row is
    // read before it is overwritten.
    for (int r = bottom; r >= top + lines; --r)
      for (int c = left; c <= right; ++c) {
        const Cell& from = cells_[r - lines - 1][c - 1];
        Put(r, c, from.ch, from.attr);
      }
    Fill(top, left, top + lines - 1, right, attr);
  }
}

void Screen::Fill(int top, int left, int bottom, int right, std::uint8_t attr) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) Put(r, c, ' ', attr);
}

void Screen::LoadMemoryImage(std::string_view image) {
  if (image.size() < kImageHeaderSize) throw RuntimeError(kBadFileMode);
  std::int64_t address =
      std::int64_t{ImageWord(image, kImageSegmentAt)} * 16 + ImageWord(image, kImageOffsetAt);
  // A stated length beyond the bytes present is cut to them, so no read passes the image's end.
  std::int64_t length =
      std::min<std::int64_t>(ImageWord(image, kImageLengthAt), image.size() - kImageHeaderSize);
  // Only the part of [address, address + length) that lies in screen memory lands.
  std::int64_t first = std::max(address, kScreenMemory);
  std::int64_t last = std::min(address + length, kScreenMemory + kScreenBytes);
  if (first >= last) return;
  // Cell by cell, as Put does it: a cell the range covers only half of keeps its other byte.
  const char* bytes = image.data() + kImageHeaderSize;  // screen address a at bytes[a - address]
  // The start rounds down and the end up, to take in half-covered cells. Screen bytes 1 to 4 touch
  // cells 0 to 2: cell 0 keeps its character and cell 2 its attribute.
  const std::int64_t first_cell = (first - kScreenMemory) / 2;
  const std::int64_t end_cell = (last - kScreenMemory + 1) / 2;
  Cell* cells = &cells_[0][0];
  for (std::int64_t cell = first_cell; cell < end_cell; ++cell) {
    const std::int64_t at = kScreenMemory + cell * 2;
    Cell& now = cells[cell];
    const auto ch = at >= first ? static_cast<std::uint8_t>(bytes[at - address]) : now.ch;
    const auto attr = at + 1 < last ? static_cast<std::uint8_t>(bytes[at + 1 - address]) : now.attr;
    ++writes_;
    if (now.ch == ch && now.attr == attr) continue;
    now.ch = ch;
    now.attr = attr;
    ++version_;
  }
}

// writes_ counts each store, even one that changes nothing, while version_ moves only when a cell
// differs.
void Screen::Put(int row, int column, std::uint8_t ch, std::uint8_t attr) {
  ++writes_;
  Cell& cell = cells_[row - 1][column - 1];
  if (cell.ch == ch && cell.attr == attr) return;
  cell.ch = ch;
  cell.attr = attr;
  ++version_;
}

std::vector<ScrollMove> Screen::MovesSince(std::uint64_t seen) const {
  // Without this limit, a count beyond the log would make the unsigned subtraction below wrap
  // round.
  seen = std::min(seen, moves_logged_);
  // A presenter further behind than the log holds gets the moves since the
  // last multiple of the log's size past its place, as when each presenter
  // kept a log of its own that started afresh when full: its frames stay the
  // same bytes as they were then.
  const std::uint64_t behind = moves_logged_ - seen;
  // For a log of S moves, being S + 1 behind gives just the newest move and 2S behind gives S, so
  // the slots read still hold their moves.
  const std::uint64_t first =
      behind <= kMoveLogSize ? seen : moves_logged_ - ((behind - 1) % kMoveLogSize + 1);
  std::vector<ScrollMove> moves;
  for (std::uint64_t n = first; n < moves_logged_; ++n) moves.push_back(moves_[n % kMoveLogSize]);
  return moves;
}

std::vector<ScrollMove> MoveReader::Take(const Screen& screen) {
  // The address alone cannot tell a new screen built where an old one stood, so a smaller move
  // count also restarts the reader from 0.
  if (&screen != screen_ || seen_ > screen.MovesLogged()) seen_ = 0;
  screen_ = &screen;
  std::vector<ScrollMove> moves = screen.MovesSince(seen_);
  seen_ = screen.MovesLogged();
  return moves;
}

// Reading resets the count, so each bell is handed out once.
int Screen::TakeBells() {
  int bells = bells_;
  bells_ = 0;
  return bells;
}

}  // namespace console
