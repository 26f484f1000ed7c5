// The pieces of "wadpack dev" that run inside the shell: the state text, a
// run that begins where an earlier one was and tells where it comes, the
// notice over the frames and Ctrl-C; and the starter of "wadpack new".
#include "terminal/dev_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archive/key_table.h"
#include "archive/writer.h"
#include "driver/shell.h"
#include "model/run_state.h"
#include "test_support.h"
#include "testhost/memory_host.h"
#include "tools/make/build.h"
#include "tools/make/names.h"
#include "tools/make/starter.h"

namespace {

using archive::TrimBlanks;
using enum archive::EventCommand;
using console::MemoryHost;
using console::ResumePoint;
using console::RunState;
using Kind = console::ResumePoint::Kind;

// Follows a run's place and its sound card answer from one run to the next. RunState turns into
// lines of text and back; the shell takes an answer and a place in its settings and tells its
// progress listener each place it comes to; DevRun is such a listener, and keeps what it is told
// in a state file. The shell tests queue their keys before the run starts and end with Esc, since
// Run returns only when the shell is done. Frames are watched through the memory host's on_present
// hook. The starter tests at the end stand apart and work on folders.
TEST(RunStateTest, FormatsAndReadsEveryFact) {
  // Each state has to survive the round trip whole: '\0' is no answer yet, and a notice keeps its
  // empty lines, its final newline and even a lone carriage return.
  const RunState states[] = {
      {},
      {'5', ResumePoint{Kind::kScreen, "TITLE", 1}, ""},
      {'9', ResumePoint{Kind::kText, "MY TEXT", 123}, "a.toml:3: bad\nsecond line"},
      {'\0', std::nullopt, "one\n\nafter an empty line\n"},
      {'1',
       ResumePoint{Kind::kScreen,
                   "\x8E"
                   "BER",
                   1},
       "\r"},
  };
  for (const RunState& state : states) {
    EXPECT_EQ(console::ParseRunState(console::FormatRunState(state)), state)
        << console::FormatRunState(state);
  }
  EXPECT_EQ(console::FormatRunState(states[2]),
            "sound-card 9\ntext 123 MY TEXT\nnotice a.toml:3: bad\nnotice second line\n");
}

TEST(RunStateTest, SkipsWhatItCannotTake) {
  struct Case {
    const char* text;
    RunState wanted;
  };
  const Case cases[] = {
      {"", {}},
      {"sound-card 0\nsound-card 55\nsound-card\n", {}},
      {"text 0 A\ntext -1 A\ntext x A\ntext 3\ntext 3 \nscreen \n", {}},
      {"frobnicate 1\nscreen A\n", {'\0', ResumePoint{Kind::kScreen, "A", 1}, ""}},
      {"text 7 A B\nsound-card 3", {'3', ResumePoint{Kind::kText, "A B", 7}, ""}},
      {"screen A\ntext 2 B\n",
       {'\0', ResumePoint{Kind::kText, "B", 2}, ""}},  // the last place counts
  };
  for (const Case& c : cases) EXPECT_EQ(console::ParseRunState(c.text), c.wanted) << c.text;
  // A name that would break the line is not written.
  EXPECT_EQ(console::FormatRunState({'2', ResumePoint{Kind::kScreen, "A\nB", 1}, ""}),
            "sound-card 2\n");
}

std::string Cells(char fill) {
  std::string cells;
  // 2000 pairs of character and attribute make the 4000 bytes of an 80 by 25 screen. The braces
  // matter: with parentheses, fill would be taken as a count of 0x1F characters.
  for (int i = 0; i < 2000; ++i) cells += std::string{fill, 0x1F};
  return cells;
}

// Records what the run tells.
struct Recorder : console::Progress {
  std::vector<char> answers;
  std::vector<ResumePoint> places;
  void SoundCardAnswered(char digit) override { answers.push_back(digit); }
  void Reached(const ResumePoint& place) override { places.push_back(place); }
};

// A test sets the settings, the hook and the keys first, then calls Run, which stores the archive
// and runs the shell to its end; what is left to check is in recorder, frames_ and the console.
class ResumeTest : public ::testing::Test {
 protected:
  MemoryHost host;
  Recorder recorder;
  // Declared after host and recorder because WithProgress uses both while con is being built.
  console::Console con{WithProgress()};

