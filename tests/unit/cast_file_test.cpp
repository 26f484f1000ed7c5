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

#include "console/cp437.h"
#include "tests/support/vt_model.h"
#include "vt/renderer.h"

namespace terminal {
namespace {

using console::Screen;

// The JSON string at `at` (just after its opening quote) with the escapes
// the recording uses undone.
std::string Unquoted(const std::string& line, std::size_t at) {
  std::string data;
  for (std::size_t i = at; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\') {
      data += line[i];
    } else if (line[i + 1] == 'u') {
      data += static_cast<char>(std::stoi(line.substr(i + 2, 4), nullptr, 16));
      i += 5;
    } else {
      data += line[++i];
    }
  }
  return data;
}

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
    times.push_back(std::stod(line.substr(1)));
    std::size_t open = line.find(", \"o\", \"");
    ASSERT_NE(open, std::string::npos) << line;
    all += Unquoted(line, open + 8);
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

}  // namespace
}  // namespace terminal
