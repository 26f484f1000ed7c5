// Key tapes, playing them on the virtual clock, and what a run is recorded as:
// screen files, asciicast and GIF.
#include "tools/media/tape.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/key_table.h"
#include "archive/writer.h"
#include "model/colours.h"
#include "model/cp437.h"
#include "tests/support/asciicast_lines.h"
#include "tests/support/vt_model.h"
#include "tools/atomic_output.h"
#include "tools/make/archive_reader.h"
#include "tools/make/names.h"
#include "tools/media/cast.h"
#include "tools/media/gif.h"
#include "tools/media/play.h"
#include "vt/asciicast.h"
#include "vt/renderer.h"

namespace tools {
namespace {

using console::Key;
using enum archive::EventCommand;

// Each step as "key NAME" or "wait SECONDS", for comparing whole tapes.
std::vector<std::string> Described(const std::vector<TapeStep>& steps) {
  std::vector<std::string> out;
  for (const TapeStep& s : steps) {
    if (s.kind == TapeStep::Kind::kWait) {
      char text[32];
      // %g drops trailing zeros, so 500ms is described as 0.5 and 2s as 2.
      std::snprintf(text, sizeof text, "wait %g @%d", s.seconds, s.line);
      out.push_back(text);
    } else {
      std::string name = TapeKeyName(s.key);
      // A key that has no tape name is shown as # and its character code; the cast to unsigned
      // keeps codes from 128 up positive.
      if (name.empty()) name = "#" + std::to_string(static_cast<unsigned char>(s.key.character()));
      out.push_back(name + " @" + std::to_string(s.line));
    }
  }
  return out;
}

// Gives the message of the error a tape raises, or an empty text when it parses, so a case that
// expects a message also fails if nothing is raised.
std::string ErrorOf(std::string_view tape) {
  try {
    ParseTape(tape, "t.tape");
  } catch (const ToolError& e) {
    return e.what();
  }
  return "";
}

TEST(TapeParse, StepsKeepTheirLinesAndTypeGivesOneKeyPerCharacter) {
  std::vector<TapeStep> steps = ParseTape(
      "# a tour\r\n5\n\n  Enter  \nwait 500ms\nwait 2s\nwait 1.5 s\ntype Hi there\n"
      "type  x\nPgDn\nalt-v\nF10\nctrl-q\nv\nSpace\n#\tcomment\nDel",
      "t.tape");
  EXPECT_EQ(Described(steps),
            (std::vector<std::string>{
                "5 @2",       "Enter @4", "wait 0.5 @5", "wait 2 @6", "wait 1.5 @7", "H @8",
                "i @8",       "Space @8", "t @8",        "h @8",      "e @8",        "r @8",
                "e @8",       "Space @9", "x @9",        "PgDn @10",  "Alt-V @11",   "F10 @12",
                "Ctrl-Q @13", "v @14",    "Space @15",   "Del @17"}));
  // The indices count steps, not lines: the eight keys of "Hi there" are steps 5 to 12, which puts
  // PgDn at 15, Alt-V at 16 and Ctrl-Q at 18.
  EXPECT_EQ(steps[15].key, Key::Extended(console::kPgDn));
  EXPECT_EQ(steps[16].key, Key::Extended(47));  // Alt-V
  EXPECT_EQ(steps[18].key, Key('\x11'));
}

TEST(TapeParse, TypedTextIsCodePage437) {
  // The three leading bytes are a UTF-8 byte order mark, which must be skipped and not read as
  // part of the first word. Each typed character becomes one code page 437 byte however many UTF-8
  // bytes it had.
  std::vector<TapeStep> steps = ParseTape("\xEF\xBB\xBFtype ■é\n", "t.tape");
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].key, Key('\xFE'));
  EXPECT_EQ(steps[1].key, Key('\x82'));
}

TEST(TapeParse, EveryKeyNameReadsBack) {
  // Goes through the scan codes and then the character codes. Those without a name are passed
  // over; a name that TapeKeyName does give must lead back to the same key.
  for (int scan = 0; scan < 256; ++scan) {
    std::string name = TapeKeyName(Key::Extended(scan));
    if (!name.empty()) {
      EXPECT_EQ(TapeKey(name), Key::Extended(scan)) << name;
    }
  }
  for (int code = 1; code < 256; ++code) {
    std::string name = TapeKeyName(Key(static_cast<char>(code)));
    if (!name.empty()) {
      EXPECT_EQ(TapeKey(name), Key(static_cast<char>(code))) << name;
    }
  }
}

