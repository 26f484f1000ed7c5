#include "model/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

// The row's characters from column 1 with trailing blanks cut.
std::string Shown(const Screen& s, int row) {
  std::string text = s.RowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

struct CellCheck {
  int column;
  std::uint8_t attr;
};

struct Case {
  const char* what;
  std::string text;
  std::string row1;  // what row 1 shows afterwards
  std::string row2;
  int row, column;  // the cursor afterwards
  int fg, bg;       // the current colours afterwards
  std::vector<CellCheck> cells;
};

TEST(PrintMarkup, CodesAgainstCells) {
  // Every case starts on a fresh screen in light grey on black at row 1, column 1.
  const Case cases[] = {
      {"empty text", "", "", "", 1, 1, 7, 0, {}},
      {"plain text is one piece without a line end", "Hello", "Hello", "", 1, 6, 7, 0, {{1, 0x07}}},
      {"a trailing tilde is dropped", "abc~", "abc", "", 1, 4, 7, 0, {}},
      {"a lone tilde", "~", "", "", 1, 1, 7, 0, {}},
      {"characters outside the tables print alone",
       "~5~ ~r~z~J~I~?~\x01",
       "5 rzJI?\x01",
       "",
       1,
       9,
       7,
       0,
       {}},
      {"codes are case-sensitive", "~bR~BL", "RL", "", 1, 3, 12, 0, {{1, 0x04}, {2, 0x0C}}},
      {"capital J leaves the background", "~mX~JY", "XJY", "", 1, 4, 7, 1, {{1, 0x17}, {3, 0x17}}},
      {"light red on blue, then the normal colours",
       "~B~mX~0Y",
       "XY",
       "",
       1,
       3,
       7,
       0,
       {{1, 0x1C}, {2, 0x07}}},
      {"a foreground keeps the background",
       "~m~hX~0Y",
       "XY",
       "",
       1,
       3,
       7,
       0,
       {{1, 0x17}, {2, 0x07}}},
      {"double tilde prints one and is used up",
       "~~~Bz",
       "~z",
       "",
       1,
       3,
       12,
       0,
       {{1, 0x07}, {2, 0x0C}}},
      {"four tildes print two", "a~~~~b", "a~~b", "", 1, 5, 7, 0, {}},
      {"line end code at the end ends the line once", "end~!", "end", "", 2, 1, 7, 0, {}},
      {"line end code in the middle", "ab~!cd", "ab", "cd", 2, 3, 7, 0, {}},
      {"blinking light blue on black", "~m~qQ", "Q", "", 1, 2, 25, 0, {{1, 0x89}}},
      {"plain pieces are printed as they stand", "x\x7Fy\xFE", "x\x7Fy\xFE", "", 1, 5, 7, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s;
    PrintMarkup(s, c.text);
    EXPECT_EQ(Shown(s, 1), c.row1);
    EXPECT_EQ(Shown(s, 2), c.row2);
    EXPECT_EQ(s.CursorRow(), c.row);
    EXPECT_EQ(s.CursorColumn(), c.column);
    EXPECT_EQ(s.Foreground(), c.fg);
    EXPECT_EQ(s.Background(), c.bg);
    for (const CellCheck& cell : c.cells)
      EXPECT_EQ(s.At(1, cell.column).attr, cell.attr) << "column " << cell.column;
  }
}

TEST(PrintMarkup, EveryColourCodeSetsOnlyItsSide) {
  struct Code {
    char code;
    int fg, bg;  // -1: left as it was
  };
  const Code codes[] = {
      {'0', 7, 0},   {'a', 0, -1}, {'A', 8, -1},  {'b', 4, -1}, {'B', 12, -1}, {'c', 2, -1},
      {'C', 10, -1}, {'d', 6, -1}, {'D', 14, -1}, {'e', 1, -1}, {'E', 9, -1},  {'f', 5, -1},
      {'F', 13, -1}, {'g', 3, -1}, {'G', 11, -1}, {'h', 7, -1}, {'H', 15, -1}, {'q', 25, 0},
      {'i', -1, 0},  {'j', -1, 4}, {'k', -1, 2},  {'l', -1, 6}, {'m', -1, 1},  {'n', -1, 5},
      {'o', -1, 3},  {'p', -1, 7},
  };
  for (const Code& c : codes) {
    SCOPED_TRACE(std::string("code ") + c.code);
    Screen s;
    s.Colour(30, 13);  // colours no code sets, so a change of the other side shows
    PrintMarkup(s, std::string("~") + c.code);
    EXPECT_EQ(s.Foreground(), c.fg < 0 ? 30 : c.fg);
    EXPECT_EQ(s.Background(), c.bg < 0 ? 13 : c.bg);
    EXPECT_EQ(s.CursorColumn(), 1);  // a colour code prints nothing
    EXPECT_EQ(Shown(s, 1), "");
  }
}

TEST(PrintMarkup, EmptyTextKeepsColours) {
  Screen s;
  s.Colour(3, 5);
  PrintMarkup(s, "");
  EXPECT_EQ(s.Foreground(), 3);
  EXPECT_EQ(s.Background(), 5);
}

TEST(PrintMarkup, PiecesMeetTheRowEndOneByOne) {
  // From column 75, "ab" fits; "cdefgh" alone does not fit the 4 cells left
  // and starts the next row, while "ab" stays where it was printed.
  Screen s;
  s.Locate(3, 75);
  PrintMarkup(s, "ab~Bcdefgh");
  EXPECT_EQ(s.RowText(3).substr(74), "ab    ");
  EXPECT_EQ(Shown(s, 4), "cdefgh");
  EXPECT_EQ(s.At(4, 1).attr, 0x0C);
  EXPECT_EQ(s.CursorRow(), 4);
  EXPECT_EQ(s.CursorColumn(), 7);

  // Two pieces that each fit stay on the row even though together they would not.
  Screen t;
  t.Locate(3, 77);
  PrintMarkup(t, "ab~Ccd");
  EXPECT_EQ(t.RowText(3).substr(76), "abcd");
  EXPECT_EQ(t.CursorRow(), 4);  // column 80 written: the move is deferred
  EXPECT_EQ(t.CursorColumn(), 1);
  // A line end after column 80 moves down one row only.
  PrintMarkup(t, "~!x");
  EXPECT_EQ(t.At(4, 1).ch, 'x');
}

TEST(PrintMarkup, LineEndOnTheBottomRowScrolls) {
  Screen s;
  s.Locate(1, 1);
  s.Print("top");
  s.Locate(24, 1);
  PrintMarkup(s, "~jlast~!");
  EXPECT_EQ(Shown(s, 23), "last");
  EXPECT_EQ(Shown(s, 24), "");
  EXPECT_EQ(s.At(24, 1).attr, 0x47);  // the new bottom row takes the current colours
  EXPECT_EQ(s.CursorRow(), 24);
  EXPECT_EQ(s.CursorColumn(), 1);
}

TEST(MarkupWidth, CountsTheCellsOfTheWidestRow) {
  struct WidthCase {
    std::string text;
    int width;
  };
  const std::vector<WidthCase> cases = {
      {"", 0},
      {"~H~mabc~0", 3},            // colour codes take no cell
      {"~~x~Zy", 4},               // "~~" and "~" + other print one character
      {"abcd~!ef", 4},             // the widest row between line ends
      {"ab~", 2},                  // a trailing "~" is dropped
      {std::string(81, '-'), 81},  // wider than a row
  };
  for (const WidthCase& c : cases) EXPECT_EQ(MarkupWidth(c.text), c.width) << c.text;
}

}  // namespace
}  // namespace console