  console::Host WithProgress() {
    console::Host h = host.host();
    // Filled by position, so the list has to keep the order in which Host declares its parts.
    return console::Host{h.keyboard, h.display,      h.clock, h.speaker, h.commands,
                         h.delivery, h.buffer_space, h.files, &recorder};
  }

  // An archive with a user screen, a second screen, a text of 40 lines and a
  // start-up definition that would show the second screen and wait.
  static archive::WadWriter Archive(bool user = true) {
    archive::WadWriter w;
    w.AddKeyTable();
    if (user) w.AddEntry("USERSCRN", archive::ScreenImage(Cells('U')));
    w.AddEntry("OTHER", archive::ScreenImage(Cells('O')));
    std::vector<std::string> lines;
    for (int i = 1; i <= 40; ++i) lines.push_back("line " + std::to_string(i));
    w.AddEntry("MANUAL", archive::TextEntry(lines));
    w.AddKey(0, kShowScreen, "OTHER");
    w.AddKey(0, kWaitKey);
    w.AddKey('O', kShowScreen, "OTHER");
    w.AddKey('O', kWaitKey);
    w.AddKey('V', kViewText, "MANUAL");
    return w;
  }

  driver::Shell& Run(const archive::WadWriter& w, driver::Settings settings) {
    host.files().Put("ZOK_P1.WAD", w.Build());
    // Replaces the shell of an earlier Run, so a test can run several times on one console; a
    // reference returned before is then dead.
    shell_.emplace(con, std::move(settings));
    shell_->Run();
    return *shell_;
  }
  // Notes what each frame showed, by its first cell, in frames_.
  void RecordFrames() {
    // Adds one letter a frame, so "OU" means OTHER was shown first and USERSCRN next.
    host.on_present = [this](const console::Screen&) { frames_ += con.screen().At(1, 1).ch; };
  }
  std::string Row(int r) { return TrimBlanks(con.screen().RowText(r)); }