TEST(TapeParse, BadLinesAreToldByFileAndLine) {
  // The tail shared by the messages for a line that is no key, kept once so that the cases show
  // only what differs.
  const std::string no_key = " (a key name, type TEXT, wait, expect or set)";
  const std::map<std::string, std::string> cases = {
      {"5\nPgDown\n", "t.tape:2: \"PgDown\" is no key" + no_key},
      {"wait\n", "t.tape:1: wait needs a duration such as 500ms or 2s, not \"\""},
      {"wait 5 minutes\n",
       "t.tape:1: wait needs a duration such as 500ms or 2s, not \"5 minutes\""},
      {"wait -1s\n", "t.tape:1: wait needs a duration such as 500ms or 2s, not \"-1s\""},
      {"wait .s\n", "t.tape:1: wait needs a duration such as 500ms or 2s, not \".s\""},
      {"wait 2h\n", "t.tape:1: wait needs a duration such as 500ms or 2s, not \"2h\""},
      {"wait 3601s\n", "t.tape:1: wait is longer than an hour"},
      {"\n\ntype\n", "t.tape:3: type needs the text to type"},
      {"type a€\n", "t.tape:1: type: character 2: \"€\" (U+20AC) is not in code page 437"},
      {"F13\n", "t.tape:1: \"F13\" is no key" + no_key},
      {"Alt-!\n", "t.tape:1: \"Alt-!\" is no key" + no_key},
      {"startup\n", "t.tape:1: \"startup\" is no key" + no_key},
      {"€\n", "t.tape:1: \"€\" (U+20AC) is no key" + no_key},
      {"Enter€\n", "t.tape:1: \"Enter€\" (with U+20AC) is no key" + no_key},
      {"\xFF\n", "t.tape:1: no key: byte 0xFF is not UTF-8" + no_key},
      {"Down 0\n", "t.tape:1: a key is repeated 1 to 1000 times, not 0"},
      {"Down 1001\n", "t.tape:1: a key is repeated 1 to 1000 times, not 1001"},
      {"Down x\n", "t.tape:1: \"Down x\" is no key" + no_key},
      {"type@fast hi\n", "t.tape:1: type@ needs a pace such as type@80ms, not \"type@fast\""},
      {"type@80ms\n", "t.tape:1: type@80ms needs the text to type"},
      {"set key-delay\n", "t.tape:1: set key-delay needs a duration such as 100ms, not \"\""},
      {"set speed 2\n", "t.tape:1: set knows only key-delay (set key-delay 100ms), not \"speed\""},
      {"expect Main\n",
       "t.tape:1: expect needs the text in double quotes, as in expect \"Main menu\""},
      {"expect \"Main\n", "t.tape:1: a text that does not end on its line: add the closing \""},
      {"expect \"\"\n", "t.tape:1: expect: the text is empty"},
      {"expect \"a\" b\n", "t.tape:1: expect: \"b\" after the text is not understood"},
      {"expect \"€\"\n",
       "t.tape:1: expect: character 1 of the text: \"€\" (U+20AC) is not in code page 437"},
      {"expect row 26 \"x\"\n", "t.tape:1: expect row needs a row from 1 to 25, not \"26\""},
      {"expect row \"x\"\n", "t.tape:1: expect row needs a row from 1 to 25, not \"\"x\"\""},
      {"expect screen\n", "t.tape:1: expect screen needs a golden file, .txt or .bin"},
      {"expect screen a.png\n",
       "t.tape:1: expect screen: \"a.png\" is neither .txt (text) nor .bin (cells)"},
      {"wait until done\n",
       "t.tape:1: wait until needs the text in double quotes, as in wait until \"Main menu\""},
      {"wait until \"x\" soon\n",
       "t.tape:1: wait until \"TEXT\" takes at most \"within\" and a duration such as 30s, not "
       "\"soon\""},
      {"wait until \"x\" within 2h\n",
       "t.tape:1: wait until \"TEXT\" takes at most \"within\" and a duration such as 30s, not "
       "\"within 2h\""},
  };
  for (const auto& [tape, message] : cases) EXPECT_EQ(ErrorOf(tape), message) << tape;
}

TEST(TapeParse, EveryBadLineIsToldInOrder) {
  try {
    ParseTape("5\nPgDown\nwait soon\n# fine\ntype\nEnter\nexpect row 0 \"x\"\n€\nset x\n",
              "six.tape");
    FAIL() << "a tape with mistakes was read";
  } catch (const TapeError& e) {
    std::vector<int> lines;
    for (const auto& [line, message] : e.problems()) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<int>{2, 3, 5, 7, 8, 9}));
    EXPECT_EQ(e.line(), 2);
    std::string all = e.what();
    // Six messages are joined by five line ends, with none after the last.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 5) << all;
    EXPECT_EQ(all.substr(0, 11), "six.tape:2:");
    EXPECT_NE(all.find("\nsix.tape:9: set knows only key-delay"), std::string::npos) << all;
  }
}

TEST(TapeParse, RepeatsPacesExpectationsAndSections) {
  // Two hash signs with a title make a marker; three hash signs, or two without a title, make
  // nothing. The pace of type@80ms holds for its own line, while set key-delay holds until the
  // next set.
  std::vector<TapeStep> steps = ParseTape(
      "## The viewer\nDown 3\ntype@80ms ab\nset key-delay 100ms\nUp\ntype c\nset key-delay 0ms\n"
      "Esc 2\nexpect \"Say \\\"hi\\\" \\\\ ■\"\nexpect row 3 \"Sound\"\nexpect screen menu.txt\n"
      "wait until \"Done\"\nwait until \"Done\" within 2.5s\n### a plain comment\n##\n",
      "t.tape");
  using K = TapeStep::Kind;
  std::vector<std::tuple<K, double, int>> seen;
  for (const TapeStep& s : steps) seen.emplace_back(s.kind, s.seconds, s.line);
  EXPECT_EQ(seen, (std::vector<std::tuple<K, double, int>>{
                      {K::kMarker, 0, 1},
                      {K::kKey, 0, 2},
                      {K::kKey, 0, 2},
                      {K::kKey, 0, 2},
                      {K::kKey, 0.08, 3},
                      {K::kKey, 0.08, 3},
                      {K::kKey, 0.1, 5},
                      {K::kKey, 0.1, 6},
                      {K::kKey, 0, 8},
                      {K::kKey, 0, 8},
                      {K::kExpect, 0, 9},
                      {K::kExpect, 0, 10},
                      {K::kExpectScreen, 0, 11},
                      {K::kWaitUntil, kDefaultWaitUntil, 12},
                      {K::kWaitUntil, 2.5, 13},
                  }));
  EXPECT_EQ(steps[0].text, "The viewer");
  EXPECT_EQ(steps[1].key, Key::Extended(console::kDown));
  EXPECT_EQ(steps[5].key, Key('b'));
  // Inside the quotes a backslash protects a quote or another backslash, and the text is stored in
  // code page 437, so the square is byte 0xFE.
  EXPECT_EQ(steps[10].text, "Say \"hi\" \\ \xFE");
  // Row 0 means that no row was named and the text may stand anywhere on the screen.
  EXPECT_EQ(steps[10].row, 0);
  EXPECT_EQ(steps[11].row, 3);
  EXPECT_EQ(steps[12].text, "menu.txt");
  EXPECT_EQ(steps[13].text, "Done");
  EXPECT_EQ(TapeKey("é"), Key('\x82'));
}

