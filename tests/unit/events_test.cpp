#include "driver/events.h"

#include <cmath>
#include <type_traits>

#include "archive/key_table.h"
#include "archive/writer.h"
#include "catalogue/extract.h"
#include "console/music.h"
#include "driver/shell.h"
#include "model/runtime_error.h"
#include "test_support.h"
#include "testhost/memory_host.h"

namespace driver {
namespace {

using archive::CountedValue;
using console::MemoryHost;
using enum archive::EventCommand;

TEST(NumericValue, ReadsTheNumberAtTheStart) {
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {"1 0", 10},  {"2.5", 2.5},     {"-3", -3},     {"1E3", 1000},     {"1D2", 100},
      {"&H1F", 31}, {"&h1f", 31},     {"&O17", 15},   {"&17", 15},       {"&", 0},
      {"", 0},      {"abc", 0},       {"0.5", 0.5},   {" \t\r\n12", 12}, {"+4x", 4},
      {"1e", 1},    {"2.5e-1", 0.25}, {"- 7", -7},    {".5", 0.5},       {"-", 0},
      {"&H 1F", 0}, {"12abc34", 12},  {"3 . 5", 3.5}, {"1 e 2", 100},    {"&O8", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << c.text;
}

TEST(WholeNumbers, HalvesGoToEvenAndOutOfRangeIsMostNegative) {
  struct Case {
    double value;
    int i16;
    long long i32;
  } cases[] = {
      {2.5, 2, 2},
      {3.5, 4, 4},
      {-2.5, -2, -2},
      {0.49, 0, 0},
      {32767.4, 32767, 32767},
      {32767.5, -32768, 32768},
      {-32768.5, -32768, -32768},
      {1e10, -32768, INT32_MIN},
      {INFINITY, -32768, INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToInt16(c.value), c.i16) << c.value;
    EXPECT_EQ(ToInt32(c.value), c.i32) << c.value;
  }
}

TEST(CountedValue, LengthByteRules) {
  EXPECT_EQ(CountedValue(archive::CountedField("abc", 15)), "abc");
  EXPECT_EQ(CountedValue(std::string("\x00xyz", 4)), "");
  EXPECT_EQ(CountedValue(std::string("\xFFshort")), "short");  // length past the field
  EXPECT_EQ(CountedValue(std::string("\x03 a ")), " a ");      // blanks inside count
  try {
    CountedValue("");
    FAIL();
  } catch (const console::RuntimeError& e) {
    EXPECT_EQ(e.number(), 5);
  }
}

TEST(QuoteParameters, TypedTextNeverActsOnTheShell) {
  EXPECT_EQ(QuoteParameters("A.TXT"), "A.TXT");
  EXPECT_EQ(QuoteParameters("  a   b "), "a b");
  EXPECT_EQ(QuoteParameters("x;rm -rf ~"), "'x;rm' -rf '~'");
  EXPECT_EQ(QuoteParameters("$(id) `id` |&><\"'"), "'$(id)' '`id`' '|&><\"'\\'''");
  EXPECT_EQ(QuoteParameters(""), "");
}

// The events on a host whose files are in memory (EventsTest), or on the
// disk (EventsOnDiskTest, for descriptors and for paths that lead outside).
template <typename Folder>
class EventsOn : public Folder {
 protected:
  console::FileSystem* Files() {
    if constexpr (std::is_same_v<Folder, testing_support::MemoryFolder>)
      return &this->files_;
    else
      return &testing_support::Disk();
  }
  using Folder::WriteFile;
  MemoryHost host{Files()};
  console::Console con{host.host()};
  std::unique_ptr<Shell> shell;

  void Open(archive::WadWriter& w) {
    WriteFile("ZOK_P1.WAD", w.Build());
    shell = std::make_unique<Shell>(con);
    shell->sound_card_irq = '5';
    con.files().OpenBinary("ZOK_P1.WAD", 1);
    std::string header = con.files().ReadAt(1, 5, 4);
    shell->catalogue.entry_count = archive::ReadInt32(header, 0);
  }
  StopFlag Run(int command, std::string_view a1 = "", std::string_view a2 = "") {
    return RunEvent(*shell, static_cast<std::int16_t>(command), archive::CountedField(a1, 15),
                    archive::CountedField(a2, 41));
  }
};

using EventsTest = EventsOn<testing_support::MemoryFolder>;
using EventsOnDiskTest = EventsOn<testing_support::ScratchFolder>;

TEST(PlayerLine, OptionsAreReadAndTheLastOtherWordIsTheTune) {
  struct Case {
    std::string line;
    bool stop;
    std::string tune;
  } cases[] = {
      {"KTX /C2 /P220 /D1 /I5  DEMO.MOD", false, "DEMO.MOD"},
      {"KTX /C2 /P220 /D1 /I5 INTRO.MOD SONG.S3M", false, "SONG.S3M"},
      {"KTX /C2 /P220 /D1 /I5 /L SONG.XM", false, "SONG.XM"},
      {"KTX /C2 /P220 /D1 /I5 /S ", true, ""},
      {"KTX /C2 /P220 /D1 /I5 /s A.MOD", true, "A.MOD"},
      {"KTX /C2 /P220 /D1 /I5  ", true, ""},
      {"KTX /C2 /P220 /D1 /I5 /SX A.MOD", false, "A.MOD"},  // only /S stops
  };
  for (const Case& c : cases) {
    console::PlayerLine read = console::ReadPlayerLine(c.line);
    EXPECT_EQ(read.stop, c.stop) << c.line;
    if (!c.stop) {
      EXPECT_EQ(read.tune, c.tune) << c.line;
    }
  }
}

TEST_F(EventsTest, WithoutAPlayerProgramTheShellsOwnPlayerTakesTheLine) {
  archive::WadWriter w;
  w.AddKeyTable();
  Open(w);
  WriteFile("demo.mod", "M.K. tune");
  host.all_programs_exist = false;
  Run(kPlayMusic, "DEMO.MOD");  // found whatever its case
  host.Advance(2);
  Run(kPlayMusic, "", "/S");
  Run(kPlayMusic, "NONE.MOD");
  Run(kPlayMusic, "A;B");  // a name the shell refuses plays nothing
  ASSERT_EQ(host.tunes.size(), 2u);
  EXPECT_EQ(host.tunes[0].name, "DEMO.MOD");
  EXPECT_EQ(host.tunes[0].bytes, "M.K. tune");
  EXPECT_EQ(host.tunes[1].name, "");  // the stop, two seconds on
  EXPECT_DOUBLE_EQ(host.tunes[1].at - host.tunes[0].at, 2);
  EXPECT_EQ(host.unplayable, (std::vector<std::string>{"music: NONE.MOD is not in the folder",
                                                       "music: \"A;B\" is no file name"}));
  EXPECT_TRUE(host.commands.empty());
  EXPECT_EQ(con.screen().RowText(1), std::string(80, ' '));  // nothing over the screen
  // A player program on the PATH runs instead, as on the PC.
  host.programs = {"KTX"};
  Run(kPlayMusic, "DEMO.MOD");
  EXPECT_EQ(host.commands, (std::vector<std::string>{"KTX /C2 /P220 /D1 /I5  DEMO.MOD"}));
  EXPECT_EQ(host.tunes.size(), 2u);
}

TEST_F(EventsTest, ConfirmTable) {
  archive::WadWriter w;
  w.AddKeyTable();
  Open(w);
  constexpr StopFlag kStop = StopFlag::kStopChain, kGo = StopFlag::kGoOn;
  struct Case {
    std::string first, second;
    char key;
    StopFlag result;
  } cases[] = {
      {"1", "0", 'Y', kStop},  {"1", "0", 'y', kStop},  {"1", "0", 'N', kGo},
      {"1", "0", 'n', kGo},    {"1", "0", '\r', kGo},   {"0", "0", 'N', kStop},
      {"0", "0", 'n', kStop},  {"0", "0", '\r', kStop}, {"0", "0", 'Y', kGo},
      {"1", "1", '\r', kStop}, {"0", "1", '\r', kGo},   {"0.5", "0", 'Y', kStop},
  };
  for (const Case& c : cases) {
    host.PushKeys({'x', ' ', c.key});  // refused keys beep first
    int bells = host.bells;
    EXPECT_EQ(Run(kConfirm, c.first, c.second) == kStop, c.result == kStop)
        << c.first << c.second << c.key;
    EXPECT_EQ(host.bells, bells + 2);
  }
  EXPECT_EQ(con.screen().RowText(1), std::string(80, ' '));  // nothing echoed
}

TEST_F(EventsTest, CommandLines) {
  archive::WadWriter w;
  w.AddKeyTable();
  Open(w);
  Run(kRunProgram, "EDIT");
  shell->input_buffer = "A.TXT";
  Run(kRunWithInput, "COPY");
  Run(kPlayMusic, "A", "B");
  shell->input_buffer = "";
  Run(kRunWithInput, "X");
  host.all_programs_exist = false;
  Run(kPlayMusic, "A", "B");  // no player: nothing runs
  EXPECT_EQ(host.commands,
            (std::vector<std::string>{"EDIT ", "COPY A.TXT", "KTX /C2 /P220 /D1 /I5 B A", "X "}));
  // A command line over 124 characters is error 5.
  shell->input_buffer = std::string(120, 'a');
  try {
    Run(kRunWithInput, "PROG");
    FAIL();
  } catch (const console::RuntimeError& e) {
    EXPECT_EQ(e.number(), 5);
  }
}

// Command lines are code page 437 inside; the interpreter gets them in UTF-8,
// control codes as they are, and the limit counts code page characters.
TEST_F(EventsTest, CommandLinesReachTheHostInUtf8) {
  archive::WadWriter w;
  w.AddKeyTable();
  Open(w);
  Run(kRunProgram, "TYPE", "M\x9ASIK.TXT");
  Run(kRunProgram, "ECHO", "\x01\x03\x7F|\x9C");
  EXPECT_EQ(host.commands,
            (std::vector<std::string>{"TYPE M\u00DCSIK.TXT", "ECHO \x01\x03\x7F|\u00A3"}));
  con.RunCommand(std::string(124, '\x9A'));
  EXPECT_EQ(host.commands.back().size(), 248u);
  EXPECT_EQ(testing_support::ErrorOf([&] { con.RunCommand(std::string(125, '\x9A')); }), 5);
}

TEST_F(EventsTest, TypedLineLimitCountsTheLineAsWrittenNotItsQuoting) {
  archive::WadWriter w;
  w.AddKeyTable();
  Open(w);
  // 101 typed characters, 108 with the program and blank, far more once quoted.
  std::string hostile;
  while (hostile.size() < 101) hostile += "it's? a! b&c (d) [e] {f} ";
  hostile.resize(101);
  struct Case {
    std::string typed;
    int error;
  } cases[] = {
      {hostile, 0},
      {std::string(117, '\''), 0},  // 124 as written
      {std::string(118, '!'), 5},   // 125 as written
      {std::string(118, 'a'), 5},
  };
  for (const Case& c : cases) {
    shell->input_buffer = c.typed;
    host.commands.clear();
    EXPECT_EQ(testing_support::ErrorOf([&] { Run(kRunWithInput, "VIEWER"); }), c.error) << c.typed;
    EXPECT_EQ(host.commands.size(), c.error ? 0u : 1u) << c.typed;
    if (c.error == 0 && !host.commands.empty()) {
      EXPECT_EQ(host.commands[0], "VIEWER " + QuoteParameters(c.typed));
    }
  }
}

TEST_F(EventsTest, OtherCodesAndGotoXY) {
  archive::WadWriter w;
  w.AddKeyTable();
  Open(w);
  for (int code : {0, 13, -1, 99}) EXPECT_EQ(Run(code, "1", "1"), StopFlag::kGoOn);
  Run(kGotoXY, "10", "5");
  EXPECT_EQ(con.screen().CursorRow(), 5);
  EXPECT_EQ(con.screen().CursorColumn(), 10);
  for (auto [col, row] : {std::pair{"", "5"}, std::pair{"10", "x"}, std::pair{"81", "1"}}) {
    try {
      Run(kGotoXY, col, row);
      FAIL() << col << "," << row;
    } catch (const console::RuntimeError& e) {
      EXPECT_EQ(e.number(), 5);
    }
  }
  // An empty argument text fails as soon as it is read.
  try {
    RunEvent(*shell, kGotoXY, "", "");
    FAIL();
  } catch (const console::RuntimeError& e) {
    EXPECT_EQ(e.number(), 5);
  }
}

// The table's ranges are what the shell takes: every whole-number argument
// is run at both ends of its range and just outside them (the other argument
// at its own lowest value), and raises the row's Errorlevel only outside.
TEST_F(EventsTest, WholeNumberRangesAreTheShellsOwn) {
  archive::WadWriter w;
  w.AddKeyTable();
  Open(w);
  int checked = 0;
  for (const archive::EventCommandRow& row : archive::kEventCommands) {
    for (std::size_t a = 0; a < row.arguments.size(); ++a) {
      const archive::ArgumentRule& rule = row.arguments[a];
      if (!rule.ranged()) continue;
      const archive::ArgumentRule& other = row.arguments[1 - a];
      const std::string other_value = other.ranged() ? std::to_string(other.minimum) : "";
      std::vector<std::int64_t> values = {rule.minimum - 1, rule.minimum, rule.maximum + 1};
      // A command that takes a value without complaint may well wait for it: a
      // pause of years is left out.
      if (rule.errorlevel != 0) values.push_back(rule.maximum);
      for (std::int64_t value : values) {
        const std::string text = std::to_string(value);
        host.PushKeys({'\r'});  // for a line to read
        con.screen().Locate(1, 1);
        const int error = testing_support::ErrorOf(
            [&] { Run(row.number, a == 0 ? text : other_value, a == 1 ? text : other_value); });
        const int expected = rule.Accepts(value) ? 0 : rule.errorlevel;
        EXPECT_EQ(error, expected) << row.name << " " << rule.label << " " << value;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

TEST_F(EventsTest, PauseWaitsTheRoundedTenthsAndLeavesKeysQueued) {
  archive::WadWriter w;
  w.AddKeyTable();
  Open(w);
  struct Case {
    std::string tenths;
    double at_least, below;
  } cases[] = {
      {"2.5", 0.2, 0.25}, {"3.5", 0.4, 0.45}, {"", 0, 0.01}, {"-3", 0, 0.01}, {"10", 1.0, 1.05}};
  host.PushText("k");
  for (const Case& c : cases) {
    double start = host.Monotonic();
    Run(kPause, c.tenths);
    double took = host.Monotonic() - start;
    // The clock is read in hundredths and rounded to tenths at the start.
    EXPECT_GE(took, c.at_least - 0.05 - 1e-9) << c.tenths;
    EXPECT_LT(took, c.below) << c.tenths;
  }
  EXPECT_EQ(host.KeysLeft(), 1u);
}

TEST_F(EventsTest, PauseAcrossMidnight) {
  archive::WadWriter w;
  w.AddKeyTable();
  Open(w);
  host.SetTime(2026, 12, 31, 23, 59, 59.5);
  double start = host.Monotonic();
  Run(kPause, "20");
  double took = host.Monotonic() - start;
  EXPECT_GE(took, 1.95);
  EXPECT_LT(took, 2.1);
  EXPECT_EQ(con.CurrentDate(), "01-01-2027");
}

TEST_F(EventsTest, NameSearches) {
  archive::WadWriter w;
  w.AddKeyTable();
  std::string a(4000, 'a'), b(4000, 'b');
  w.AddEntry("TITLE", archive::ScreenImage(a));
  w.AddEntry("Logo", archive::ScreenImage(a));
  w.AddEntry("TITLE", archive::ScreenImage(b));
  w.AddEntry(" FILE", "first");
  w.AddEntry("file", "second!");
  Open(w);
  Run(kShowScreen, "title");
  EXPECT_EQ(shell->temps.counter, 2);
  EXPECT_EQ(con.screen().At(1, 1).ch, 'b');  // the last match shows
  Run(kShowScreen, "logo");
  Run(kShowScreen, "Logo");  // a stored lower-case name never matches
  EXPECT_EQ(shell->temps.counter, 2);
  Run(kExtractFile, "FiLe", "out.bin");
  EXPECT_EQ(ReadFile("out.bin"), "second!");
  Run(kExtractFile, "LOGO", "logo.bin");
  EXPECT_EQ(ReadFile("logo.bin").size(), 4007u);
  Run(kExtractFile, "nothing", "none.bin");
  EXPECT_FALSE(Exists("none.bin"));
  // Each written file is handed to the host once, however many entries matched.
  EXPECT_EQ(host.delivered, (std::vector<std::string>{"out.bin", "logo.bin"}));
  host.free_buffer_space = 1000;  // too little to copy: nothing written, nothing handed over
  Run(kExtractFile, "FiLe", "short.bin");
  EXPECT_FALSE(Exists("short.bin"));
  EXPECT_EQ(host.delivered.size(), 2u);
  // The search refreshes the catalogue from the archive.
  EXPECT_EQ(shell->catalogue.slots[5].size, 5);
}

// A long run shows screen after screen: their files stay until the end, but
// no descriptor stays open for them.
TEST_F(EventsOnDiskTest, ShownScreensHoldNoDescriptors) {
  archive::WadWriter w;
  w.AddKeyTable();
  w.AddEntry("TITLE", archive::ScreenImage(std::string(4000, 't')));
  Open(w);
  auto open_descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  Run(kShowScreen, "TITLE");
  const auto before = open_descriptors();
  for (int i = 0; i < 50; ++i) Run(kShowScreen, "TITLE");
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_TRUE(Exists("ntem51.$$W"));
  archive::DeleteTempFiles(con, shell->temps);
  EXPECT_FALSE(Exists("ntem1.$$W"));
  EXPECT_FALSE(Exists("ntem51.$$W"));
}

TEST_F(EventsOnDiskTest, ExtractTargetMustStayInTheFolder) {
  archive::WadWriter w;
  w.AddKeyTable();
  w.AddEntry("DATA", "payload");
  Open(w);
  std::filesystem::create_directory("sub");
  Run(kExtractFile, "DATA", "sub\\d.bin");
  EXPECT_EQ(ReadFile("sub/d.bin"), "payload");
  EXPECT_EQ(host.delivered, (std::vector<std::string>{"sub/d.bin"}));
  for (std::string target :
       {"/tmp/wad-escape.bin", "..\\escape.bin", "sub/../../escape.bin", "\\tmp\\x.bin"}) {
    try {
      Run(kExtractFile, "DATA", target);
      FAIL() << target;
    } catch (const console::RuntimeError& e) {
      EXPECT_EQ(e.number(), 64) << target;
    }
  }
  EXPECT_FALSE(Exists("/tmp/wad-escape.bin"));
  EXPECT_FALSE(Exists("../escape.bin"));
}

TEST_F(EventsTest, InputLineThenRunWithInput) {
  archive::WadWriter w;
  w.AddKeyTable();
  Open(w);
  con.screen().Locate(3, 5);
  host.PushText("ab;c\r");
  Run(kInputLine, "10");
  EXPECT_EQ(shell->input_buffer, "ab;c");
  host.PushText("zz\x1B");
  Run(kInputLine, "10");
  EXPECT_EQ(shell->input_buffer, "");
  Run(kRunWithInput, "X");
  EXPECT_EQ(host.commands.back(), "X ");
}

TEST_F(EventsTest, NoCommandLineIsCutAtTheNulOfAnExtendedKey) {
  archive::WadWriter w;
  w.AddKeyTable();
  Open(w);
  // An arrow key types its NUL and scan code (72, "H") into the line.
  host.PushKeys({'a', 'b', console::Key::Extended(console::kUp), 'c', 'd', '\r'});
  Run(kInputLine, "10");
  EXPECT_EQ(shell->input_buffer, std::string("ab\0Hcd", 6));
  Run(kRunWithInput, "X");
  Run(kRunProgram, std::string("Y\0", 2), std::string("1\0002", 3));
  EXPECT_EQ(host.commands, (std::vector<std::string>{"X 'abHcd'", "Y 12"}));
}

}  // namespace
}  // namespace driver
