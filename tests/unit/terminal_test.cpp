// The renderer's frames played on the VT100 model, and the colour mapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/colours.h"
#include "model/cp437.h"
#include "model/screen.h"
#include "tests/support/random_edits.h"
#include "tests/support/shown_screen.h"
#include "tests/support/vt_model.h"
#include "vt/capabilities.h"
#include "vt/renderer.h"

namespace vt {
namespace {

// The model the frames are drawn from, and the terminal they are played on.
using namespace console;
using testing_support::RandomEdits;
using testing_support::Vt;

// Checks that the emulated terminal shows the model cell for cell.
void ExpectShows(const Vt& vt, const Screen& s, ColourDepth depth, const std::string& when) {
  EXPECT_EQ(vt.errors, "") << when;
  EXPECT_EQ(testing_support::CellsShownWrong(vt, s, depth), "") << when;
}

std::string Frame(Renderer& r, Screen& s) {
  std::string out;
  r.Render(s, &out);
  return out;
}

// A screen whose cells hold every code 0..255 in assorted colours.
Screen AllCodes() {
  std::string image = {'\xfd', '\x00', '\xb8', '\x00', '\x00', '\xa0', '\x0f'};
  for (int i = 0; i < 2000; ++i) {
    image.push_back(static_cast<char>(i % 256));
    image.push_back(static_cast<char>((i * 37) % 256));
  }
  Screen s;
  s.LoadMemoryImage(image);
  return s;
}

// A line of prose that differs from its neighbours all along.
std::string TextLine(int n) {
  static const char* const kWords[] = {"archive", "screen", "key", "viewer", "colour", "line",
                                       "the",     "of",     "a",   "shell",  "text",   "page"};
  std::string line;
  for (int k = 0; line.size() < 70; ++k) line += std::string(kWords[(n * 7 + k * k) % 12]) + ' ';
  return line;
}

// Rows 1..22 like the text viewer: scroll bar, separator, a line of text in each row.
void DrawViewer(Screen& s, int first_line) {
  s.Colour(11, 0);
  for (int r = 1; r <= 22; ++r) {
    s.Locate(r, 1);
    s.Colour(r == 1 || r == 22 ? 11 : 9);
    s.Print(std::string(1, r == 1 ? '\x18' : r == 22 ? '\x19' : '\xb1'));
    s.Colour(15);
    s.Print("\xdd");
    s.Colour(7);
    s.Print(TextLine(first_line + r - 1));
  }
}

TEST(Colours, NearestXtermEntriesOfTheSixteenCgaColours) {
  const int expected[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                            240, 63, 83, 87, 203, 207, 227, 231};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(Xterm256Colour(c), expected[c]) << "CGA colour " << c;
}

TEST(Colours, AnsiCodesInEightAndSixteenColours) {
  struct {
    std::uint8_t attr;
    const char* sixteen;
    const char* eight;
    const char* full;
  } cases[] = {
      {0x07, "37;40", "37;40", "38;5;248;48;5;16"},
      {0x01, "34;40", "34;40", "38;5;19;48;5;16"},     // CGA blue is ANSI 4
      {0x04, "31;40", "31;40", "38;5;124;48;5;16"},    // CGA red is ANSI 1
      {0x06, "33;40", "33;40", "38;5;130;48;5;16"},    // brown
      {0x03, "36;40", "36;40", "38;5;37;48;5;16"},     // cyan
      {0x1E, "93;44", "1;33;44", "38;5;227;48;5;19"},  // yellow on blue
      {0x8C, "91;40;5", "1;31;40;5", "38;5;203;48;5;16;5"},
      {0xF0, "30;47;5", "30;47;5", "38;5;16;48;5;248;5"},  // background 7 with blink bit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SgrParameters(c.attr, ColourDepth::kSixteen), c.sixteen) << int(c.attr);
    EXPECT_EQ(SgrParameters(c.attr, ColourDepth::kEight), c.eight) << int(c.attr);
    EXPECT_EQ(SgrParameters(c.attr, ColourDepth::k256), c.full) << int(c.attr);
  }
}

TEST(Colours, DepthFromTerminfoAndEnvironment) {
  struct {
    int terminfo;
    const char* term;
    const char* colorterm;
    ColourDepth depth;
  } cases[] = {
      {256, "xterm-256color", "", ColourDepth::k256},
      {8, "xterm", "", ColourDepth::kEight},
      {16, "rxvt-16color", "", ColourDepth::kSixteen},
      {8, "linux", "", ColourDepth::kEight},
      {8, "screen", "truecolor", ColourDepth::kDirect},
      {-1, "tmux-256color", "", ColourDepth::k256},
      {8, "xterm", "24bit", ColourDepth::kDirect},
      {-1, "xterm-kitty", "", ColourDepth::kSixteen},
      {-1, "", "", ColourDepth::kEight},
      {-1, "vt100", "", ColourDepth::kEight},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseColourDepth(c.terminfo, c.term, c.colorterm), c.depth) << c.term;
}

TEST(Colours, BackgroundEraseFromTerminfoOrTheTerminalsName) {
  const TerminfoEntry with_bce{true, true, 256, true}, without{true, true, 256, false}, unknown{};
  struct {
    const TerminfoEntry& entry;
    const char* term;
    bool in_tmux, in_screen;
    bool erases;
  } cases[] = {
      {with_bce, "xterm-256color", false, false, true},
      {with_bce, "rxvt", false, false, true},
      {without, "tmux-256color", true, false, true},  // tmux does, whatever its entry says
      {unknown, "tmux-256color", false, false, true},
      {unknown, "linux", false, false, true},
      {unknown, "xterm-kitty", false, false, true},
      {without, "screen", true, false, true},            // tmux under its old name
      {without, "screen-256color", false, true, false},  // GNU screen
      {without, "screen", true, true, false},            // one inside the other
      {without, "screen.xterm-256color", false, false, false},
      {without, "vt100", false, false, false},
      {unknown, "", false, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErasesInBackground(c.entry, c.term, c.in_tmux, c.in_screen), c.erases) << c.term;
}

TEST(Renderer, EveryCodeIsDrawnAsItsGlyphAndNoCellByteIsAControl) {
  for (ColourDepth depth : {ColourDepth::k256, ColourDepth::kSixteen, ColourDepth::kEight}) {
    Screen s = AllCodes();
    Renderer r(depth);
    Vt vt;
    std::string out = Frame(r, s);
    // Nothing below 32 but the escapes, the cursor motions CR, LF and BS and
    // the SI that selects the ASCII set on clearing; no DEL.
    std::string cells = out;
    cells.erase(cells.find(kAsciiSet), kAsciiSet.size());
    EXPECT_EQ(cells.find('\x0f'), std::string::npos);
    for (unsigned char c : cells)
      EXPECT_TRUE(c >= 0x20 || c == 0x1b || c == '\r' || c == '\n' || c == '\b') << int(c);
    EXPECT_EQ(out.find('\x7f'), std::string::npos);
    vt.Play(out);
    ExpectShows(vt, s, depth, "all codes");
  }
}

TEST(Renderer, UnchangedModelWritesNothingAndOneCellFewBytes) {
  Screen s = AllCodes();
  Renderer r(ColourDepth::k256);
  Vt vt;
  vt.Play(Frame(r, s));
  EXPECT_EQ(Frame(r, s), "");
  EXPECT_EQ(Frame(r, s), "");
  // Loading the same image again changes no cell.
  s.LoadMemoryImage(
      std::string("\xfd\x00\xb8\x00\x00\x04\x00"
                  "AB",
                  9));
  vt.Play(Frame(r, s));
  s.LoadMemoryImage(
      std::string("\xfd\x00\xb8\x00\x00\x04\x00"
                  "AB",
                  9));
  EXPECT_EQ(Frame(r, s), "");

  s.Locate(10, 40);
  s.Colour(14, 1);
  s.Print("X");
  std::string one = Frame(r, s);
  EXPECT_LT(one.size(), 40u) << one;
  vt.Play(one);
  ExpectShows(vt, s, ColourDepth::k256, "one cell");
}

TEST(Renderer, CursorShownOnlyWhileTheModelAsks) {
  Screen s;
  Renderer r(ColourDepth::k256);
  Vt vt;
  vt.Play(Frame(r, s));
  EXPECT_FALSE(vt.cursor_shown);
  s.Locate(12, 30);
  EXPECT_EQ(Frame(r, s), "");  // a hidden cursor's moves cost nothing
  s.SetCursorVisible(true);
  vt.Play(Frame(r, s));
  EXPECT_TRUE(vt.cursor_shown);
  EXPECT_EQ(vt.row, 12);
  EXPECT_EQ(vt.col, 30);
  s.Print("abc");
  vt.Play(Frame(r, s));
  EXPECT_TRUE(vt.cursor_shown);
  EXPECT_EQ(vt.col, 33);
  s.SetCursorVisible(false);
  vt.Play(Frame(r, s));
  EXPECT_FALSE(vt.cursor_shown);
  ExpectShows(vt, s, ColourDepth::k256, "cursor");
}

TEST(Renderer, ViewerLineScrollUsesTheTerminalsScrolling) {
  for (bool down_key : {true, false}) {
    Screen s;
    s.Colour(7, 0);
    s.ClearScreen();
    DrawViewer(s, 10);
    Renderer hinted(ColourDepth::k256), plain(ColourDepth::k256);
    Vt vt;
    std::string first = Frame(hinted, s);
    vt.Play(first);
    std::string ignored;
    plain.Render(s, {}, &ignored);
    MoveReader reader;
    reader.Take(s);

    // What the viewer does for Down (or Up): move the text area one line and draw one line.
    s.ScrollWindow(down_key, 1, 0, 2, 21, 79, 0);
    s.Colour(7, 0);
    s.Locate(down_key ? 22 : 1, 3);
    s.Print(TextLine(down_key ? 32 : 9));
    ASSERT_EQ(reader.Take(s).size(), 1u);
    std::string with_hint, without_hint;
    hinted.Render(s, &with_hint);  // its own place in the log: the same move
    plain.Render(s, {}, &without_hint);
    // The text area's rows become the scroll region, and stay it afterwards.
    EXPECT_NE(with_hint.find("\x1b[;22r"), std::string::npos) << with_hint;
    if (!down_key) {
      EXPECT_NE(with_hint.find("\x1bM"), std::string::npos) << with_hint;
    }
    EXPECT_EQ(without_hint.find("\x1b[;22r"), std::string::npos) << without_hint;
    // About one line: the new text, the row that came free, a few scroll-bar cells.
    EXPECT_LT(with_hint.size(), 200u) << with_hint;
    EXPECT_GT(without_hint.size(), 4 * with_hint.size());
    vt.Play(with_hint);
    ExpectShows(vt, s, ColourDepth::k256, down_key ? "down" : "up");
  }
}

// A terminal and a recorder of the same run: each presenter of the screen
// receives every scroll hint, in order, whenever it draws.
TEST(Renderer, TwoPresentersOfOneScreenBothReceiveEveryScrollHint) {
  Screen s;
  s.Colour(7, 0);
  s.ClearScreen();
  DrawViewer(s, 10);
  Renderer terminal(ColourDepth::k256), recorder(ColourDepth::kSixteen);
  Vt terminal_vt, recorder_vt;
  terminal_vt.Play(Frame(terminal, s));
  recorder_vt.Play(Frame(recorder, s));
  for (int key = 0; key < 6; ++key) {
    s.ScrollWindow(true, 1, 0, 2, 21, 79, 0);
    s.Colour(7, 0);
    s.Locate(22, 3);
    s.Print(TextLine(40 + key));
    // The terminal draws after every key, the recorder after every second;
    // redrawn without the terminal's scrolling, the text area is some 1500 bytes.
    std::string frame = Frame(terminal, s);
    EXPECT_LT(frame.size(), 200u) << "terminal, key " << key;
    terminal_vt.Play(frame);
    ExpectShows(terminal_vt, s, ColourDepth::k256, "terminal");
    if (key % 2 == 1) {
      std::string recorded = Frame(recorder, s);
      EXPECT_LT(recorded.size(), 400u) << "recorder, key " << key;
      recorder_vt.Play(recorded);
      ExpectShows(recorder_vt, s, ColourDepth::kSixteen, "recorder");
    }
  }
}

// The viewer's keys as it performs them: the thumb taken off, the text area
// moved or blanked, the new lines drawn, the thumb put back.
void ViewerKey(Screen& s, bool page, int first_line, int thumb_row) {
  s.Locate(thumb_row, 1);
  s.Colour(9);
  s.Print("\xb1");
  s.ScrollWindow(true, page ? 22 : 1, 0, 2, 21, 79, 0);
  s.Colour(7, 0);
  for (int r = page ? 1 : 22; r <= 22; ++r) {
    s.Locate(r, 3);
    s.Print(TextLine(first_line + r - 1).substr(0, 20 + (first_line + r) % 50));
  }
  s.Locate(thumb_row, 1);
  s.Colour(14);
  s.Print("\xdb");
  s.Colour(7);
}

TEST(Renderer, ViewerKeysWriteLittleMoreThanTheirNewText) {
  Screen s;
  s.Colour(14, 0);
  s.ClearScreen();
  DrawViewer(s, 1);
  Renderer r(ColourDepth::k256);
  Vt vt;
  vt.Play(Frame(r, s));
  ViewerKey(s, false, 2, 2);
  std::string down = Frame(r, s);
  vt.Play(down);
  ExpectShows(vt, s, ColourDepth::k256, "down");
  // The scroll, one line of text and the scroll-bar cells the scroll moved
  // (five colour changes of 10 or 11 bytes each among them).
  EXPECT_LE(down.size(), 90 + TextLine(23).substr(0, 20 + 24 % 50).size()) << down;

  ViewerKey(s, false, 3, 2);
  std::string again = Frame(r, s);
  vt.Play(again);
  ExpectShows(vt, s, ColourDepth::k256, "down again");
  EXPECT_EQ(again.find("\x1b[;22r"), std::string::npos) << "the region is still set: " << again;
  EXPECT_LT(again.size(), down.size());

  // A page: the new text and an erase where it is shorter than the old, no
  // blanks written; the old blanks were 14 on 0, the new 0 on 0.
  ViewerKey(s, true, 25, 2);
  std::string page = Frame(r, s);
  vt.Play(page);
  ExpectShows(vt, s, ColourDepth::k256, "page");
  std::size_t text = 0;
  for (int row = 25; row < 25 + 22; ++row)
    text += TextLine(row).substr(0, 20 + (row + 1) % 50).size();
  EXPECT_LT(page.size(), text + 22 * 10) << page;
  EXPECT_EQ(page.find("   "), std::string::npos) << page;
}

TEST(Renderer, BlanksShowOnlyTheirBackground) {
  Screen s;
  s.Colour(14, 1);
  s.ClearScreen();
  Renderer r(ColourDepth::k256);
  Vt vt;
  vt.Play(Frame(r, s));
  // Other foregrounds and blink on the same background change nothing visible.
  s.Colour(16 + 3, 1);
  s.ClearScreen();
  s.LoadMemoryImage(std::string("\xfd\x00\xb8\x00\x00\x02\x00\x00\x12", 9));
  EXPECT_EQ(Frame(r, s), "");
  // A new background is erased in runs, not written blank by blank.
  s.Colour(7, 4);
  s.ClearScreen();
  std::string red = Frame(r, s);
  vt.Play(red);
  ExpectShows(vt, s, ColourDepth::k256, "red");
  EXPECT_EQ(red.find("  "), std::string::npos) << red;
  EXPECT_LT(red.size(), 24u * 8) << red;
}

TEST(Renderer, ScrolledInRowsTakeTheBackgroundTheyWant) {
  for (ColourDepth depth : {ColourDepth::k256, ColourDepth::kEight}) {
    Screen s;
    s.Colour(7, 0);
    s.ClearScreen();
    for (int row = 1; row <= 24; ++row) {
      s.Locate(row, 1);
      s.Print(TextLine(row));
    }
    Renderer r(depth);
    Vt vt;
    vt.Play(Frame(r, s));
    // Printing past row 24 scrolls the viewport; the new row is blank in blue.
    s.Colour(15, 1);
    s.Locate(24, 1);
    s.Print("", true);
    s.Print("", true);
    std::string frame = Frame(r, s);
    vt.Play(frame);
    ExpectShows(vt, s, depth, "scrolled");
    EXPECT_LT(frame.size(), 40u) << frame;
    EXPECT_EQ(frame.find('X'), std::string::npos) << "the new rows came in blue: " << frame;
    // Scrolling another region sets that one; the whole picture still matches.
    s.ScrollWindow(false, 1, 4, 0, 9, 79, 0x20);
    std::string other = Frame(r, s);
    EXPECT_NE(other.find("\x1b[5;10r"), std::string::npos) << other;
    vt.Play(other);
    ExpectShows(vt, s, depth, "other region");
    r.Invalidate();
    std::string repaint = Frame(r, s);
    EXPECT_LT(repaint.find("\x1b[r"), repaint.find("\x1b[2J")) << "the region is reset first";
  }
}

// Random edits of every kind the shell makes, each third one rendered and
// played on `vt`, which must then show the model.
void PlayRandomEdits(std::uint32_t seed, int steps, Renderer& r, Vt& vt) {
  RandomEdits edits(seed);
  Screen s;
  for (int step = 0; step < steps; ++step) {
    RandomEdits::Step next = edits.Next(s);
    if (next.invalidate) r.Invalidate();
    if (next.render) {
      vt.Play(Frame(r, s));
      ExpectShows(vt, s, r.depth(), "step " + std::to_string(step));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(Renderer, RandomEditsAlwaysEndInTheModelsPicture) {
  for (ColourDepth depth :
       {ColourDepth::kDirect, ColourDepth::k256, ColourDepth::kSixteen, ColourDepth::kEight}) {
    Renderer r(depth);
    Vt vt;
    PlayRandomEdits(7, 600, r, vt);
    if (HasFailure()) return;
  }
}

// A terminal with the sequences of a VT100 alone: no erase-characters, no
// line operations, no row or column moves, no cursor hiding. The renderer
// writes blanks, repaints, and moves by cursor position or relative moves.
TEST(Renderer, OnAVt100RandomEditsUseOnlyItsSequences) {
  Operations vt100;
  vt100.erase_characters = vt100.insert_delete_lines = false;
  vt100.vertical_address = vt100.horizontal_address = false;
  vt100.cursor_visibility = false;
  for (ColourDepth depth : {ColourDepth::kEight, ColourDepth::kDirect}) {
    Renderer r(depth, true, vt100);
    Vt vt;
    vt.lacking = "XLMdGhl";
    PlayRandomEdits(19, 900, r, vt);
    if (HasFailure()) return;
  }
  // Without even a scroll region the terminal only scrolls whole, so the renderer never does.
  Operations bare = vt100;
  bare.scroll_region = bare.reverse_index = bare.relative_moves = false;
  Renderer r(ColourDepth::kSixteen, false, bare);
  Vt vt;
  vt.background_erase = false;
  vt.lacking = "XLMdGhlrABCD";
  vt.lacks_reverse_index = true;
  PlayRandomEdits(23, 600, r, vt);
}

// A child program may leave the line-drawing set selected, in G0 or in G1
// shifted in with SO; SGR 0 does not undo either.
const char* const kLineDrawingLeftovers[] = {"\x1b(0", "\x1b)0\x0e", "\x1b(0\x1b)0\x0e"};

TEST(Renderer, TakingTheTerminalBackSelectsTheAsciiSet) {
  for (const char* leftover : kLineDrawingLeftovers) {
    Screen s = AllCodes();
    s.Locate(3, 1);
    s.Print("lower case letters and {|}~ are line drawing in the other set");
    Renderer r(ColourDepth::kSixteen);
    Vt vt;
    vt.Play(Frame(r, s));
    vt.Play(leftover);
    r.Invalidate();  // as after a child program or a continue
    vt.Play(Frame(r, s));
    ExpectShows(vt, s, ColourDepth::kSixteen, "after " + std::string(leftover + 1));
  }
}

// A VT100's sequences as terminfo gives them (no erase-characters, line
// operations, row or column moves or cursor modes), and a terminal with not
// even a scroll region, each with the final bytes the model then refuses.
struct LackingTerminal {
  Operations ops;
  std::string lacking;
};
std::vector<LackingTerminal> LackingTerminals() {
  Operations vt100;
  vt100.erase_characters = vt100.insert_delete_lines = false;
  vt100.vertical_address = vt100.horizontal_address = false;
  vt100.cursor_visibility = false;
  Operations bare = vt100;
  bare.scroll_region = bare.reverse_index = bare.relative_moves = false;
  return {{Operations{}, ""}, {vt100, "XLMdGhl"}, {bare, "XLMdGhlr"}};
}

// Every reset the host sends, for a terminal with `ops`.
std::vector<std::string> Resets(const Operations& ops) {
  return {HandBack(HandBackCursor::kPlace, 3, 4, ops),
          HandBack(HandBackCursor::kLeave, 1, 1, ops),
          HandBack(HandBackCursor::kClear, 1, 1, ops),
          HandOver(0x1e, ColourDepth::k256, 5, 6, ops),
          CrashReset(ops),
          SizeNotice(40, 10, ops)};
}

TEST(Sequences, ResetsSelectTheAsciiSetWithTheTerminalsOwnSequences) {
  for (const LackingTerminal& terminal : LackingTerminals())
    for (const char* leftover : kLineDrawingLeftovers)
      for (const std::string& reset : Resets(terminal.ops)) {
        Vt vt;
        vt.lacking = terminal.lacking;
        vt.Play(leftover);
        vt.Play(reset);
        EXPECT_EQ(vt.errors, "") << terminal.lacking << ": " << reset;
        EXPECT_EQ(vt.g0, 'B') << reset;
        EXPECT_FALSE(vt.shifted) << reset;
        vt.Play("abc");
        EXPECT_EQ(vt.cells[vt.row - 1][vt.col - 2].cp, U'c') << reset;
      }
}

// A stop while a child program runs hands the terminal back with the cursor
// where the child left it, so the job-control shell's report comes below the
// child's output, not over its first line.
TEST(Sequences, HandBackLeavesTheCursorWhereTheChildPutIt) {
  for (const LackingTerminal& terminal : LackingTerminals()) {
    Vt vt;
    vt.lacking = terminal.lacking;
    vt.Play("\x1b[5;7H");
    vt.Play(HandBack(HandBackCursor::kLeave, 1, 1, terminal.ops));
    EXPECT_EQ(vt.errors, "") << terminal.lacking;
    EXPECT_EQ(vt.row, 5) << terminal.lacking;
    EXPECT_EQ(vt.col, 7) << terminal.lacking;
  }
}

// The planner weighs moves by these lengths without making them: each must
// be what its writer sends, or frames stop being the shortest.
TEST(Sequences, TheMovesLengthsAreTheirBytes) {
  auto length = [](auto write) {
    std::string bytes;
    ByteSink sink(&bytes);
    write(sink);
    return bytes.size();
  };
  for (int n : {0, 1, 2, 9, 10, 25, 79, 80, 99, 100, 255, 999, 1000, 12345, -3}) {
    EXPECT_EQ(ControlSequenceLength(n), length([&](ByteSink& s) { ControlSequence(n, 'C', s); }))
        << n;
    EXPECT_EQ(CursorRowLength(n), length([&](ByteSink& s) { CursorRow(n, s); })) << n;
    EXPECT_EQ(CursorColumnLength(n), length([&](ByteSink& s) { CursorColumn(n, s); })) << n;
    ByteSink counted;
    counted.AddNumber(n);
    EXPECT_EQ(counted.size(), length([&](ByteSink& s) { s.AddNumber(n); })) << n;
    for (int column : {1, 2, 10, 80})
      EXPECT_EQ(CursorPositionLength(n, column),
                length([&](ByteSink& s) { CursorPosition(n, column, s); }))
          << n << ";" << column;
  }
  EXPECT_EQ(kReverseIndexLength, length([](ByteSink& s) { ReverseIndex(s); }));
}

TEST(Sequences, ResetsForAnXtermAreAsEver) {
  const Operations xterm;
  EXPECT_EQ(HandBack(HandBackCursor::kPlace, 3, 4, xterm),
            "\x1b[r\x1b[0m\x1b(B\x0f\x1b[3;4H\x1b[?25h");
  EXPECT_EQ(HandBack(HandBackCursor::kLeave, 1, 1, xterm), "\x1b[0m\x1b(B\x0f\x1b[?25h");
  EXPECT_EQ(HandBack(HandBackCursor::kClear, 1, 1, xterm),
            "\x1b[r\x1b[0m\x1b(B\x0f\x1b[H\x1b[2J\x1b[?25h");
  EXPECT_EQ(HandOver(0x1e, ColourDepth::kSixteen, 5, 6, xterm),
            "\x1b[r\x1b(B\x0f\x1b[0;93;44m\x1b[5;6H\x1b[?25h");
  EXPECT_EQ(CrashReset(xterm), "\x1b[r\x1b[0m\x1b(B\x0f\x1b[?25h\x1b[25;1H\r\n");
  const std::string notice = "\x1b[r\x1b[0m\x1b(B\x0f\x1b[H\x1b[2J\x1b[?25l";
  EXPECT_EQ(SizeNotice(40, 10, xterm).substr(0, notice.size()), notice);
}

TEST(Renderer, InvalidateClearsAndRepaintsEverything) {
  Screen s = AllCodes();
  Renderer r(ColourDepth::kSixteen);
  Vt vt;
  vt.Play(Frame(r, s));
  r.Invalidate();
  // Whatever another program left on the terminal.
  for (auto& row : vt.cells)
    for (auto& g : row) g = Vt::Glyph{U'#', 1, 2, false};
  std::string again = Frame(r, s);
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
  vt.Play(again);
  ExpectShows(vt, s, ColourDepth::kSixteen, "repaint");
}

// A terminal that erases in its own colours gets blanks written in theirs,
// and the rows a scroll brings in are written over.
TEST(Renderer, WithoutBackgroundEraseBlanksAreWrittenInTheirColours) {
  for (ColourDepth depth : {ColourDepth::k256, ColourDepth::kEight}) {
    Screen s;
    s.Colour(14, 1);
    s.ClearScreen();
    s.Locate(3, 10);
    s.Print("WORDS ON BLUE");
    Renderer r(depth, false);
    Vt vt;
    vt.background_erase = false;
    std::string first = Frame(r, s);
    vt.Play(first);
    ExpectShows(vt, s, depth, "first frame");
    EXPECT_EQ(first.find('X'), std::string::npos) << "no erase: " << first;

    // A field of another background over part of a row, then cleared again.
    s.Colour(14, 4);
    s.Locate(5, 20);
    s.Print(std::string(30, ' '));
    std::string field = Frame(r, s);
    vt.Play(field);
    ExpectShows(vt, s, depth, "field");
    EXPECT_NE(field.find(std::string(30, ' ')), std::string::npos) << field;

    // The viewer's scroll still moves the rows on the terminal; the row that
    // came in is written in full.
    s.Colour(7, 0);
    s.ClearScreen();
    DrawViewer(s, 10);
    vt.Play(Frame(r, s));
    s.ScrollWindow(true, 1, 0, 2, 21, 79, 0);
    s.Colour(7, 0);
    s.Locate(22, 3);
    s.Print(TextLine(32));
    std::string scrolled = Frame(r, s);
    vt.Play(scrolled);
    ExpectShows(vt, s, depth, "scrolled");
    EXPECT_NE(scrolled.find("\x1b[;22r"), std::string::npos) << scrolled;
    EXPECT_LT(scrolled.size(), 300u) << scrolled;
  }
}

TEST(Renderer, WithoutBackgroundEraseRandomEditsEndInTheModelsPicture) {
  Renderer r(ColourDepth::kSixteen, false);
  Vt vt;
  vt.background_erase = false;
  PlayRandomEdits(11, 600, r, vt);
}

}  // namespace
}  // namespace vt