// Cells filled with one character in one attribute.
std::string Cells(char fill, unsigned char attr) {
  std::string cells;
  for (int i = 0; i < 2000; ++i) cells += std::string{fill, static_cast<char>(attr)};
  return cells;
}

// An archive whose user screen is all `fill`: A prints a greeting and waits
// for a key; B pauses two seconds; E extracts to a name no file can have; G
// extracts GIFT.TXT and shows it as a screen; Esc ends.
std::string Archive(char fill = 'U') {
  archive::WadWriter w;
  w.AddKeyTable();
  w.AddEntry("USERSCRN", archive::ScreenImage(Cells(fill, 0x1F)));
  w.AddEntry("GIFT", std::string("a gift ") + fill);
  w.AddKey('A', kGotoXY, "1", "1");
  // The ~B is a colour code and is not shown: the tests below find only Hello, in attribute 0x0C.
  w.AddKey('A', kPrintText, "", "~BHello");
  w.AddKey('A', kWaitKey);
  // The pause is given in tenths of a second, so 20 is two seconds.
  w.AddKey('B', kPause, "20");
  w.AddKey('E', kExtractFile, "GIFT", "A:B");
  w.AddKey('G', kExtractFile, "USERSCRN", "GIFT.TXT");
  return w.Build();
}

// Records the steps' screens and the frames' moments.
struct Log : PlayObserver {
  std::vector<std::string> steps;
  std::vector<double> frames;
  double end = -1;
  void Frame(const console::Screen&, double seconds, int) override { frames.push_back(seconds); }
  std::vector<int> lines;
  void Step(int line, const console::Screen& screen) override {
    // Steps must come in rising line order with one call a line, even for a line that stands for
    // several keys.
    if (!lines.empty()) {
      EXPECT_GT(line, lines.back());
    }
    lines.push_back(line);
    // Keeps a copy of the cells, since the screen passed in goes on changing after the call.
    steps.push_back(screen.CellBytes());
  }
  void End(double seconds) override { end = seconds; }
};

// Reads one row, counted from 1, out of the cell bytes. A cell is two bytes with the character
// first, so row 2 starts at byte 160.
std::string Row(const std::string& cells, int row) {
  std::string text;
  for (int c = 0; c < 80; ++c) text += cells[static_cast<std::size_t>((row - 1) * 80 + c) * 2];
  return text;
}

TEST(Play, TheScreenAfterEachStepIsTheOneTheShellWaitsOn) {
  Log log;
  PlayOutcome outcome = PlayTape(Archive(), ParseTape("5\nA\nx\nEsc\n", "t"), {&log});
  // Four lines give five screens, because the first is taken before any key is read and shows the
  // sound card question. steps_done counts that one too.
  ASSERT_EQ(log.steps.size(), 5u);
  EXPECT_EQ(outcome.steps_done, 5);
  EXPECT_EQ(outcome.error_number, 0);
  EXPECT_EQ(Row(log.steps[0], 2), "  Sound Card IRQ (usually 5 or 7): " + std::string(45, ' '));
  EXPECT_TRUE(log.steps[1] == Cells('U', 0x1F));
  EXPECT_EQ(Row(log.steps[2], 1), "Hello" + std::string(75, 'U'));
  EXPECT_EQ(log.steps[2].substr(0, 2), std::string("H\x0C"));  // light red on black
  // The x ends the wait of A, and the user screen is loaded again before the next key, so the
  // greeting is gone.
  EXPECT_TRUE(log.steps[3] == Cells('U', 0x1F));
  // No exit screen: the end clears rows 1 to 24 in the current colours.
  EXPECT_TRUE(log.steps[4].substr(0, 3840) == Cells(' ', 0x0C).substr(0, 3840));
  EXPECT_EQ(Row(log.steps[4], 25), std::string(80, 'U'));
  EXPECT_EQ(outcome.seconds, 0);  // keys without waits take no time
}

TEST(Play, TwoPlaysInThreadsKeepTheirFilesApartAndTheFolderStays) {
  const std::filesystem::path folder = std::filesystem::current_path();
  // Each run extracts GIFT.TXT from its own archive under the same name and
  // deletes its temporary files; runs at once in one folder would meet.
  auto plays = [](char fill, std::string* wrong) {
    // Each thread uses its own fill character, so a file taken from the other thread's run would
    // show up as the wrong letter.
    const std::string archive = Archive(fill);
    for (int run = 0; run < 20; ++run) {
      Log log;
      PlayOutcome outcome = PlayTape(archive, ParseTape("5\nG\nA\nx\nEsc\n", "t"), {&log});
      // Step 0 is the start, so step 2 is the screen after G and step 3 the one after A.
      if (outcome.error_number != 0 || log.steps.size() != 6u ||
          !(log.steps[2] == Cells(fill, 0x1F)) ||
          Row(log.steps[3], 1) != "Hello" + std::string(75, fill))
        *wrong += std::string(1, fill) + " run " + std::to_string(run) + " went wrong; ";
    }
  };
  // Each thread writes only to its own string, and the strings are read after both joins, so they
  // need no lock.
  std::string wrong_u, wrong_v;
  std::thread first(plays, 'U', &wrong_u), second(plays, 'V', &wrong_v);
  first.join();
  second.join();
  EXPECT_EQ(wrong_u, "");
  EXPECT_EQ(wrong_v, "");
  // Playing must neither change the process's working folder nor leave the extracted file in it.
  EXPECT_EQ(std::filesystem::current_path(), folder);
  EXPECT_FALSE(std::filesystem::exists("GIFT.TXT"));
}

