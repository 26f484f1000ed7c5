// The text screen: 25 rows of 80 cells, each a code page 437 character and an
// attribute byte (bits 0-3 foreground, 4-6 background, 7 blink), with the
// cursor, the current colours and the text viewport that printing, scrolling
// and clearing work in.
//
// The model knows nothing of terminals. Every cell change goes through Put(),
// which bumps version() only when a cell really changes, so a renderer can
// tell an idle screen from a changed one without comparing cells. Region moves
// (scrolls) are logged for the renderer as hints; the cells remain the truth.
//
// Invariants: 1 <= row_ <= 25, 1 <= col_ <= 80; 1 <= top_ <= bottom_ <= 25;
// pending_wrap_ means column 80 of row_ has just been written and the move to
// the next row is deferred until the next character.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// A rectangle (1-based, inclusive) whose contents moved by `lines` rows,
// up when `up` is set. The rows that came free were blanked.
struct ScrollMove {
  int top, left, bottom, right;
  int lines;
  bool up;
};

// The attribute byte for a foreground 0..31 (16..31 blinking) and a background.
std::uint8_t MakeAttribute(int foreground, int background);

class Screen {
 public:
  Screen();

  const Cell& At(int row, int column) const { return cells_[row - 1][column - 1]; }
  // The characters of one row as stored, for tests and diagnostics.
  std::string RowText(int row) const;
  // The cells row by row, character then attribute: 4000 bytes, as screen memory holds them.
  std::string CellBytes() const;

  // The cursor as the print rules report it (after column 80: the next row, column 1).
  int CursorRow() const;
  int CursorColumn() const;
  int Foreground() const { return fg_; }
  int Background() const { return bg_; }
  std::uint8_t Attribute() const { return MakeAttribute(fg_, bg_); }
  int ViewportBottom() const { return bottom_; }

  // Moves the cursor; the row must lie in the viewport or be 25, else error 5.
  void Locate(int row, int column);
  // Sets either colour or both; a foreground above 31 or background above 15 is error 5.
  void Colour(std::optional<int> foreground, std::optional<int> background = std::nullopt);
  // Blanks the viewport in the current colours and homes the cursor to its first row.
  void ClearScreen();
  // Limits printing to rows top..bottom (error 5 unless 1 <= top <= bottom <= 25).
  void SetTextViewport(int top, int bottom);
  // Restores the default viewport, rows 1 to 24.
  void SetTextViewport();
  // Writes the text at the cursor by the print rules, then a line end if asked.
  void Print(std::string_view text, bool line_end = false);
  // Prints a sign place, the digits and one blank: 53 gives " 53 ".
  void PrintNumber(std::int64_t n);
  // Moves the rectangle given by 0-based corners by `lines` rows; 0 lines, or
  // as many as its height, blank it all. The cursor does not move.
  void ScrollWindow(bool up, int lines, int top, int left, int bottom, int right,
                    std::uint8_t attribute);
  // Copies a memory image (7-byte header, then data) into the colour text
  // screen; bytes addressed outside it are ignored. Error 54 if the header is short.
  void LoadMemoryImage(std::string_view image);

  // Whether the host should show its cursor (only while a line is being edited).
  bool CursorVisible() const { return cursor_visible_; }
  void SetCursorVisible(bool visible) { cursor_visible_ = visible; }

  // Presenter hooks: a counter that changes with every cell change, the
  // log of moves, and the bells (code 7) printed since the last call.
  std::uint64_t version() const { return version_; }
  // Counts every cell write, changed or not. After a child program has drawn
  // on the terminal, its output may stay until the program writes again.
  std::uint64_t writes() const { return writes_; }
  // The moves are scroll hints, logged in order and numbered from 1; each
  // presenter keeps the number of the last it has seen (a MoveReader), so
  // any number of presenters read the same log, and reading it changes
  // nothing. The log keeps the latest kMoveLogSize moves: a presenter that
  // falls further behind gets some of them (the hints only ever save bytes).
  static constexpr std::size_t kMoveLogSize = 64;
  // How many moves have been logged.
  std::uint64_t MovesLogged() const { return moves_logged_; }
  // The moves logged after the first `seen`, as many of them as the log keeps.
  std::vector<ScrollMove> MovesSince(std::uint64_t seen) const;
  int TakeBells();

 private:
  void Put(int row, int column, std::uint8_t ch, std::uint8_t attr);
  void PutGlyph(std::uint8_t ch);
  void PrintCharacter(std::uint8_t ch);
  void LineEnd();
  void AdvanceRow();
  void ResolvePendingWrap();
  void Fill(int top, int left, int bottom, int right, std::uint8_t attr);
  void MoveRect(bool up, int lines, int top, int left, int bottom, int right, std::uint8_t attr);

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  int row_ = 1;
  int col_ = 1;
  bool pending_wrap_ = false;
  int fg_ = 7;
  int bg_ = 0;
  int top_ = 1;
  int bottom_ = 24;
  bool cursor_visible_ = false;
  std::uint64_t version_ = 0;
  std::uint64_t writes_ = 0;
  // The latest moves, move n at n % kMoveLogSize.
  std::array<ScrollMove, kMoveLogSize> moves_{};
  std::uint64_t moves_logged_ = 0;
  int bells_ = 0;
};

// One presenter's place in the move log of the screen it presents.
class MoveReader {
 public:
  // The moves the screen logged since this reader last took them (all it
  // keeps when the screen is another than last time).
  std::vector<ScrollMove> Take(const Screen& screen);

 private:
  const Screen* screen_ = nullptr;
  std::uint64_t seen_ = 0;
};

}  // namespace console
