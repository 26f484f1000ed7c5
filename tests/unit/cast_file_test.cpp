// The live recording: what terminal/cast_file.h writes replays, on the VT
// model, to the screen it recorded, beside a terminal's renderer of the same
// screen, scroll hints and all.
#include "terminal/cast_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/cp437.h"
#include "terminal/tape_file.h"
#include "tests/support/asciicast_lines.h"
#include "tests/support/vt_model.h"
#include "vt/renderer.h"

namespace terminal {
namespace {

using console::Screen;

TEST(CastFile, ReplaysToTheScreenBesideTheTerminalsRenderer) {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("wadshell-cast-" + std::to_string(getpid()));
  std::string error;
  std::unique_ptr<CastFile> cast = CastFile::Create(path.string(), 100.0, &error);
  ASSERT_TRUE(cast) << error;
  // The terminal's renderer presents first and reads the same hints.
  vt::Renderer terminal(vt::ColourDepth::k256);
  Screen screen;
  std::string ignored;
  double now = 100.0;
  for (int n = 0; n < 60; ++n) {
    screen.Colour(n % 15 + 1, n % 8);
    screen.Print("line " + std::to_string(n) + " of the recording", true);
    if (n % 7 == 0) {
      terminal.Render(screen, &ignored);
      cast->Frame(screen, n == 14, now += 0.25);
    }
  }
  terminal.Render(screen, &ignored);
  cast->Frame(screen, false, now += 0.25);
  cast.reset();

  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line,
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"env\": {\"TERM\": "
            "\"xterm-256color\"}}");
  testing_support::Vt vt;
  std::vector<double> times;
  std::string all;
  while (std::getline(in, line)) {
    std::optional<testing_support::AsciicastEvent> event =
        testing_support::ReadAsciicastOutput(line);
    ASSERT_TRUE(event) << line;
    times.push_back(event->seconds);
    all += event->bytes;
  }
  std::filesystem::remove(path);
  vt.Play(all);
  EXPECT_EQ(vt.errors, "");
  ASSERT_EQ(times.size(), 10u);
  EXPECT_DOUBLE_EQ(times.front(), 0.25);
  EXPECT_DOUBLE_EQ(times.back(), 2.5);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\a'), 1);
  // The hints were replayed: the recording scrolls rather than redraws.
  EXPECT_NE(all.find("\x1b[;24r"), std::string::npos);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const console::Cell& want = screen.At(r, c);
      ASSERT_EQ(vt.cells[r - 1][c - 1].cp, console::Cp437ToUnicode(want.ch)) << r << "," << c;
      ASSERT_EQ(vt.cells[r - 1][c - 1].bg, vt::Xterm256Colour(want.attr >> 4 & 7)) << r << "," << c;
    }
}

TEST(CastFile, AFileThatCannotBeMadeIsSaid) {
  std::string error;
  EXPECT_FALSE(CastFile::Create("/nonexistent-folder/run.cast", 0, &error));
  EXPECT_EQ(error,
            "cannot write the recording /nonexistent-folder/run.cast: No such file or "
            "directory");
}

