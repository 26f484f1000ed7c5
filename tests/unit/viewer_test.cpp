#include <string>
#include <vector>

#include "archive/writer.h"
#include "console/console.h"
#include "model/runtime_error.h"
#include "test_support.h"
#include "testhost/memory_host.h"
#include "viewer/text_viewer.h"

namespace viewer {
namespace {

using console::MemoryHost;
using console::Screen;

// Keeps a copy of the screen each time the viewer is about to wait for a key,
// so a test sees the state after every key it scripted.
class SnapshotHost : public MemoryHost {
 public:
  void Present(const Screen& screen) override {
    MemoryHost::Present(screen);
    shots.push_back(screen);
  }
  std::vector<Screen> shots;
};

const console::Key kUp = console::Key::Extended(console::kUp);
const console::Key kDown = console::Key::Extended(console::kDown);
const console::Key kPgUp = console::Key::Extended(console::kPgUp);
const console::Key kPgDn = console::Key::Extended(console::kPgDn);
const console::Key kHome = console::Key::Extended(console::kHome);
const console::Key kEnd = console::Key::Extended(console::kEnd);
const console::Key kF1 = console::Key::Extended(console::kF1);
const console::Key kEsc = console::kEsc;

constexpr std::uint8_t kEntryAttr = 0x1E;  // the caller's yellow on blue

// Lines "L1", "L2", ... so a row tells which line it shows.
std::vector<std::string> NumberedLines(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("L" + std::to_string(i));
  return lines;
}

class ViewerTest : public ::testing::Test {
 protected:
  SnapshotHost host;
  console::Console con{host.host()};
  Screen& screen = con.screen();
  std::int32_t position = 0;  // of the text entry

  // Writes an archive holding one text entry and opens it on file number 1.
  void OpenText(const std::string& entry) {
    archive::WadWriter w;
    w.AddKeyTable();
    w.AddEntry("MANUAL", entry);
    std::string bytes = w.Build();
    host.files().Put("ZOK_P1.WAD", bytes);
    position = archive::DirectoryEntry::Parse(bytes.substr(8 + 20, 20)).position;
    con.files().OpenBinary("ZOK_P1.WAD", 1);
  }
  void OpenLines(const std::vector<std::string>& lines) { OpenText(archive::TextEntry(lines)); }

  // Runs the viewer as the ViewText event calls it, with the keys and then Esc.
  void View(std::int32_t start, std::vector<std::optional<console::Key>> keys = {}) {
    screen.ClearScreen();
    screen.Colour(14, 1);
    keys.push_back(kEsc);
    host.PushKeys(keys);
    ViewTextEntry(con, 1, position, start, "MANUAL");
  }