TEST(Play, WaitsAndPausesTakeTheirTimeOnTheVirtualClock) {
  Log log;
  // The Esc comes due during the pause and is read when it ends, 50 ms
  // before 2 s are up (the pause counts in tenths read from the clock).
  PlayOutcome outcome =
      PlayTape(Archive(), ParseTape("5\nwait 1s\nB\nwait 500ms\nEsc\n", "t"), {&log});
  EXPECT_EQ(outcome.steps_done, 6);
  // One second of waiting and 1.95 s of the pause; the Esc, due at 1.5 s, takes no time of its
  // own.
  EXPECT_NEAR(outcome.seconds, 2.95, 1e-6);
  EXPECT_NEAR(log.end, outcome.seconds, 1e-9);
  // Observers may get several frames at one moment, but time never runs backwards.
  for (std::size_t i = 1; i < log.frames.size(); ++i) EXPECT_GE(log.frames[i], log.frames[i - 1]);
  // The tape can outlast the run's work: its last wait is waited out.
  Log idle;
  outcome = PlayTape(Archive(), ParseTape("5\nwait 3s\nwait 250ms\n", "t"), {&idle});
  EXPECT_EQ(outcome.steps_done, 4);
  EXPECT_NEAR(outcome.seconds, 3.25, 1e-6);
  EXPECT_TRUE(idle.steps[3] == Cells('U', 0x1F));
}

TEST(Play, ScreenFilesHoldOneRunsScreens) {
  // The process id keeps test runs that go on at the same time out of each other's folder.
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("wadshell-screens-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The first two names have the form the recorder writes, five digits and .bin or .txt, and must
  // go as leftovers of an earlier run. The others miss that form, by a word, a digit too few or a
  // further ending, and must stay.
  for (const char* name : {"00007.bin", "00007.txt", "notes.txt", "0001.bin", "00002.bin.old"})
    std::ofstream(folder / name) << "kept?";
  {
    // The inner block ends the recorder's life before the folder is listed.
    ScreenFiles files(folder);
    PlayTape(Archive(), ParseTape("5\nA\n", "t"), {&files});
  }
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names,
            (std::set<std::string>{"00000.bin", "00000.txt", "00001.bin", "00001.txt", "00002.bin",
                                   "00002.txt", "notes.txt", "0001.bin", "00002.bin.old"}));
  // 2000 cells at two bytes each; the .txt beside it holds the characters only.
  EXPECT_EQ(std::filesystem::file_size(folder / "00002.bin"), 4000u);
  std::filesystem::remove_all(folder);
}

TEST(Play, AnErrorlevelIsShownAndTold) {
  Log log;
  PlayOutcome outcome = PlayTape(Archive(), ParseTape("5\nE\nA\n", "t"), {&log});
  EXPECT_EQ(outcome.error_number, 64);
  ASSERT_EQ(log.steps.size(), 3u);  // the run ends before the A
  EXPECT_EQ(Row(log.steps[2], 1).substr(0, 30), "Errorlevel 64 occurred at 12:0");
}

// A play of `tape` on Archive(), its goldens given by name.
PlayOutcome Played(const std::string& tape, const std::map<std::string, std::string>& goldens = {},
                   const std::vector<PlayObserver*>& observers = {}) {
  std::vector<TapeStep> steps = ParseTape(tape, "t.tape");
  // The parser leaves only a golden's name in the step, so its contents must be filled in before
  // the play. A name that is not in the map throws here instead of playing without a golden.
  for (TapeStep& step : steps)
    if (step.kind == TapeStep::Kind::kExpectScreen) step.golden = goldens.at(step.text);
  return PlayTape(Archive(), steps, observers);
}

TEST(Play, AFailedExpectationEndsTheRunAtItsLine) {
  // A text golden is 25 lines of 80 characters, each with a line end; the greeted one differs in
  // its first five characters.
  std::string user_text;
  for (int r = 0; r < 25; ++r) user_text += std::string(80, 'U') + "\n";
  std::string greeted = "Hello" + user_text.substr(5);
  std::string user_cells = Cells('U', 0x1F);
  std::string recoloured = user_cells;
  // Row 5, column 10 is cell 80 * 4 + 9 = 329, so its attribute is byte 2 * 329 + 1 = 659. Only
  // the colour differs, which a .bin golden notices and a .txt golden cannot.
  recoloured[2 * (80 * 4 + 9) + 1] = '\x4E';  // row 5, column 10
  struct Case {
    std::string tape;
    int line;             // of the failure, 0 for none
    std::string message;  // its start
  };
  // A message for a named row starts at the first character that differs: "Help" against "Hello"
  // agrees for three, so column 4 is reported with p against l.
  const std::vector<Case> cases = {
      {"5\nexpect row 1 \"UUU\"\nexpect \"UUUU\"\nA\nexpect row 1 \"Hello\"\n", 0, ""},
      {"5\nexpect row 1 \"WRONG\"\nA\n", 2, "row 1, column 1: expected \"WRONG\", shown \"UUUUU\""},
      {"5\nA\nexpect row 1 \"Help\"\n", 3, "row 1, column 4: expected \"p\", shown \"l\""},
      {"5\nexpect \"Hello\"\n", 2, "expected \"Hello\" on the screen, which does not show it"},
      {"5\nexpect screen u.txt\nA\nexpect screen hello.txt\n", 0, ""},
      {"5\nA\nexpect screen u.txt\n", 3, "row 1, column 1: expected \"UUUUU\", shown \"Hello\""},
      {"5\nexpect screen u.bin\n", 0, ""},
      {"5\nexpect screen recoloured.bin\n", 2,
       "row 5, column 10: expected \"U\" (attribute 4E), shown \"U\" (attribute 1F)"},
      // A wait until passes time up to its bound; the run is waiting for a
      // key all along, so nothing new comes.
      {"5\nA\nwait until \"Hello\"\nx\nwait until \"Hello\" within 2s\n", 5,
       "waited 2 s for \"Hello\", which the screen did not show"},
      // After the run: the last screen is expected.
      {"5\nEsc\nexpect row 25 \"UUU\"\nwait until \"UUU\"\nexpect row 1 \"U\"\n", 5,
       "row 1, column 1: expected \"U\", shown \" \""},
  };
  const std::map<std::string, std::string> goldens = {{"u.txt", user_text},
                                                      {"hello.txt", greeted},
                                                      {"u.bin", user_cells},
                                                      {"recoloured.bin", recoloured}};
  for (const Case& c : cases) {
    PlayOutcome outcome = Played(c.tape, goldens);
    if (c.line == 0) {
      // The message is evaluated only when this check fails, and then failure is set, so reading
      // through it is fine.
      EXPECT_FALSE(outcome.failure) << c.tape << outcome.failure->message;
      // The checks below read through failure, which a passing case does not have.
      continue;
    }
    ASSERT_TRUE(outcome.failure) << c.tape;
    EXPECT_EQ(outcome.failure->line, c.line) << c.tape;
    EXPECT_EQ(outcome.failure->message, c.message) << c.tape;
    EXPECT_EQ(outcome.unread_line, 0) << c.tape;  // the run was stopped, not left
    // The failed screen is kept as text, one line end for each of the 25 rows.
    EXPECT_EQ(std::count(outcome.failed_screen.begin(), outcome.failed_screen.end(), '\n'), 25);
  }
  // The text is already on the screen, so the wait ends at once and succeeds.
  PlayOutcome timed = Played("5\nA\nwait until \"Hello\" within 2s\n");
  EXPECT_FALSE(timed.failure);
  timed = Played("5\nwait until \"Hello\" within 2s\n");
  // The text never comes, so the full bound passes on the virtual clock before the run gives up.
  EXPECT_NEAR(timed.seconds, 2.0, 1e-6);
}

