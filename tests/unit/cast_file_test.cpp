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