  // The text area shows lines top.. (blank past the last of `count`) and the
  // thumb sits on its row; `shot` is the screen after that many keys.
  void ExpectView(const Screen& s, int top, int count, const std::vector<std::string>& lines) {
    for (int row = 1; row <= 22; ++row) {
      int n = top + row - 1;
      std::string want = n <= count ? lines[n - 1].substr(0, 77) : "";
      want.resize(78, ' ');
      EXPECT_EQ(s.RowText(row).substr(2), want) << "row " << row << ", top " << top;
    }
    int thumb = ThumbRow(top, count);
    for (int row = 2; row <= 21; ++row) {
      EXPECT_EQ(s.At(row, 1).ch, row == thumb ? 0xDB : 0xB1) << "row " << row;
      if (row == thumb) {
        EXPECT_EQ(s.At(row, 1).attr, 0x0E);
      }
    }
  }
};

TEST(ThumbRowTest, HalvesGoToEvenAndTheEndPinsRow21) {
  struct Case {
    int top, count, row;
  } cases[] = {
      {1, 24, 2},    {2, 24, 21}, {3, 24, 21},  {6, 48, 2},    {18, 48, 8},   {1, 40, 2},
      {5, 40, 2},    {7, 40, 4},  {9, 40, 4},   {15, 40, 8},   {17, 40, 8},   {18, 40, 21},
      {19, 40, 21},  {1, 100, 2}, {23, 100, 5}, {50, 100, 10}, {77, 100, 15}, {78, 100, 21},
      {79, 100, 21}, {1, 1, 21},  {1, 22, 21},  {1, 23, 21},   {40, 40, 21},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ThumbRow(c.top, c.count), c.row) << "T " << c.top << ", N " << c.count;
}

TEST_F(ViewerTest, FrameTitleAndFirstPage) {
  screen.Locate(25, 1);
  screen.Colour(15, 4);
  screen.Print(std::string(80, 'X'));  // row 25 as the caller left it
  std::vector<std::string> lines = NumberedLines(40);
  OpenLines(lines);
  View(1);
  ASSERT_FALSE(host.shots.empty());
  const Screen& s = host.shots.front();
  ExpectView(s, 1, 40, lines);

  EXPECT_EQ(s.At(1, 1), (console::Cell{24, 0x1B}));
  EXPECT_EQ(s.At(22, 1), (console::Cell{25, 0x1B}));
  for (int row = 1; row <= 22; ++row) EXPECT_EQ(s.At(row, 2), (console::Cell{0xDD, 0x1F}));
  for (int row = 3; row <= 21; ++row) EXPECT_EQ(s.At(row, 1), (console::Cell{0xB1, 0x19}));
  EXPECT_EQ(s.At(2, 1), (console::Cell{0xDB, 0x0E}));
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(s.At(23, col), (console::Cell{0xDF, 0x1F}));

  const std::string help = " Up/Dn, PgUp/PgDn, and Home/End move around... go figure, huh? -Pelko ";
  ASSERT_EQ(help.size(), 70u);
  EXPECT_EQ(s.RowText(24), "\xDF\xDB\xB2\xB1\xB0" + help + "\xB0\xB1\xB2\xDB\xDF");
  for (int col = 1; col <= 80; ++col)
    EXPECT_EQ(s.At(24, col).attr, col <= 5 || col >= 76 ? 0x11 : 0x1B) << "column " << col;

  EXPECT_EQ(s.RowText(25), "XMANUAL" + std::string(11, ' ') + std::string(62, 'X'));
  for (int col = 2; col <= 18; ++col) EXPECT_EQ(s.At(25, col).attr, 0x1E);
  EXPECT_EQ(s.At(25, 1).attr, 0x4F);
  EXPECT_EQ(s.At(25, 19).attr, 0x4F);

  // Text in 7 on 0; the blank rest keeps the caller's colours until a scroll.
  EXPECT_EQ(s.At(1, 3), (console::Cell{'L', 0x07}));
  EXPECT_EQ(s.At(1, 5).attr, kEntryAttr);
  EXPECT_EQ(s.At(1, 80).attr, kEntryAttr);
  EXPECT_EQ(s.Foreground(), 7);
  EXPECT_EQ(s.Background(), 0);
}

TEST_F(ViewerTest, EachKeyMovesTheTopLineByItsRule) {
  struct Case {
    const char* name;
    int count, start;
    console::Key key;
    int top;
  } cases[] = {
      {"Up at the top", 40, 1, kUp, 1},
      {"Up", 40, 5, kUp, 4},
      {"Down", 40, 18, kDown, 19},
      {"Down at N-21", 40, 19, kDown, 19},
      {"Down past N-21 start", 40, 30, kDown, 30},
      {"PgUp from 23", 40, 23, kPgUp, 1},
      {"PgUp from 22", 40, 22, kPgUp, 22},
      {"PgUp from 2", 40, 2, kPgUp, 2},
      {"PgUp from 30", 100, 30, kPgUp, 8},
      {"PgDn from 1", 100, 1, kPgDn, 23},
      {"PgDn from 70", 100, 70, kPgDn, 79},
      {"PgDn at the end", 100, 79, kPgDn, 79},
      {"PgDn short text", 10, 1, kPgDn, 1},
      {"Home", 100, 50, kHome, 1},
      {"End", 100, 1, kEnd, 79},
      {"End with N = 10", 10, 1, kEnd, 1},
      {"End from past N-21", 40, 35, kEnd, 19},
      {"another extended key", 40, 7, kF1, 7},
      {"Enter", 40, 7, '\r', 7},
      {"a letter", 40, 7, 'v', 7},
      {"Ctrl-Q", 40, 7, '\x11', 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = NumberedLines(c.count);
    OpenLines(lines);
    host.shots.clear();
    View(c.start, {c.key});
    ASSERT_EQ(host.shots.size(), 2u);
    ExpectView(host.shots[0], c.start, c.count, lines);
    ExpectView(host.shots[1], c.top, c.count, lines);
    con.files().CloseFile(1);
  }
}

TEST_F(ViewerTest, UpAndDownScrollOneLineAndBlankInBlack) {
  std::vector<std::string> lines = NumberedLines(40);
  OpenLines(lines);
  View(5, {kDown, kUp, kUp});
  ASSERT_EQ(host.shots.size(), 4u);
  // Down moved the old rows up (their blanks keep the caller's colours) and
  // blanked row 22 in black on black before drawing line 27 there.
  const Screen& down = host.shots[1];
  ExpectView(down, 6, 40, lines);
  EXPECT_EQ(down.At(21, 40).attr, kEntryAttr);
  EXPECT_EQ(down.At(22, 40).attr, 0x00);
  EXPECT_EQ(down.At(22, 3), (console::Cell{'L', 0x07}));
  const Screen& up = host.shots[3];
  ExpectView(up, 4, 40, lines);
  EXPECT_EQ(up.At(1, 40).attr, 0x00);
  EXPECT_EQ(up.At(2, 40).attr, 0x00);  // row 22 of the Down, moved down with the rest
  // The thumb left track cells in 9 on 0.
  EXPECT_EQ(down.At(ThumbRow(5, 40), 1), (console::Cell{0xB1, 0x09}));
}

// A key that moves nothing (another key, Up on the first line) changes no
// cell, and a Down that leaves the thumb in its row changes none of the
// scroll bar: a terminal gets only what changed.
TEST_F(ViewerTest, TheScrollBarChangesOnlyWhereTheThumbMoves) {
  OpenLines(NumberedLines(400));
  View(1, {kF1, kUp, kDown});
  ASSERT_EQ(host.shots.size(), 4u);
  EXPECT_EQ(host.shots[1].writes(), host.shots[0].writes());
  EXPECT_EQ(host.shots[2].writes(), host.shots[0].writes());
  EXPECT_EQ(ThumbRow(2, 400), ThumbRow(1, 400));
  // Down: the cells of the text area the scroll moves and "L23", none of the scroll bar.
  EXPECT_EQ(host.shots[3].writes() - host.shots[2].writes(), 22u * 78 + 3);
}

TEST_F(ViewerTest, ShortTextsStayPutExceptThatPageKeysRedraw) {
  std::vector<std::string> five = NumberedLines(5);
  OpenLines(five);
  View(1, {kUp, kDown, kPgUp, kPgDn, kHome, kEnd});
  ASSERT_EQ(host.shots.size(), 7u);
  for (const Screen& s : host.shots) ExpectView(s, 1, 5, five);
  EXPECT_EQ(ThumbRow(1, 5), 21);
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(host.shots[i].At(10, 40).attr, kEntryAttr) << i;
  for (int i = 4; i <= 6; ++i) EXPECT_EQ(host.shots[i].At(10, 40).attr, 0x00) << i;
  con.files().CloseFile(1);

  std::vector<std::string> twenty_two = NumberedLines(22);
  OpenLines(twenty_two);
  host.shots.clear();
  View(1, {kDown});
  ASSERT_EQ(host.shots.size(), 2u);
  ExpectView(host.shots[1], 1, 22, twenty_two);
  EXPECT_EQ(host.shots[1].At(21, 1), (console::Cell{0xDB, 0x0E}));
}

TEST_F(ViewerTest, OffersItsKeys) {
  OpenLines({"one", "two"});
  View(1, {console::Key::Extended(console::kPgDn)});
  using console::Key;
  const console::KeyOffer keys = console::KeyOffer::Keys(
      {Key::Extended(console::kUp), Key::Extended(console::kDown), Key::Extended(console::kPgUp),
       Key::Extended(console::kPgDn), Key::Extended(console::kHome), Key::Extended(console::kEnd),
       Key(kEsc)});
  EXPECT_EQ(host.offers, (std::vector<console::KeyOffer>{keys, keys}));
}

TEST_F(ViewerTest, LongLinesAreCutTo77Characters) {
  std::string long_line;
  for (int i = 0; i < 255; ++i) long_line.push_back(static_cast<char>('A' + i % 26));
  std::vector<std::string> lines = {long_line, long_line.substr(0, 78), long_line.substr(0, 77),
                                    ""};
  OpenLines(lines);
  View(1, {kPgDn});  // also after the area was blanked in black
  for (const Screen& s : host.shots) {
    for (int row = 1; row <= 3; ++row) {
      EXPECT_EQ(s.RowText(row).substr(2, 77), long_line.substr(0, 77)) << row;
      EXPECT_EQ(s.At(row, 80).ch, ' ') << row;
      EXPECT_EQ(s.At(row, 79).attr, 0x07) << row;
    }
    EXPECT_EQ(s.RowText(4).substr(2), std::string(78, ' '));
  }
  EXPECT_EQ(host.shots[0].At(1, 80).attr, kEntryAttr);
  EXPECT_EQ(host.shots[1].At(1, 80).attr, 0x00);
}

TEST_F(ViewerTest, StartLineOutsideTheTextStartsAtLineOne) {
  std::vector<std::string> lines = NumberedLines(40);
  OpenLines(lines);
  for (int start : {0, -1, 41, -2147483647 - 1, 2147483647}) {
    host.shots.clear();
    View(start);
    ExpectView(host.shots.at(0), 1, 40, lines);
  }
  host.shots.clear();
  View(40, {kUp});  // the last line is a valid start
  ExpectView(host.shots.at(0), 40, 40, lines);
  ExpectView(host.shots.at(1), 39, 40, lines);
}

TEST_F(ViewerTest, LineCountOutsideTheLimitsFailsBeforeTheScreenChanges) {
  for (std::int32_t count : {0, -1, 16385, 2147483647}) {
    std::string entry = archive::TextEntry({"only"});
    std::string raw;
    archive::AppendInt32(raw, count);
    entry.replace(17, 4, raw);
    OpenText(entry);
    screen.Locate(5, 5);
    screen.Colour(14, 1);
    screen.Print("caller's screen");
    Screen before = screen;
    std::size_t keys = host.KeysLeft();
    host.PushKeys({kEsc});
    try {
      ViewTextEntry(con, 1, position, 1, "MANUAL");
      ADD_FAILURE() << "count " << count << " was accepted";
    } catch (const console::RuntimeError& e) {
      EXPECT_EQ(e.number(), console::kSubscriptOutOfRange) << count;
    }
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        ASSERT_EQ(screen.At(row, col), before.At(row, col)) << row << "," << col;
    EXPECT_EQ(screen.CursorColumn(), before.CursorColumn());
    EXPECT_EQ(host.KeysLeft(), keys + 1);  // the viewer never reached its key loop
    host.shots.clear();
    con.files().CloseFile(1);
  }
}

TEST_F(ViewerTest, AFullSizeTextIsIndexedAcrossReadBlocks) {
  // Lines of every length 0..255, about 2 MB, each starting with its number.
  std::vector<std::string> lines;
  for (int i = 1; i <= kMaxLines; ++i) {
    std::string line = "#" + std::to_string(i) + ":";
    line.resize(std::max<std::size_t>(line.size(), (i * 37) % 256), '.');
    lines.push_back(line);
  }
  OpenLines(lines);
  for (int start : {1, 300, 511, 4097, 8000, 12345, 16363, 16384}) {
    host.shots.clear();
    View(start);
    ExpectView(host.shots.at(0), start, kMaxLines, lines);
  }
  host.shots.clear();
  View(1, {kEnd, kUp});
  ExpectView(host.shots.at(1), kMaxLines - 21, kMaxLines, lines);
  ExpectView(host.shots.at(2), kMaxLines - 22, kMaxLines, lines);
}

TEST_F(ViewerTest, LinesPastTheEndOfTheArchiveAreEmpty) {
  std::string entry = archive::TextEntry(NumberedLines(3));
  std::string raw;
  archive::AppendInt32(raw, 30);
  entry.replace(17, 4, raw);
  OpenText(entry);  // the entry is the archive's last: lines 4..30 lie past its end
  std::vector<std::string> lines = NumberedLines(3);
  lines.resize(30);
  View(1, {kEnd});
  ExpectView(host.shots.at(0), 1, 30, lines);
  ExpectView(host.shots.at(1), 9, 30, lines);
}

TEST_F(ViewerTest, CountPastTheEndOfTheArchiveReadsAsZero) {
  OpenLines(NumberedLines(3));
  try {
    ViewTextEntry(con, 1, 100000, 1, "MANUAL");
    ADD_FAILURE() << "accepted";
  } catch (const console::RuntimeError& e) {
    EXPECT_EQ(e.number(), console::kSubscriptOutOfRange);
  }
}

TEST_F(ViewerTest, PositionZeroReadsTheCountAt18AndLinesFrom21) {
  // Bytes 18..21 hold the count 3; byte 21 is also line 1's length byte, 0.
  std::string file(17, 'h');
  file += std::string("\x03\x00\x00\x00", 4);
  file +=
      "\x05HELLO\x03"
      "BYE";
  host.files().Put("ZOK_P1.WAD", file);
  con.files().OpenBinary("ZOK_P1.WAD", 1);
  position = 0;
  View(1);
  ExpectView(host.shots.at(0), 1, 3, {"", "HELLO", "BYE"});
}

TEST_F(ViewerTest, EscLeavesRowsBlankTheTitleAndGreyOnBlack) {
  OpenLines(NumberedLines(40));
  View(3, {kDown, kPgDn});
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(screen.At(row, col), (console::Cell{' ', 0x07})) << row << "," << col;
  EXPECT_EQ(screen.RowText(25).substr(1, 18), "MANUAL" + std::string(12, ' '));
  EXPECT_EQ(screen.At(25, 2).attr, 0x1E);
  EXPECT_EQ(screen.Foreground(), 7);
  EXPECT_EQ(screen.Background(), 0);
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_TRUE(con.files().IsOpen(1));
  EXPECT_EQ(host.KeysLeft(), 0u);
}

}  // namespace
}  // namespace viewer