  std::optional<driver::Shell> shell_;
  std::string frames_;
};

TEST_F(ResumeTest, AnsweredRunAsksNothingAndSkipsTheStartUpDefinitions) {
  driver::Settings settings;
  settings.sound_card_answer = '7';
  settings.resume = ResumePoint{Kind::kScreen, "USERSCRN", 1};
  RecordFrames();
  host.PushKeys({'\x1B'});  // no digit is read: the first key ends the run
  driver::Shell& shell = Run(Archive(), settings);
  EXPECT_EQ(shell.sound_card_irq, '7');
  // An answer that came from the settings is told like a typed one, so a listener that starts with
  // nothing still learns it.
  EXPECT_EQ(recorder.answers, std::vector<char>{'7'});
  // The first frame is the user screen: the start-up chain's OTHER never showed.
  EXPECT_EQ(frames_.substr(0, 1), "U");
  EXPECT_EQ(frames_.find('O'), std::string::npos);
  EXPECT_EQ(recorder.places.front(), (ResumePoint{Kind::kScreen, "USERSCRN", 1}));
}

TEST_F(ResumeTest, ScreenOverTheUserScreenLastsUntilAKey) {
  driver::Settings settings;
  settings.sound_card_answer = '5';
  settings.resume = ResumePoint{Kind::kScreen, "OTHER", 1};
  RecordFrames();
  // The blank ends OTHER and brings the user screen; the Esc then ends the run from there.
  host.PushKeys({' ', '\x1B'});
  Run(Archive(), settings);
  EXPECT_EQ(frames_.substr(0, 2), "OU");
  ASSERT_GE(recorder.places.size(), 2u);
  EXPECT_EQ(recorder.places[0], (ResumePoint{Kind::kScreen, "OTHER", 1}));
  EXPECT_EQ(recorder.places[1], (ResumePoint{Kind::kScreen, "USERSCRN", 1}));
}

TEST_F(ResumeTest, ScreenWithoutAUserScreenStaysForTheMainLoop) {
  driver::Settings settings;
  settings.sound_card_answer = '5';
  settings.resume = ResumePoint{Kind::kScreen, "OTHER", 1};
  // One key is enough here: with no user screen to go back to, OTHER doesn't wait for a key of its
  // own.
  host.PushKeys({'\x1B'});
  RecordFrames();
  Run(Archive(false), settings);
  EXPECT_EQ(frames_.substr(0, 1), "O");  // the Esc ran in the main loop
}

TEST_F(ResumeTest, TextComesBackInTheViewerAtItsLine) {
  driver::Settings settings;
  settings.sound_card_answer = '5';
  settings.resume = ResumePoint{Kind::kText, "MANUAL", 12};
  std::vector<std::string> tops;
  host.on_present = [&](const console::Screen& s) { tops.push_back(TrimBlanks(s.RowText(1))); };
  // Down moves the top line from 12 to 13, the first Esc leaves the viewer for the user screen,
  // and the second ends the run.
  host.PushKeys({console::Key::Extended(console::kDown), '\x1B', '\x1B'});
  Run(Archive(), settings);
  ASSERT_GE(tops.size(), 3u);
  EXPECT_EQ(tops[0].substr(tops[0].find("line")), "line 12");
  EXPECT_EQ(tops[1].substr(tops[1].find("line")), "line 13");
  EXPECT_EQ(recorder.places[0], (ResumePoint{Kind::kText, "MANUAL", 12}));
  EXPECT_EQ(recorder.places[1], (ResumePoint{Kind::kText, "MANUAL", 13}));
  EXPECT_EQ(recorder.places[2], (ResumePoint{Kind::kScreen, "USERSCRN", 1}));  // after Esc
}

TEST_F(ResumeTest, PlaceThatIsGoneIsTheUserScreen) {
  // The archive has no entry RENAMED, and no text called "other", only a screen OTHER.
  for (ResumePoint gone :
       {ResumePoint{Kind::kScreen, "RENAMED", 1}, ResumePoint{Kind::kText, "other", 1}}) {
    driver::Settings settings;
    settings.sound_card_answer = '5';
    settings.resume = gone;
    // Both passes share the fixture, so what the first one recorded has to go before the second.
    frames_.clear();
    recorder.places.clear();
    RecordFrames();
    host.PushKeys({'\x1B'});
    Run(Archive(), settings);
    EXPECT_EQ(frames_.substr(0, 1), "U") << gone.entry;
  }
}

TEST_F(ResumeTest, PlainRunTellsTheAnswerAndEveryPlace) {
  host.PushKeys({'3', ' ', 'o', ' ', 'v', console::Key::Extended(console::kPgDn), '\x1B', '\x1B'});
  Run(Archive(), {});
  EXPECT_EQ(recorder.answers, std::vector<char>{'3'});
  std::vector<ResumePoint> places;
  // Drops repeats in a row, so a place told twice doesn't matter and only the order of changes is
  // compared.
  for (const ResumePoint& p : recorder.places)
    if (places.empty() || !(places.back() == p)) places.push_back(p);
  const std::vector<ResumePoint> wanted = {
      {Kind::kScreen, "OTHER", 1},    {Kind::kScreen, "USERSCRN", 1}, {Kind::kScreen, "OTHER", 1},
      {Kind::kScreen, "USERSCRN", 1}, {Kind::kText, "MANUAL", 1},     {Kind::kText, "MANUAL", 19},
      {Kind::kScreen, "USERSCRN", 1}};
  EXPECT_EQ(places, wanted);
}

class DevRunTest : public testing_support::ScratchFolder {
 protected:
  MemoryHost host;
};

TEST_F(DevRunTest, ReadsTheFileAndKeepsWhereTheRunComes) {
  WriteFile("state", "sound-card 4\ntext 9 MANUAL\nnotice x.toml:2: bad\n");
  terminal::DevRun dev("state", host.host());
  EXPECT_EQ(dev.start(), (RunState{'4', ResumePoint{Kind::kText, "MANUAL", 9}, "x.toml:2: bad"}));
  // Nothing is written until something changes, then the whole state, without the notice.
  dev.Reached(ResumePoint{Kind::kText, "MANUAL", 9});
  EXPECT_EQ(ReadFile("state"), "sound-card 4\ntext 9 MANUAL\nnotice x.toml:2: bad\n");
  dev.Reached(ResumePoint{Kind::kScreen, "USERSCRN", 1});
  // The answer read at the start is written again with the new place; the notice is gone from the
  // file.
  EXPECT_EQ(ReadFile("state"), "sound-card 4\nscreen USERSCRN\n");
  terminal::DevRun fresh("missing", host.host());
  EXPECT_EQ(fresh.start(), RunState{});
  fresh.SoundCardAnswered('6');
  EXPECT_EQ(ReadFile("missing"), "sound-card 6\n");
}

TEST_F(DevRunTest, TheStateFileIsARegularFileReadSoFarAndNeverWaitedOn) {
  // Once /dev/zero was read without end and a FIFO without a writer blocked.
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  for (const char* path : {"/dev/zero", "pipe"}) {
    std::string error;
    // No value means the path was refused, with the reason in error; a missing file, further down,
    // is an empty state and no error.
    EXPECT_EQ(terminal::ReadRunStateFile(path, &error), std::nullopt) << path;
    EXPECT_EQ(error,
              std::string(path) +
                  " is not a regular file (a FIFO, a device or a socket), so it is no state");
  }
  // What lies beyond the bound is not read: the place there is not taken.
  std::string big =
      "sound-card 3\n" + std::string(terminal::kMostRunStateBytes, '#') + "\nscreen FAR\n";
  // The filler alone is as long as the bound, so the screen line lies past it, while the answer at
  // the front is still read.
  WriteFile("big", big);
  std::string error;
  EXPECT_EQ(terminal::ReadRunStateFile("big", &error), (RunState{'3', std::nullopt, ""}));
  EXPECT_EQ(terminal::ReadRunStateFile("missing", &error), RunState{});
  EXPECT_EQ(error, "");
}

TEST_F(DevRunTest, CtrlCEndsTheRunAndOtherKeysPass) {
  terminal::DevRun dev("state", host.host());
  host.PushKeys({'a', '\x03', console::Key::Extended(3)});
  EXPECT_EQ(dev.WaitKey(-1)->character(), 'a');
  // The throw uses up the Ctrl-C, so the next wait gets the key behind it.
  EXPECT_THROW(dev.WaitKeyOrFileChange("somewhere"), console::Terminated);
  EXPECT_EQ(dev.WaitKey(-1)->scan(), 3);  // an extended key of scan code 3 is no Ctrl-C
}

TEST_F(DevRunTest, TheRunKeepsTheHostsMusicPlayer) {
  terminal::DevRun dev("state", host.host());
  EXPECT_EQ(dev.host().music, host.host().music);
  // Without this, two null players would pass as the same one.
  EXPECT_NE(dev.host().music, nullptr);
}

TEST_F(DevRunTest, NoticeIsDrawnOverEachFrameButNeverIntoTheModel) {
  WriteFile("state",
            "notice archive.toml:7: unknown command \"Jump\"\nnotice caf\xC3\xA9 \xE2\x82\xAC\n");
  terminal::DevRun dev("state", host.host());
  // The console has to stand on dev's host: the notice is added on the way from there to the
  // memory host's display.
  console::Console con(dev.host());
  con.screen().Colour(14, 1);
  con.screen().Print("MODEL");
  std::vector<std::string> rows24, rows25, rows1;
  std::vector<int> attrs;
  host.on_present = [&](const console::Screen& s) {
    rows1.push_back(TrimBlanks(s.RowText(1)));
    rows24.push_back(TrimBlanks(s.RowText(24)));
    rows25.push_back(TrimBlanks(s.RowText(25)));
    attrs.push_back(s.At(25, 80).attr);
    EXPECT_EQ(s.CursorColumn(), 6);  // the cursor stays where the model has it
  };
  con.Present();
  ASSERT_EQ(rows24.size(), 1u);
  EXPECT_EQ(rows1[0], "MODEL");
  EXPECT_EQ(rows24[0], "archive.toml:7: unknown command \"Jump\"");
  EXPECT_EQ(rows25[0], "caf\x82 ?");  // code page 437, '?' for what it lacks
  // White on red, read in the last column, far past the text: the notice colours its row to the
  // full width.
  EXPECT_EQ(attrs[0], 0x4F);
  EXPECT_EQ(TrimBlanks(con.screen().RowText(24)), "");
  EXPECT_EQ(con.screen().Foreground(), 14);
}

TEST(NoticeTest, LongNoticeSaysHowManyLinesMore) {
  console::Screen screen;
  std::string notice;
  // The notice gets the bottom ten rows, 16 to 25. Fourteen lines don't fit, so nine are shown and
  // the last row counts the other 14 - 9 = 5.
  for (int i = 1; i <= 14; ++i) notice += "error " + std::to_string(i) + "\n";
  terminal::PaintNotice(screen, notice);
  EXPECT_EQ(TrimBlanks(screen.RowText(15)), "");
  EXPECT_EQ(TrimBlanks(screen.RowText(16)), "error 1");
  EXPECT_EQ(TrimBlanks(screen.RowText(24)), "error 9");
  EXPECT_EQ(TrimBlanks(screen.RowText(25)), "... and 5 more rows");
  // A long line goes on in the next row, broken at a blank where it has one.
  console::Screen wide;
  // The 70 a's and 20 b's would need 91 cells with their blank, so the b's go to the next row. The
  // 100 c's have no blank and are cut at 80, which leaves 20; the four rows end at row 25.
  terminal::PaintNotice(
      wide, std::string(70, 'a') + " " + std::string(20, 'b') + " " + std::string(100, 'c'));
  EXPECT_EQ(TrimBlanks(wide.RowText(22)), std::string(70, 'a'));
  EXPECT_EQ(TrimBlanks(wide.RowText(23)), std::string(20, 'b'));
  EXPECT_EQ(wide.RowText(24), std::string(80, 'c'));
  EXPECT_EQ(TrimBlanks(wide.RowText(25)), std::string(20, 'c'));
}

class StarterTest : public testing_support::ScratchFolder {};

TEST_F(StarterTest, BuildsWithoutAWordAndRefusesAFolderInUse) {
  tools::WriteStarter("mine");
  tools::BuildResult result = tools::BuildFromManifest("mine/archive.toml");
  EXPECT_TRUE(result.ok());
  EXPECT_TRUE(result.errors.empty() && result.warnings.empty());
  EXPECT_FALSE(result.archive.empty());
  // Every source the build read is a file of the starter.
  EXPECT_EQ(result.sources.size(), tools::StarterFiles().size() - 1);
  // Written once more, the folder is refused whole; a file of that name too.
  WriteFile("mine/menu.txt", "changed");
  // The file changed just above is the witness: a refusal that came after some writing would have
  // put the starter's text back.
  EXPECT_THROW(tools::WriteStarter("mine"), tools::ToolError);
  EXPECT_EQ(ReadFile("mine/menu.txt"), "changed");
  WriteFile("plain", "x");
  EXPECT_THROW(tools::WriteStarter("plain"), tools::ToolError);
  EXPECT_EQ(ReadFile("plain"), "x");
  // A folder that exists but holds nothing is not in use, so it is filled.
  std::filesystem::create_directory("empty");
  tools::WriteStarter("empty");
  EXPECT_TRUE(Exists("empty/archive.toml"));
}

}  // namespace