TEST(Play, AKeyRefusedAProgramNotRunAndKeysLeftAreWarnedAtTheirLines) {
  archive::WadWriter w;
  w.AddKeyTable();
  w.AddEntry("USERSCRN", archive::ScreenImage(Cells('U', 0x1F)));
  w.AddKey('L', kRunProgram, "hello.sh");
  w.AddKey('G', kWaitKey);
  std::vector<TapeStep> steps =
      ParseTape("Enter\n5\nL\nEnter\nG\nx\nZ\nEsc\nwait 1s\nA\nB\n", "t.tape");
  PlayOutcome outcome = PlayTape(w.Build(), steps, {});
  std::vector<std::string> told;
  for (const auto& [line, message] : outcome.warnings)
    told.push_back(std::to_string(line) + ": " + message);
  const std::string refused = " was refused here (the run beeped and showed nothing new)";
  EXPECT_EQ(told, (std::vector<std::string>{
                      "1: Enter" + refused,
                      "3: the run would run \"hello.sh\" here, which play does not run: the keys "
                      "after it go to the archive at once",
                      "4: Enter does nothing here (no key definition takes it)",
                      "7: Z does nothing here (no key definition takes it)"}));
  EXPECT_EQ(outcome.unread_line, 10);
  EXPECT_EQ(outcome.unread_keys, 2);
}

TEST(Play, KeyDelaysAndPacesSpaceTheKeysOnTheClock) {
  // Collects the keys as the run reads them, the section markers and the lines that got a screen,
  // the first two with their time.
  struct Keys : PlayObserver {
    std::vector<std::pair<std::string, double>> read;
    std::vector<std::pair<std::string, double>> markers;
    std::vector<int> lines;
    void KeyRead(Key key, double seconds) override { read.emplace_back(TapeKeyName(key), seconds); }
    void Marker(const std::string& title, double seconds) override {
      markers.emplace_back(title, seconds);
    }
    void Step(int line, const console::Screen&) override { lines.push_back(line); }
  } keys;
  PlayOutcome outcome = PlayTape(
      Archive(),
      ParseTape("5\n## Start\ntype@80ms AB\nset key-delay 100ms\nx 2\nwait 1s\n## End\nx\n", "t"),
      {&keys});
  // A delay comes before its key: A at 0.08 and B at 0.16, then two x at 0.1 s steps give 0.26 and
  // 0.36. The wait of 1 s and one more delay put the last x at 1.46.
  std::vector<std::pair<std::string, double>> want = {{"5", 0},    {"A", 0.08}, {"B", 0.16},
                                                      {"x", 0.26}, {"x", 0.36}, {"x", 1.46}};
  ASSERT_EQ(keys.read.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(keys.read[i].first, want[i].first);
    EXPECT_NEAR(keys.read[i].second, want[i].second, 1e-9) << i;
  }
  ASSERT_EQ(keys.markers.size(), 2u);
  EXPECT_EQ(keys.markers[0].first, "Start");
  EXPECT_NEAR(keys.markers[0].second, 0, 1e-9);
  // The marker takes no delay: it stands at 0.36 + 1, where the wait ends.
  EXPECT_NEAR(keys.markers[1].second, 1.36, 1e-9);
  // One screen a line of keys or waits, by its line; sections and settings have none.
  EXPECT_EQ(keys.lines, (std::vector<int>{0, 1, 3, 5, 6, 8}));
  EXPECT_EQ(outcome.steps_done, 6);
}

TEST(Play, AComparisonNamesTheFirstCellThatDiffers) {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("wadshell-compare-" + std::to_string(getpid()));
  // Removes what an earlier run with the same process id may have left.
  std::filesystem::remove_all(folder);
  const std::string tape = "5\nA\nx\n";
  {
    // The first play records the screens, and the comparisons further down are made against these
    // files.
    ScreenFiles files(folder);
    Played(tape, {}, {&files});
  }
  EXPECT_EQ(ReadWholeFile(folder / "00002.txt").substr(0, 6), "HelloU");
  {
    ScreenComparison same(folder);
    EXPECT_FALSE(Played(tape, {}, {&same}).failure);
  }
  std::string cells = ReadWholeFile(folder / "00002.bin");
  // The character byte of cell 3, the second l of Hello; file 00002 is the screen after A.
  cells[2 * 3] = 'p';  // row 1, column 4
  WriteFileAtomically(folder / "00002.bin", cells);
  ScreenComparison changed(folder);
  PlayOutcome outcome = Played(tape, {}, {&changed});
  ASSERT_TRUE(outcome.failure);
  // File 00002 belongs to the second tape line, so the failure is reported there and not at the
  // file's own number.
  EXPECT_EQ(outcome.failure->line, 2);
  // Only the first 50 characters are compared, because what follows "against" depends on the
  // temporary folder.
  EXPECT_EQ(outcome.failure->message.substr(0, 50),
            "row 1, column 4: expected \"p\", shown \"l\" (against ");
  std::filesystem::remove(folder / "00003.bin");
  ScreenComparison missing(folder);
  cells[2 * 3] = 'l';
  WriteFileAtomically(folder / "00002.bin", cells);
  outcome = Played(tape, {}, {&missing});
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(outcome.failure->line, 3);
  std::filesystem::remove_all(folder);
}

