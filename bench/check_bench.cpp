// Times wadpack check on the largest archive the directory holds: 2000
// entries (screens whose menus show keys in brackets, texts and files) and
// 99 key definitions naming them, much as a big real archive would. Prints
// the median of the runs, in milliseconds, of reading the archive and of
// checking it; the check should stay well under 100 ms.
//
// Usage: check_bench [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/event_commands.h"
#include "archive/writer.h"
#include "tools/make/archive_reader.h"
#include "tools/make/check.h"

namespace {

// A screen of 25 rows by 80 cells, each a character and an attribute byte, 4000 bytes in all. The
// bracketed letter moves on with row and screen: row 3 of screen 25 shows (3 + 25) % 26 = 2, a C.
std::string MenuCells(int n) {
  std::string cells;
  for (int row = 0; row < 25; ++row) {
    std::string text = "[" + std::string(1, static_cast<char>('A' + (row + n) % 26)) + "] screen " +
                       std::to_string(n) + " <Enter> row " + std::to_string(row);
    text.resize(80, ' ');
    for (char c : text) cells += {c, '\x07'};
  }
  return cells;
}

std::string BigArchive() {
  archive::WadWriter w;
  w.AddKeyTable();
  w.AddEntry("USERSCRN", archive::ScreenImage(MenuCells(0)));
  // The key table and USERSCRN are entries 1 and 2, so E2 is entry 3 and E1999 is entry 2000,
  // which fills the directory exactly.
  for (int i = 2; i < archive::kMaxEntries; ++i) {
    const std::string name = "E" + std::to_string(i);
    if (i % 10 == 0)
      w.AddEntry(name, archive::TextEntry(std::vector<std::string>(200, "a line of the text")));
    else if (i % 10 == 1)
      w.AddEntry(name, std::string(1000, 'x'));
    else
      w.AddEntry(name, archive::ScreenImage(MenuCells(i)));
  }
  const int commands[] = {archive::kShowScreen, archive::kViewText, archive::kExtractFile,
                          archive::kGotoXY, archive::kRunProgram};
  for (int k = 0; k < archive::kMaxKeys; ++k) {
    const int command = commands[k % 5];
    // Gives numbers from 2 to 1991, so the name is that of an entry made above; k = 54 gives 2 +
    // 1998 % 1990 = 10. As 37 and 1990 share no factor, the 99 keys name 99 different entries.
    const std::string entry = "E" + std::to_string(2 + (k * 37) % 1990);
    // Key codes repeat from the 27th definition on. The cursor command gets a number where the
    // others get an entry name.
    w.AddKey('A' + k % 26, command, command == archive::kGotoXY ? "10" : entry,
             command == archive::kExtractFile ? "OUT" + std::to_string(k) + ".TXT" : "5");
  }
  return w.Build();
}

class Citations : public tools::Citations {
 public:
  std::string Definition(int definition) const override { return std::to_string(definition); }
};

// Sorts its own copy, so the caller's times keep their order. Of 21 times it takes the eleventh;
// of an even number, the upper of the middle two.
double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 21;
  const std::string bytes = BigArchive();
  tools::CheckOptions options;
  options.path = "/usr/local/bin:/usr/bin:/bin";
  std::vector<double> reading, checking;
  std::size_t findings = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const tools::ArchiveContents contents = tools::ReadArchive(bytes, "big.wad");
    const auto read = std::chrono::steady_clock::now();
    // Findings are built and released before the last clock reading, so both count as checking
    // time; the contents are released after it and count in neither figure.
    findings = tools::CheckArchive(bytes, contents, options, Citations()).size();
    const auto done = std::chrono::steady_clock::now();
    reading.push_back(std::chrono::duration<double, std::milli>(read - start).count());
    checking.push_back(std::chrono::duration<double, std::milli>(done - read).count());
  }
  std::printf("%zu bytes, %d entries, %d keys, %zu findings\n", bytes.size(), archive::kMaxEntries,
              archive::kMaxKeys, findings);
  std::printf("read  %.2f ms (median of %d)\n", Median(reading), runs);
  std::printf("check %.2f ms (median of %d)\n", Median(checking), runs);
  return 0;
}
