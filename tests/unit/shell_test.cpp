/*
 * Runs the shell from start to shutdown against a host held in memory, without real files, keys or
 * programs. A test builds an archive with WadWriter, stores it as ZOK_P1.WAD, queues the keys and
 * runs the shell; the first accepted key answers the sound card question and later ones drive the
 * menu. Results are read from the screen, from the commands and files the host recorded, and from
 * the count of files still open. Callbacks on the host let a test act in the middle of a run, for
 * example while a program is being run.
 */
#include "driver/shell.h"

#include "archive/key_table.h"
#include "archive/writer.h"
#include "driver/events.h"
#include "test_support.h"
#include "testhost/memory_host.h"

namespace driver {
namespace {

using archive::CountedValue;
using enum archive::EventCommand;
using archive::TrimBlanks;
using console::MemoryHost;

// Builds the 4000 bytes of a full 80 by 25 screen, a character byte and then its attribute for
// each of the 2000 cells.
std::string Cells(char fill, unsigned char attr) {
  std::string cells;
  for (int i = 0; i < 2000; ++i) cells += std::string{fill, static_cast<char>(attr)};
  return cells;
}

class ShellTest : public ::testing::Test {
 protected:
  MemoryHost host;
  // Must be declared after host: members are constructed in declaration order, and the console is
  // built from the host.
  console::Console con{host.host()};