TEST(Play, TheCastReplaysToTheLastScreenAndLastsAsLongAsTheRun) {
  Log log;
  // The title contains quotes to show that the header escapes them.
  CastRecorder cast("A \"test\"");
  PlayOutcome outcome = PlayTape(
      Archive(), ParseTape("5\n## Greeting\nA\nwait 2s\nx\nA\nwait 1s\n", "t"), {&log, &cast});
  const std::string& text = cast.bytes();
  std::size_t header_end = text.find('\n');
  EXPECT_EQ(text.substr(0, header_end),
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"title\": \"A \\\"test\\\"\", "
            "\"env\": {\"TERM\": \"xterm-256color\", \"COLORTERM\": \"truecolor\"}}");
  // Replays the events on the VT model, undoing the JSON escapes the writer
  // uses; the keys read and the section are events of their own.
  testing_support::Vt vt;
  double last = -1;
  std::vector<std::string> keys, markers;
  // Reads one event a line. A line is an output, a key read or a marker, and a line that is none
  // of them fails the test.
  for (std::size_t at = header_end + 1; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    at = end + 1;
    std::optional<testing_support::AsciicastEvent> event =
        testing_support::ReadAsciicastOutput(line);
    if (auto key = testing_support::ReadAsciicastOutput(line, "i")) {
      keys.push_back(key->bytes);
      event = key;
    } else if (auto marker = testing_support::ReadAsciicastOutput(line, "m")) {
      markers.push_back(marker->bytes);
      event = marker;
    } else {
      ASSERT_TRUE(event) << line;
      // Only output goes to the terminal model; keys and markers are checked for their content and
      // time.
      vt.Play(event->bytes);
    }
    EXPECT_GE(event->seconds, last);
    last = event->seconds;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"5", "A", "x", "A"}));
  EXPECT_EQ(markers, std::vector<std::string>{"Greeting"});
  // The last event stands at the run's end, so a player holds the last screen for the final second
  // of waiting too.
  EXPECT_NEAR(last, 3.0, 1e-6);
  EXPECT_NEAR(outcome.seconds, 3.0, 1e-6);
  EXPECT_EQ(vt.errors, "");
  // The log watched the same play, so its last screen is what the replayed cast must arrive at.
  const std::string& final = log.steps.back();
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      std::size_t i = static_cast<std::size_t>(r * 80 + c) * 2;
      ASSERT_EQ(vt.cells[r][c].cp, console::Cp437ToUnicode(static_cast<unsigned char>(final[i])))
          << r << "," << c;
      // The CGA's own colours, in direct colour.
      const auto attr = static_cast<unsigned char>(final[i + 1]);
      // Bits 4 to 6 are the background. Bit 7 is blinking and must be masked off, or it would be
      // taken for a bright background.
      ASSERT_EQ(vt.cells[r][c].bg, testing_support::Vt::kDirect | console::kCgaRgb[attr >> 4 & 7]);
      // A blank shows no foreground, so the cast may leave any colour there and only cells with a
      // visible character are compared.
      if (vt.cells[r][c].cp != U' ') {
        ASSERT_EQ(vt.cells[r][c].fg, testing_support::Vt::kDirect | console::kCgaRgb[attr & 15]);
      }
    }
}

TEST(Asciicast, EveryByteMakesValidJsonAndUtf8ReadsBackAsItIs) {
  // Quotes, backslashes and control characters are escaped as JSON requires, and 0x7F is escaped
  // as well; valid UTF-8 passes through unchanged.
  const std::map<std::string, std::string> cases = {
      {"", "[1.500000, \"o\", \"\"]\n"},
      {"\x1b[0m\r\n\a", "[1.500000, \"o\", \"\\u001b[0m\\u000d\\u000a\\u0007\"]\n"},
      {"say \"hi\" \\ \x7f", "[1.500000, \"o\", \"say \\\"hi\\\" \\\\ \\u007f\"]\n"},
      {"■ ╔═╗ ☺", "[1.500000, \"o\", \"■ ╔═╗ ☺\"]\n"},
      // Bytes that are no UTF-8: a lone continuation byte, a cut sequence, an
      // overlong form, a surrogate; each becomes the character of its value.
      {"\x80", "[1.500000, \"o\", \"\xC2\x80\"]\n"},
      {"\xE2\x95", "[1.500000, \"o\", \"\xC3\xA2\xC2\x95\"]\n"},
      {"\xC0\xAF", "[1.500000, \"o\", \"\xC3\x80\xC2\xAF\"]\n"},
      {"\xED\xA0\x80", "[1.500000, \"o\", \"\xC3\xAD\xC2\xA0\xC2\x80\"]\n"},
  };
  for (const auto& [bytes, line] : cases) EXPECT_EQ(vt::AsciicastOutput(1.5, bytes), line);
  // Without a title the header leaves the field out instead of writing an empty one.
  EXPECT_EQ(vt::AsciicastHeader(80, 25),
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"env\": {\"TERM\": "
            "\"xterm-256color\"}}\n");
}

