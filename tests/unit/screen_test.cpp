/*
 * Pins the behaviour of an 80 by 25 text screen: printing, colours, range errors, clearing,
 * scrolling and the loading of memory images. Each test builds its own Screen, drives it with
 * calls and reads cells, cursor and attributes back, so no state passes from one test to the next.
 * Locate, At and RowText count rows and columns from 1, while ScrollWindow takes its rectangle
 * counted from 0. ErrorOf turns a raised error into its number and gives 0 when nothing was
 * raised.
 */
#include "model/screen.h"

#include <gtest/gtest.h>

#include "model/runtime_error.h"
#include "test_support.h"

namespace console {
namespace {

using testing_support::ErrorOf;

TEST(ScreenPrint, NumbersHaveSignPlaceAndTrailingBlank) {
  Screen s;
  s.PrintNumber(53);
  s.PrintNumber(0);
  s.PrintNumber(-1);
  // A number takes a sign place, its digits and one trailing blank: " 53 ", " 0 " and "-1 " make
  // ten characters, and the eleventh is an untouched cell.
  EXPECT_EQ(s.RowText(1).substr(0, 11), " 53  0 -1  ");
}

TEST(ScreenPrint, TextThatDoesNotFitStartsOnNextRow) {
  Screen s;
  // Columns 75 to 80 leave six cells for ten characters, so the whole text moves to row 4 instead
  // of being split; substr(74) reads those six cells, still blank.
  s.Locate(3, 75);
  s.Print("0123456789");
  EXPECT_EQ(s.RowText(3).substr(74), "      ");
  EXPECT_EQ(s.RowText(4).substr(0, 10), "0123456789");
  EXPECT_EQ(s.CursorRow(), 4);
  EXPECT_EQ(s.CursorColumn(), 11);
  // A text longer than a row, from column 1, wraps at the row end.
  s.Locate(6, 1);
  // Moving to a fresh row gains nothing for a text that already starts in column 1, so it is
  // split: 80 characters on row 6 and the other 5 on row 7.
  s.Print(std::string(85, 'x'));
  EXPECT_EQ(s.RowText(6), std::string(80, 'x'));
  EXPECT_EQ(s.RowText(7).substr(0, 6), "xxxxx ");
}

TEST(ScreenPrint, ColumnEightyDefersTheMoveToTheNextRow) {
  Screen s;
  // Ten characters from column 71 end exactly in column 80. The cursor is already reported at row
  // 3, column 1, but the move is still pending, so the line end that follows must use it up and
  // not add a second row.
  s.Locate(2, 71);
  s.Print("0123456789");
  EXPECT_EQ(s.CursorRow(), 3);
  EXPECT_EQ(s.CursorColumn(), 1);
  s.Print("", true);  // the line end moves down one row only
  s.Print("next");
  EXPECT_EQ(s.RowText(3).substr(0, 4), "next");
  // At the viewport bottom the reported row is the bottom row (it will scroll).
  s.Locate(24, 80);
  s.Print("z");
  EXPECT_EQ(s.CursorRow(), 24);
  EXPECT_EQ(s.CursorColumn(), 1);
  // The z is still on row 24, so filling the last cell did not scroll by itself.
  EXPECT_EQ(s.At(24, 80).ch, 'z');
}

TEST(ScreenPrint, LineEndOnRow24ScrollsViewportAndLeavesRow25) {
  Screen s;
  // The default viewport ends at row 24, yet Locate reaches row 25; text put there must survive
  // the scrolling of the rows above.
  s.Locate(25, 1);
  s.Print("status");
  s.Locate(1, 1);
  s.Print("top", true);
  s.Locate(24, 1);
  s.Colour(2, 1);
  s.Print("bottom", true);
  // The line end on row 24 moved the contents up by one: "top" left the screen and "bottom" went
  // from row 24 to row 23.
  EXPECT_EQ(s.RowText(1).substr(0, 3), "   ");
  EXPECT_EQ(s.RowText(23).substr(0, 6), "bottom");
  EXPECT_EQ(s.RowText(24), std::string(80, ' '));
  EXPECT_EQ(s.At(24, 1).attr, 0x12);  // new row blank in the current colours
  EXPECT_EQ(s.RowText(25).substr(0, 6), "status");
  EXPECT_EQ(s.CursorRow(), 24);
}

TEST(ScreenPrint, ActingCodes) {
  Screen s;
  s.Locate(5, 3);
  s.Print("a\tb");  // tab to column 9
  EXPECT_EQ(s.At(5, 9).ch, 'b');
  // The bell is counted for TakeBells and takes no cell, so the cursor stays in column 10, just
  // after the b.
  s.Print("\x07");
  EXPECT_EQ(s.TakeBells(), 1);
  EXPECT_EQ(s.CursorColumn(), 10);
  // A carriage return acts as a full line end here: from row 5 it leads to row 6, column 1.
  s.Print("\rc");
  EXPECT_EQ(s.At(6, 1).ch, 'c');
  // The literals are split because a hex escape swallows every hex digit that follows it, so a d,
  // e or f written directly after the code would become part of the escape.
  s.Print(
      "\x1C\x1C"
      "d");  // right twice
  EXPECT_EQ(s.At(6, 4).ch, 'd');
  s.Print(
      "\x1D\x1D"
      "e");  // left twice
  EXPECT_EQ(s.At(6, 3).ch, 'e');
  s.Print(
      "\x1E"
      "f");  // up
  EXPECT_EQ(s.At(5, 4).ch, 'f');
  s.Print(
      "\x1F\x1F"
      "g");  // down twice
  EXPECT_EQ(s.At(7, 5).ch, 'g');
  s.Print(
      "\x0B"
      "h");  // home of the viewport
  EXPECT_EQ(s.At(1, 1).ch, 'h');
  s.Print("\x18\x19\x08\x01");  // other control codes are glyphs
  EXPECT_EQ(s.RowText(1).substr(1, 4), "\x18\x19\x08\x01");
  s.Colour(0, 4);
  s.Print("\x0C");  // clears the viewport
  EXPECT_EQ(s.RowText(5), std::string(80, ' '));
  // Cleared cells take the current colours: background 4 in the high half and foreground 0 in the
  // low half give 0x40.
  EXPECT_EQ(s.At(5, 9).attr, 0x40);
  EXPECT_EQ(s.CursorRow(), 1);
}

TEST(ScreenPrint, EmptyTextWritesNothingButItsLineEndCounts) {
  Screen s;
  s.Locate(4, 10);
  s.Print("");
  EXPECT_EQ(s.CursorColumn(), 10);
  s.Print("", true);
  EXPECT_EQ(s.CursorRow(), 5);
  EXPECT_EQ(s.CursorColumn(), 1);
}

TEST(ScreenColours, AttributeAndBlink) {
  Screen s;
  // Foregrounds from 16 up mean blinking: 25 is 16 + 9, which gives the blink bit 0x80 plus colour
  // 9.
  s.Colour(25, 0);
  EXPECT_EQ(s.Attribute(), 0x89);
  // An absent foreground keeps the old one, blink included. Background 9 is stored as given but
  // shows as 9 & 7 = 1, so the attribute is 0x80 + 0x10 + 9.
  s.Colour(std::nullopt, 9);  // only background 0..7 shows
  EXPECT_EQ(s.Attribute(), 0x99);
  // Foreground 14 is below 16 and so ends the blinking; the background that was left out stays 9.
  s.Colour(14);
  EXPECT_EQ(s.Background(), 9);
  EXPECT_EQ(s.Attribute(), 0x1E);
}

TEST(ScreenErrors, RangeChecksGiveError5) {
  Screen s;
  EXPECT_EQ(ErrorOf([&] { s.Colour(32); }), 5);
  EXPECT_EQ(ErrorOf([&] { s.Colour(0, 16); }), 5);
  EXPECT_EQ(ErrorOf([&] { s.Colour(-1); }), 5);
  EXPECT_EQ(ErrorOf([&] { s.Locate(0, 1); }), 5);
  EXPECT_EQ(ErrorOf([&] { s.Locate(1, 81); }), 5);
  EXPECT_EQ(ErrorOf([&] { s.Locate(25, 1); }), 0);
  EXPECT_EQ(ErrorOf([&] { s.SetTextViewport(0, 5); }), 5);
  EXPECT_EQ(ErrorOf([&] { s.SetTextViewport(6, 5); }), 5);
  EXPECT_EQ(ErrorOf([&] { s.SetTextViewport(24, 26); }), 5);
  s.SetTextViewport(24, 25);
  // With the viewport at rows 24 to 25, row 3 is refused although it exists on the screen.
  EXPECT_EQ(ErrorOf([&] { s.Locate(3, 1); }), 5);
}

TEST(ScreenClear, ClearsOnlyTheViewport) {
  Screen s;
  s.Print("keep");
  s.Locate(25, 1);
  s.Print("row25");
  s.SetTextViewport(24, 25);
  s.Colour(7, 1);
  s.ClearScreen();
  EXPECT_EQ(s.RowText(1).substr(0, 4), "keep");
  EXPECT_EQ(s.RowText(25), std::string(80, ' '));
  EXPECT_EQ(s.At(24, 1).attr, 0x17);
  // Clearing also homes the cursor to the top row of the viewport, here 24 and not 1.
  EXPECT_EQ(s.CursorRow(), 24);
  s.SetTextViewport();
  EXPECT_EQ(s.ViewportBottom(), 24);
}

TEST(ScreenScroll, WindowMovesAndBlanks) {
  Screen s;
  // Writes A to V down column 3, one letter a row, so a shift of the contents shows as a changed
  // letter.
  for (int r = 1; r <= 22; ++r) {
    s.Locate(r, 3);
    s.Print(std::string(1, static_cast<char>('A' + r - 1)));
  }
  s.Locate(1, 1);
  s.Print("#");
  // The rectangle 0, 2 to 21, 79 is rows 1 to 22 and columns 3 to 80; the # in column 1 lies
  // outside it.
  s.ScrollWindow(true, 1, 0, 2, 21, 79, 0);  // contents up by one
  EXPECT_EQ(s.At(1, 3).ch, 'B');
  EXPECT_EQ(s.At(22, 3).ch, ' ');
  EXPECT_EQ(s.At(22, 3).attr, 0);
  EXPECT_EQ(s.At(1, 1).ch, '#');   // outside the rectangle
  EXPECT_EQ(s.CursorColumn(), 2);  // the cursor does not move
  s.ScrollWindow(false, 1, 0, 2, 21, 79, 0);
  EXPECT_EQ(s.At(2, 3).ch, 'B');
  EXPECT_EQ(s.At(1, 3).ch, ' ');
  auto moves = s.MovesSince(0);
  ASSERT_EQ(moves.size(), 2u);
  // The log holds the left edge counted from 1, so the 2 passed in is recorded as 3.
  EXPECT_EQ(moves[0].left, 3);
  EXPECT_TRUE(moves[0].up);
  s.ScrollWindow(false, 22, 0, 2, 21, 79, 0);  // as many lines as the height: all blank
  for (int r = 1; r <= 22; ++r) EXPECT_EQ(s.At(r, 3).ch, ' ');
  // Blanking the full height moves no contents, so it adds nothing to the move log.
  EXPECT_EQ(s.MovesLogged(), 2u);
}

TEST(Screen, EveryReaderOfTheMoveLogGetsEveryMoveInOrder) {
  Screen s;
  // Each reader keeps its own place in the log, so reading with one must not take moves away from
  // the other.
  MoveReader often, seldom;
  std::vector<ScrollMove> got_often, got_seldom;
  for (int k = 1; k <= 40; ++k) {
    // Direction and line count vary with k, so a move that is lost, doubled or out of order shows
    // up in the comparison.
    s.ScrollWindow(k % 2, k % 5 + 1, 0, 0, 23, 79, 0);
    for (const ScrollMove& m : often.Take(s)) got_often.push_back(m);
    if (k % 7 == 0)
      for (const ScrollMove& m : seldom.Take(s)) got_seldom.push_back(m);
  }
  // The last read inside the loop is at k = 35; this one fetches moves 36 to 40.
  for (const ScrollMove& m : seldom.Take(s)) got_seldom.push_back(m);
  ASSERT_EQ(got_often.size(), 40u);
  ASSERT_EQ(got_seldom.size(), 40u);
  for (int k = 1; k <= 40; ++k) {
    EXPECT_EQ(got_often[k - 1].lines, k % 5 + 1) << k;
    EXPECT_EQ(got_often[k - 1].up, k % 2 == 1) << k;
    EXPECT_EQ(got_seldom[k - 1].lines, got_often[k - 1].lines) << k;
    EXPECT_EQ(got_seldom[k - 1].up, got_often[k - 1].up) << k;
  }
  EXPECT_TRUE(often.Take(s).empty());
  // A reader far behind gets no more than the log keeps.
  MoveReader late;
  for (int k = 0; k < 1000; ++k) s.ScrollWindow(true, 1, 0, 0, 23, 79, 0);
  EXPECT_LE(late.Take(s).size(), Screen::kMoveLogSize);
  EXPECT_FALSE(often.Take(s).empty());
}

std::string Image(std::uint16_t segment, std::uint16_t offset, std::uint16_t length,
                  const std::string& data) {
  // The header is seven bytes: the mark 0xFD, then segment, offset and length, each with its low
  // byte first, so segment 0xB800 is stored as 00 B8.
  std::string h = {'\xFD',
                   static_cast<char>(segment & 0xFF),
                   static_cast<char>(segment >> 8),
                   static_cast<char>(offset & 0xFF),
                   static_cast<char>(offset >> 8),
                   static_cast<char>(length & 0xFF),
                   static_cast<char>(length >> 8)};
  return h + data;
}

TEST(ScreenImage, LoadsOnlyWhatLandsInScreenMemory) {
  Screen s;
  s.Locate(7, 7);
  s.Colour(3, 0);
  // A full image.
  std::string cells;
  for (int i = 0; i < 2000; ++i) cells += std::string{static_cast<char>('a' + i % 26), '\x1E'};
  s.LoadMemoryImage(Image(0xB800, 0, 4000, cells));
  EXPECT_EQ(s.At(1, 1).ch, 'a');
  EXPECT_EQ(s.At(25, 80).attr, 0x1E);
  EXPECT_EQ(s.CursorRow(), 7);  // cursor and colours unchanged
  EXPECT_EQ(s.Foreground(), 3);
  // An image starting before screen memory and running past its end.
  std::string big(8000, 'Q');
  // Segment 0xB7FF is address 0xB7FF0. The first 16 bytes fall before the screen, the next 4000
  // fill it and the rest is dropped.
  s.LoadMemoryImage(Image(0xB7FF, 0, 8000, big));  // 16 bytes before B800:0000
  EXPECT_EQ(s.At(1, 1).ch, 'Q');
  EXPECT_EQ(s.At(1, 1).attr, 'Q');
  // Elsewhere in memory: nothing lands.
  s.LoadMemoryImage(Image(0xA000, 0, 4, "zzzz"));
  EXPECT_EQ(s.At(1, 1).ch, 'Q');
  // A file shorter than its header says: only what is there.
  s.LoadMemoryImage(Image(0xB800, 2, 4000, "xy"));
  EXPECT_EQ(s.At(1, 2).ch, 'x');
  EXPECT_EQ(s.At(1, 2).attr, 'y');
  EXPECT_EQ(s.At(1, 3).ch, 'Q');
  // An offset past the screen, and a short header.
  s.LoadMemoryImage(Image(0xB800, 0xFFFF, 0xFFFF, "abc"));
  EXPECT_EQ(ErrorOf([&] { s.LoadMemoryImage("\xFD\x00\xB8"); }), 54);
}

TEST(ScreenImage, UnchangedReloadKeepsVersion) {
  Screen s;
  std::string cells(4000, '\x07');
  s.LoadMemoryImage(Image(0xB800, 0, 4000, cells));
  auto v = s.version();
  s.LoadMemoryImage(Image(0xB800, 0, 4000, cells));
  // The version moves on changed cells, not on loads, so loading an identical image must leave it
  // as it was.
  EXPECT_EQ(s.version(), v);
}

}  // namespace
}  // namespace console