  void Run(const archive::WadWriter& w) {
    host.files().Put("ZOK_P1.WAD", w.Build());
    Shell shell(con);
    shell.Run();
  }
  std::string Row(int r) { return TrimBlanks(con.screen().RowText(r)); }
  bool AnyTempFile() {
    // The shell's temporary files are recognised by their prefix; a match at position 0 is needed,
    // so a name with "ntem" further in does not count.
    for (const std::string& name : host.files().Names())
      if (name.rfind("ntem", 0) == 0) return true;
    return false;
  }
};

// Builds an archive with a key table and, on request, the user screen (all U) and the exit screen
// (all X); tests add their keys to the result.
archive::WadWriter Archive(bool user = true, bool exit = true) {
  archive::WadWriter w;
  w.AddKeyTable();
  if (user) w.AddEntry("USERSCRN", archive::ScreenImage(Cells('U', 0x1F)));
  if (exit) w.AddEntry("EXITSCRN", archive::ScreenImage(Cells('X', 0x2E)));
  return w;
}

TEST_F(ShellTest, StartupReportThenUserScreenThenExitScreen) {
  archive::WadWriter w = Archive(true, true);
  host.PushKeys({'0', 'x', '5', std::nullopt, '\x1B'});  // refused keys first
  host.files().Put("ZOK_P1.WAD", w.Build());
  Shell shell(con);
  shell.Run();
  EXPECT_EQ(shell.sound_card_irq, '5');
  // One bell each for the refused 0 and x; the 5 is accepted in silence.
  EXPECT_EQ(host.bells, 2);
  // The exit screen stays on rows 1..23, rows 24 and 25 are blanked, cursor at 24,1.
  EXPECT_EQ(con.screen().RowText(23), std::string(80, 'X'));
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(con.screen().At(24, 1).attr, 0x08);  // blanked in the current colours
  EXPECT_EQ(con.screen().CursorRow(), 24);
  EXPECT_EQ(con.screen().CursorColumn(), 1);
  EXPECT_FALSE(AnyTempFile());
  EXPECT_EQ(con.files().OpenCount(), 0);
}

TEST_F(ShellTest, ProgressLinesWithoutUserScreen) {
  host.PushKeys({'7', '\x11'});  // Ctrl-Q
  Run(Archive(false, false));
  // No exit screen: cleared, cursor at the top left.
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(con.screen().CursorRow(), 1);
  EXPECT_EQ(con.screen().CursorColumn(), 1);
}

TEST_F(ShellTest, ProgressTextStaysWhileLoopRunsWithoutUserScreen) {
  archive::WadWriter w = Archive(false, false);
  // The chain of A waits for a key that never comes, which keeps the shell from reaching shutdown,
  // where the report would be cleared.
  w.AddKey('A', kWaitKey);
  host.PushKeys({'5', 'a'});
  host.max_idle_polls = 0;
  host.files().Put("ZOK_P1.WAD", w.Build());
  Shell shell(con);
  // The WaitKey of key A runs out of script: the run ends by the host.
  shell.Run();
  EXPECT_EQ(Row(1), "\xFE Initializing Sound Card");
  EXPECT_EQ(Row(2), "Sound Card IRQ (usually 5 or 7): 5");
  // Row() strips the two blanks before the question, so its first letter stands in column 3.
  EXPECT_EQ(con.screen().At(2, 3).attr, 0x0B);
  EXPECT_EQ(Row(3), "\xFE Opening ZOK_P1.WAD");
  EXPECT_EQ(Row(4), "\xFE Checking ZOK_P1.WAD");
  // With both screens left out, the key table is the only entry.
  EXPECT_EQ(Row(5), "\xFE Reading 1 entries... Done");
  EXPECT_EQ(Row(6), "Reading key definitions...");
  EXPECT_EQ(Row(7), "");
  EXPECT_EQ(Row(8), "User screen not found, nothing will be displayed.");
  EXPECT_EQ(Row(9), "\xFE Running FIRSTCMD events, if any");
  EXPECT_EQ(Row(10), "\xFE Loading user screen and starting program run");
  EXPECT_EQ(con.screen().At(10, 2).attr, 0x08);
}

TEST_F(ShellTest, KeyChainsUpperCaseStopAndQuitOrder) {
  archive::WadWriter w = Archive(true, false);
  // A (65) prints, a (97) never runs, B's chain stops at its Confirm, Esc's chain runs then quits.
  // Keys upper-case a..z only: u umlaut (129) does not run U umlaut's (154) chain.
  w.AddKey('A', kRunProgram, "ONE");
  w.AddKey(0x9A, kRunProgram, "UMLAUT");
  w.AddKey('a', kRunProgram, "LOWER");
  w.AddKey('B', kRunProgram, "B1");
  w.AddKey('B', kConfirm, "1", "0");  // Y stops
  w.AddKey('B', kRunProgram, "B3");
  w.AddKey(0, kRunProgram, "START");
  w.AddKey(27, kRunProgram, "BYE");
  w.AddKey(27, kConfirm, "1");
  // Traced: 5 answers the question, a runs A, 0x81 and Up run nothing, B stops at its Confirm on
  // y, b passes it on n and reaches B3, and Esc runs BYE and quits on y. START comes first because
  // key 0 runs at startup.
  host.PushKeys(
      {'5', 'a', '\x81', console::Key::Extended(console::kUp), 'B', 'y', 'b', 'n', '\x1B', 'y'});
  Run(w);
  // The commands end in a blank because it always separates the program from its arguments, even
  // when there are none.
  EXPECT_EQ(host.commands,
            (std::vector<std::string>{"START ", "ONE ", "B1 ", "B1 ", "B3 ", "BYE "}));
}

TEST_F(ShellTest, SoundQuestionAndMenuOfferTheirKeys) {
  archive::WadWriter w = Archive(false, false);
  w.AddKey(0, kRunProgram, "START");  // runs at the start, no key of the menu
  w.AddKey('V', kRunProgram, "VIEW");
  w.AddKey('V', kRunProgram, "AGAIN");
  w.AddKey(12, kRunProgram, "CTRL-L");
  host.PushKeys({'5', '\x1B'});
  Run(w);
  using console::Key;
  using console::KeyOffer;
  ASSERT_GE(host.offers.size(), 2u);
  EXPECT_EQ(host.offers.front(), KeyOffer::Keys({Key('1'), Key('2'), Key('3'), Key('4'), Key('5'),
                                                 Key('6'), Key('7'), Key('8'), Key('9')}));
  // V is offered twice, once for each of its events, and key 0 is not offered. The three keys
  // after Ctrl-L are not in the archive's table; they are the shell's own.
  EXPECT_EQ(host.offers.back(), KeyOffer::Keys({Key('V'), Key('V'), Key('\x0C'), Key('\x1B'),
                                                Key('\x11'), Key('\x18')}));
}

// A stop that comes during a chain ends it before the next event: the
// extractions after it are never made, and the run goes to shutdown.
TEST_F(ShellTest, StopEndsAChainBetweenEvents) {
  archive::WadWriter w = Archive(true, true);
  w.AddEntry("DATA", std::string(5000, 'd'));
  for (const char* target : {"one.bin", "two.bin", "three.bin"})
    w.AddKey('E', kExtractFile, "DATA", target);
  w.AddKey('E', kPrintText, "", "NOT REACHED");
  // The stop is raised only once a file has been delivered, so the first extraction completes and
  // the check before the second one sees it.
  host.on_stop_check = [&] {
    if (!host.delivered.empty()) host.stop = true;  // came while the first was written
  };
  host.PushKeys({'5', 'e', '\x1B'});
  Run(w);
  EXPECT_TRUE(host.files().Get("one.bin"));
  EXPECT_FALSE(host.files().Get("two.bin"));
  EXPECT_FALSE(host.files().Get("three.bin"));
  EXPECT_EQ(host.delivered.size(), 1u);
  EXPECT_NE(Row(1), std::string(80, 'X'));  // ended without the exit screen
  EXPECT_FALSE(AnyTempFile());
  EXPECT_EQ(con.files().OpenCount(), 0);
}

TEST_F(ShellTest, UserScreenIsReloadedEveryPass) {
  archive::WadWriter w = Archive(true, false);
  w.AddKey('P', kGotoXY, "1", "1");
  w.AddKey('P', kPrintText, "", "drawn");
  w.AddKey('P', kRunProgram, "LOOK");
  w.AddKey('Q', kRunProgram, "LOOK");
  std::vector<std::string> seen;
  // Samples the first five cells of row 1 at the moment a program is run.
  host.on_command = [&](const std::string&) {
    seen.push_back(con.screen().RowText(1).substr(0, 5));
  };
  host.PushKeys({'5', 'p', std::nullopt, 'q', '\x1B'});
  Run(w);
  // P draws and looks within one chain, so its text is still there. Before Q is read the user
  // screen has been loaded again, which wipes the text.
  EXPECT_EQ(seen, (std::vector<std::string>{"drawn", "UUUUU"}));
}

TEST_F(ShellTest, MissingUserScreenFileIsError53) {
  archive::WadWriter w = Archive(true, true);
  w.AddKey('D', kRunProgram, "DEL");
  // The program deletes the temporary file that holds the user screen, so the load at the next
  // pass fails.
  host.on_command = [&](const std::string&) {
    host.files().Remove(console::kRootFolder, "ntem1.$$W", false);
  };
  host.PushKeys({'5', 'D', std::nullopt, '\x1B'});
  Run(w);
  EXPECT_EQ(con.screen().RowText(1).substr(0, 49),
            "Errorlevel 53 occurred at 12:00:00 on 12-21-2026!");
  EXPECT_EQ(con.screen().At(1, 1).attr, 0x0C);
  EXPECT_EQ(con.screen().CursorRow(), 2);
  EXPECT_FALSE(AnyTempFile());
}

TEST_F(ShellTest, StartupEventsRunOnceTrimmedAndStopOnConfirm) {
  archive::WadWriter w = Archive(false, false);
  w.AddKey(0, kRunProgram, "FIRST", "  x  ");
  w.AddKey(0, kConfirm, "0", "0");  // Enter answers no, which stops
  w.AddKey(0, kRunProgram, "NEVER");
  // A 32-character value keeps its length byte through the trimming.
  w.AddKey('Z', kRunProgram, "ZED");
  host.PushKeys({'5', '\r', '\x18'});
  Run(w);
  ASSERT_EQ(host.commands.size(), 1u);
  // Only trailing blanks of the argument go: "FIRST", the separating blank and "  x" make three
  // blanks in a row.
  EXPECT_EQ(host.commands[0], "FIRST   x");
}

TEST(StartupArgumentText, KeepsALengthByteOf32) {
  // A length of 32 is the same byte as a blank, so trimming the field from both ends would eat the
  // length and leave a letter in its place.
  std::string field = archive::CountedField(std::string(32, 'a'), 41);
  EXPECT_EQ(CountedValue(StartupArgumentText(field)), std::string(32, 'a'));
  std::string padded = std::string(1, '\x05') + "  ab " + std::string(35, ' ');
  // Trailing blanks go and leading ones stay. The length byte remains 5 although four characters
  // are left.
  EXPECT_EQ(StartupArgumentText(padded), std::string(1, '\x05') + "  ab");
  std::string blank32 = std::string(1, ' ') + "  x" + std::string(37, ' ');
  EXPECT_EQ(StartupArgumentText(blank32), " " + std::string("  x"));
}

TEST_F(ShellTest, LoadingFailureGoesStraightToShutdown) {
  archive::WadWriter w = Archive();
  w.magic = "NOPE";
  w.AddKey(0, kRunProgram, "NEVER");
  host.PushKeys({'5'});
  Run(w);
  // A wrong archive mark ends the run before the startup events, so not even the chain of key 0
  // runs.
  EXPECT_TRUE(host.commands.empty());
  EXPECT_EQ(Row(6), "ZOK_P1.WAD   is not a valid Tavrik WAD file.");
  EXPECT_EQ(con.files().OpenCount(), 0);
}

TEST_F(ShellTest, ErrorDuringShutdownEnds) {
  archive::WadWriter w = Archive(true, false);
  // Make the user screen's temporary file a folder: it can be neither opened nor deleted.
  w.AddKey('K', kRunProgram, "BREAK");
  // Putting a file below the old name turns that name into a folder. The reload fails, then the
  // deletion at shutdown fails as well, and Run must still return.
  host.on_command = [&](const std::string&) {
    host.files().Remove(console::kRootFolder, "ntem1.$$W", false);
    host.files().Put("ntem1.$$W/x", "x");
  };
  host.PushKeys({'5', 'K'});
  Run(w);
  EXPECT_EQ(Row(1).substr(0, 10), "Errorlevel");
}

}  // namespace
}  // namespace driver