// The GIF's LZW codes read back (the decoder of the format's description).
std::vector<std::uint8_t> Unlzw(const std::string& blocks, int min_code_size) {
  // Joins the sub-blocks first, each a length byte and that many bytes, up to the block of length
  // 0; a code may run across the border of two blocks.
  std::string bytes;
  for (std::size_t at = 0; blocks[at] != 0; at += 1 + static_cast<unsigned char>(blocks[at]))
    bytes += blocks.substr(at + 1, static_cast<unsigned char>(blocks[at]));
  const int clear = 1 << min_code_size, end = clear + 1;
  std::vector<std::vector<std::uint8_t>> table;
  auto reset = [&] {
    table.clear();
    // The two places after the colours belong to the clear and end codes. Filling them keeps table
    // index and code equal, so with 4 bits the first added entry is 18.
    for (int i = 0; i < clear + 2; ++i) table.push_back({static_cast<std::uint8_t>(i)});
  };
  reset();
  std::vector<std::uint8_t> out;
  int width = min_code_size + 1;
  std::size_t bit = 0;
  int previous = -1;
  for (;;) {
    int code = 0;
    for (int k = 0; k < width; ++k, ++bit) {
      if (bit / 8 >= bytes.size()) return out;
      // Codes are packed with the lowest bit first and may cross byte borders, so they are
      // gathered bit by bit.
      code |= (static_cast<unsigned char>(bytes[bit / 8]) >> (bit % 8) & 1) << k;
    }
    if (code == clear) {
      reset();
      width = min_code_size + 1;
      previous = -1;
      continue;
    }
    if (code == end) return out;
    std::vector<std::uint8_t> entry;
    if (code < static_cast<int>(table.size())) {
      entry = table[code];
      // The first code after a clear has no predecessor and adds nothing to the table.
      if (previous >= 0) {
        std::vector<std::uint8_t> added = table[previous];
        added.push_back(entry[0]);
        table.push_back(added);
      }
    } else {
      // The code may name the very entry that is about to be added. Such an entry is always the
      // previous string followed by its own first symbol.
      entry = table[previous];
      entry.push_back(entry[0]);
      table.push_back(entry);
    }
    out.insert(out.end(), entry.begin(), entry.end());
    previous = code;
    // The width grows as soon as the table fills the current one: with 32 entries the next code is
    // read with 6 bits instead of 5. It stops at 12, the widest code a GIF allows.
    if (static_cast<int>(table.size()) == 1 << width && width < 12) ++width;
  }
}

TEST(Gif, CodesReadBackAcrossWidthChangesAndTableResets) {
  // The fixed seed makes the noise the same on each run, so a failure can be repeated.
  std::mt19937 random(7);
  // From no pixels at all up to 256000, which is a whole frame of 640 by 400.
  for (std::size_t size : {0, 1, 2, 5000, 256000}) {
    for (int symbols : {2, 16}) {
      std::vector<std::uint8_t> pixels(size);
      // Runs and noise, so the table both grows fast and fills up.
      for (std::size_t i = 0; i < size; ++i)
        pixels[i] = i % 700 < 350 ? static_cast<std::uint8_t>(random() % symbols)
                                  : static_cast<std::uint8_t>(i / 4000 % symbols);
      EXPECT_EQ(Unlzw(GifLzw(pixels, 4), 4), pixels) << size << " " << symbols;
    }
  }
}

// The frames of a GIF: their rectangles and delays.
struct GifFrame {
  // The rectangle is in pixels and the delay in hundredths of a second, as a GIF stores them.
  int left, top, width, height, delay;
};
std::vector<GifFrame> Frames(const std::string& gif) {
  std::vector<GifFrame> frames;
  // The blocks start after the 13 bytes of signature and screen descriptor and a global table of
  // 16 colours at three bytes each.
  std::size_t at = 13 + 16 * 3;
  auto u16 = [&](std::size_t i) {
    return static_cast<unsigned char>(gif[i]) | static_cast<unsigned char>(gif[i + 1]) << 8;
  };
  int delay = 0;
  while (at < gif.size() && gif[at] != '\x3B') {
    if (gif[at] == '\x21') {
      // The delay stands in the control extension before an image, behind the two introducer
      // bytes, the size and the flags, so it is remembered until that image comes.
      if (gif[at + 1] == '\xF9') delay = u16(at + 4);
      at += 2;
      while (gif[at] != 0) at += 1 + static_cast<unsigned char>(gif[at]);
      ++at;
    } else if (gif[at] == '\x2C') {
      frames.push_back({u16(at + 1), u16(at + 3), u16(at + 5), u16(at + 7), delay});
      // Skips the ten bytes of the image descriptor and the code size byte, which assumes that an
      // image has no colour table of its own.
      at += 11;
      while (gif[at] != 0) at += 1 + static_cast<unsigned char>(gif[at]);
      ++at;
    } else {
      ADD_FAILURE() << "stray byte at " << at;
      break;
    }
  }
  return frames;
}

GlyphBitmaps BlockGlyphs() {
  // Makes a blank empty and any other character a solid block, 16 rows of one byte each. A change
  // of letter alone is then invisible, while a change of colour is not.
  GlyphBitmaps glyphs{};
  for (int c = 0; c < 256; ++c)
    for (int y = 0; y < 16; ++y) glyphs[c * 16 + y] = c == ' ' ? 0 : 0xFF;
  return glyphs;
}

TEST(Gif, OneFramePerChangeHeldAsLongAsTheClockHeldIt) {
  GlyphBitmaps glyphs = BlockGlyphs();
  GifRecorder gif(glyphs);
  // The changes fall at 1.004, 3.004 and 4.000 s. Rounding these moments to 100, 300 and 400 and
  // taking the differences gives 100, 200 and 100, so rounding errors do not add up over a long
  // run.
  PlayOutcome outcome = PlayTape(
      Archive(), ParseTape("5\nwait 1004ms\nA\nwait 2s\nx\nwait 996ms\nEsc\n", "t"), {&gif});
  std::vector<GifFrame> frames = Frames(gif.bytes());
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(gif.frames(), 4);
  // The question and the answer take no time: the user screen comes first, whole.
  EXPECT_EQ(frames[0].left, 0);
  EXPECT_EQ(frames[0].width, 640);
  EXPECT_EQ(frames[0].height, 400);
  EXPECT_EQ(frames[0].delay, 100);
  // The greeting changes five cells of row 1.
  EXPECT_EQ(frames[1].width, 5 * 8);
  EXPECT_EQ(frames[1].height, 16);
  EXPECT_EQ(frames[1].delay, 200);
  EXPECT_EQ(frames[2].width, 5 * 8);
  EXPECT_EQ(frames[2].delay, 100);  // 4.000 to 5.000 s, rounded alike
  // The end's screen, shown as the run ends, is held two seconds.
  EXPECT_EQ(frames[3].delay, std::lround(kLastFrameSeconds * 100));
  int total = 0;
  for (const GifFrame& f : frames) total += f.delay;
  EXPECT_EQ(total, std::lround(outcome.seconds * 100) + frames[3].delay);
}