// An earlier recording is recorded over; any other file, the archive say, is
// left as it was.
TEST(CastFile, RecordsOverOnlyARecording) {
  const std::string folder = testing::TempDir() + "/cast-over";
  std::filesystem::create_directories(folder);
  const std::string earlier = folder + "/earlier.cast", archive = folder + "/ZOK_P1.WAD";
  {
    std::unique_ptr<CastFile> first = CastFile::Create(earlier, 0, nullptr);
    ASSERT_TRUE(first);
  }
  std::string error;
  EXPECT_TRUE(CastFile::Create(earlier, 0, &error)) << error;
  {
    std::ofstream out(archive, std::ios::binary);
    out << "UKOR the archive's bytes";
  }
  EXPECT_FALSE(CastFile::Create(archive, 0, &error));
  EXPECT_EQ(error,
            "will not record into " + archive + ": it holds something other than a recording");
  std::ifstream in(archive, std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "UKOR the archive's bytes");

  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace terminal

namespace terminal {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An earlier recording is kept unless the run is told to record over it;
// a file that holds nothing is no recording to keep.
TEST(Recordings, AnEarlierOneIsRefusedWithoutOverwrite) {
  const std::string folder = testing::TempDir() + "/recordings-kept";
  std::filesystem::create_directories(folder);
  const std::string cast = folder + "/run.cast", tape = folder + "/run.tape";
  std::string error;
  ASSERT_TRUE(CastFile::Create(cast, 0, &error, {}));
  ASSERT_TRUE(TapeFile::Create(tape, 0, {}, &error));
  const std::string cast_before = Read(cast), tape_before = Read(tape);
  EXPECT_FALSE(CastFile::Create(cast, 0, &error, {}));
  EXPECT_EQ(error, cast + " holds an earlier recording; --overwrite records over it");
  EXPECT_FALSE(TapeFile::Create(tape, 0, {}, &error));
  EXPECT_EQ(error, tape + " holds an earlier recording; --overwrite records over it");
  EXPECT_EQ(Read(cast), cast_before);
  EXPECT_EQ(Read(tape), tape_before);
  EXPECT_TRUE(CastFile::Create(cast, 0, &error, {.overwrite = true})) << error;
  EXPECT_TRUE(TapeFile::Create(tape, 0, {.overwrite = true}, &error)) << error;
  // Neither records over a file of another kind, overwrite or not.
  EXPECT_FALSE(TapeFile::Create(cast, 0, {.overwrite = true}, &error));
  std::filesystem::remove_all(folder);
}

// With an idle limit every pause of the recording is cut to it, and the
// header says so for players.
TEST(Recordings, TheIdleLimitCutsTheCastsPauses) {
  const std::string folder = testing::TempDir() + "/idle-cast";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/run.cast";
  std::string error;
  {
    std::unique_ptr<CastFile> cast =
        CastFile::Create(path, 10.0, &error, {.overwrite = true, .idle_limit = 1.5});
    ASSERT_TRUE(cast) << error;
    console::Screen screen;
    for (double at : {10.5, 11.0, 100.0, 100.25}) {
      screen.Print("at " + std::to_string(at), true);
      cast->Frame(screen, false, at);
    }
  }
  std::istringstream lines(Read(path));
  std::string header;
  std::getline(lines, header);
  EXPECT_NE(header.find("\"idle_time_limit\": 1.5"), std::string::npos) << header;
  std::vector<double> times;
  for (std::string line; std::getline(lines, line);)
    times.push_back(testing_support::ReadAsciicastOutput(line)->seconds);
  ASSERT_EQ(times.size(), 4u);
  EXPECT_NEAR(times[0], 0.5, 1e-6);
  EXPECT_NEAR(times[1], 1.0, 1e-6);
  EXPECT_NEAR(times[2], 2.5, 1e-6);  // 89 seconds alone, cut to 1.5
  EXPECT_NEAR(times[3], 2.75, 1e-6);
  std::filesystem::remove_all(folder);
}

// The keys read become the tape's lines, with the waits between them to the
// 10 ms, each cut to the idle limit; the tape reads back as those keys.
TEST(Recordings, ATapeHoldsTheKeysAndTheWaitsBetweenThem) {
  const std::string folder = testing::TempDir() + "/recorded-tape";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/run.tape";
  std::string error;
  {
    std::unique_ptr<TapeFile> tape =
        TapeFile::Create(path, 100.0, {.overwrite = true, .idle_limit = 2}, &error);
    ASSERT_TRUE(tape) << error;
    tape->Key(console::Key('5'), 100.0);
    tape->Key(console::Key('\r'), 101.234);
    tape->Key(console::Key::Extended(console::kDown), 101.2391);
    tape->Key(console::Key('#'), 101.3);
    tape->Key(console::Key(' '), 101.3);
    tape->Key(console::Key('\x82'), 101.3);
    tape->Key(*console::AltKey('v'), 200.0);  // an hour's lunch is two seconds
  }
  std::string text = Read(path);
  EXPECT_EQ(text.substr(text.find('\n') + 1),
            "5\nwait 1230ms\nEnter\nwait 10ms\nDown\nwait 60ms\ntype #\nSpace\ntype é\n"
            "wait 2000ms\nAlt-V\n");
  EXPECT_EQ(text.rfind(TapeFile::kMark, 0), 0u);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace terminal