TEST(Gif, BlinkingCellsBlinkInHeldFramesAndEndDrawn) {
  archive::WadWriter w;
  w.AddKeyTable();
  w.AddEntry("USERSCRN", archive::ScreenImage(Cells('U', 0x1F)));
  w.AddKey('A', kPrintText, "", "~qBlink");
  w.AddKey('A', kWaitKey);
  GlyphBitmaps glyphs = BlockGlyphs();
  GifRecorder gif(glyphs);
  PlayTape(w.Build(), ParseTape("5\nA\nwait 1s\n", "t"), {&gif});
  std::vector<GifFrame> frames = Frames(gif.bytes());
  // On, off, then on for the rest of the run: its last stretch, less than
  // a phase that would be off, joins the on phase before it.
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].width, 640);
  // A phase is 120 s / 450, about 0.267 s. The phase borders round to 27 and 53 hundredths, hence
  // 27 and then 26, which leaves 47 for the final stretch.
  EXPECT_EQ(frames[0].delay, 27);
  EXPECT_EQ(frames[1].width, 5 * 8);
  EXPECT_EQ(frames[1].delay, 26);
  EXPECT_EQ(frames[2].width, 5 * 8);
  EXPECT_EQ(frames[2].delay, 47);
}

TEST(Gif, AHeldScreenBlinksForTwoMinutesThenStaysDrawn) {
  archive::WadWriter w;
  w.AddKeyTable();
  w.AddEntry("USERSCRN", archive::ScreenImage(Cells('U', 0x1F)));
  w.AddKey('A', kPrintText, "", "~qBlink");
  w.AddKey('A', kWaitKey);
  GlyphBitmaps glyphs = BlockGlyphs();
  GifRecorder gif(glyphs);
  PlayOutcome outcome = PlayTape(w.Build(), ParseTape("5\nA\nwait 1000s\nEsc\n", "t"), {&gif});
  std::vector<GifFrame> frames = Frames(gif.bytes());
  // The user screen, 450 phases of the blink, then the cells drawn for the
  // rest of the hold (one frame, repeated as a GIF's delays demand), and the
  // end, held its two seconds.
  EXPECT_EQ(gif.cut_blinks(), 1);
  ASSERT_LT(frames.size(), 460u);
  ASSERT_GT(frames.size(), 450u);
  int total = 0;
  for (const GifFrame& f : frames) total += f.delay;
  EXPECT_EQ(total, std::lround(outcome.seconds * 100) + 200);
  const GifFrame& held = frames[450];  // drawn after the 450th phase, an off one
  EXPECT_EQ(held.width, 5 * 8);
  // After 120 s of blinking, 880 s remain, or 88000 hundredths. That exceeds the 16 bits of a
  // delay, so the first frame takes the largest value and another carries the rest.
  EXPECT_EQ(held.delay, 65535);
}

TEST(Play, ARunThatWaitsLongerThanAnHourAtOnceEnds) {
  archive::WadWriter w;
  w.AddKeyTable();
  w.AddEntry("USERSCRN", archive::ScreenImage(Cells('U', 0x9F)));  // blinking
  // The largest 32-bit number of tenths, far beyond the hour that one wait may last.
  w.AddKey('P', kPause, "2147483647");
  w.AddKey('Q', kPause, "36000");  // an hour exactly is waited out
  GlyphBitmaps glyphs = BlockGlyphs();
  GifRecorder gif(glyphs);
  // Once the GIF grew for hours of the run's clock; now the run fails at the
  // hour, at the line of the key whose Pause it is, and its recording ends there.
  PlayOutcome outcome = PlayTape(w.Build(), ParseTape("5\nQ\n\nP\nEsc\n", "t"), {&gif});
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(outcome.failure->line, 4);
  EXPECT_EQ(outcome.failure->message.substr(0, 43), "the run waits more than an hour at once aft");
  // The hour that Q waits out, plus the hour after which the pause of P is cut off.
  EXPECT_NEAR(outcome.seconds, 2 * kLongestPlayWait, 0.1);  // the Q pause ends 50 ms early
  EXPECT_EQ(gif.cut_blinks(), 1);                           // one screen held through both pauses
  EXPECT_LT(gif.frames(), 500);                             // not one a blink for two hours: 27000
  // A pause of exactly 36000 tenths is still allowed; only a longer one makes the run fail.
  outcome = PlayTape(w.Build(), ParseTape("5\nQ\nEsc\n", "t"), {});
  EXPECT_FALSE(outcome.failure);
}

TEST(Gif, AFrameLongerThanAGifCanHoldIsRepeated) {
  GlyphBitmaps glyphs = BlockGlyphs();
  GifRecorder gif(glyphs);
  PlayTape(Archive(), ParseTape("5\nwait 1000s\n", "t"), {&gif});
  std::vector<GifFrame> frames = Frames(gif.bytes());
  // The tape does not quit the shell, so the screen never changes and there is no closing frame:
  // both frames serve the one held screen.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].delay, 65535);
  EXPECT_EQ(frames[1].delay, 100000 - 65535);
  // The repeat only has to carry the remaining 34465 hundredths, so it redraws as little as
  // possible.
  EXPECT_EQ(frames[1].width, 1);
}

}  // namespace
}  // namespace tools
