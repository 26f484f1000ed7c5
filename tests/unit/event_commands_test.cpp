// The documents' command tables against the rows of archive/event_commands.h:
// the authors' guide and wadpack-manifest(5) list every command in number
// order, with its number, the guide names each argument the command reads by
// its row's label and leaves the others blank, and both give the range of
// every number the shell refuses outside its range.
#include "archive/event_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace archive {
namespace {

std::vector<std::string> Lines(const std::string& relative) {
  std::ifstream in(std::filesystem::path(WADSHELL_SOURCE_DIR) / relative);
  EXPECT_TRUE(in) << relative;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The cells of a table row "| a | b |", blanks and backticks removed.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (char c : line.substr(1)) {
    if (c == '|') {
      const std::size_t first = cell.find_first_not_of(' ');
      cells.push_back(first == std::string::npos
                          ? ""
                          : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
      cell.clear();
    } else if (c != '`') {
      cell += c;
    }
  }
  return cells;
}

TEST(EventCommandTables, AuthoringGuideListsEveryRow) {
  const std::vector<std::string> lines = Lines("docs/authoring.md");
  std::size_t at = 0;
  while (at < lines.size() && lines[at] != "| command | code | arg1 | arg2 | what it does |") ++at;
  ASSERT_LT(at, lines.size()) << "no command table";
  at += 2;  // the header and its rule
  for (const EventCommandRow& row : kEventCommands) {
    ASSERT_LT(at, lines.size()) << row.name << " missing";
    const std::string& line = lines[at++];
    const std::vector<std::string> cells = Cells(line);
    ASSERT_EQ(cells.size(), 5u) << line;
    EXPECT_EQ(cells[0], row.name);
    EXPECT_EQ(cells[1], std::to_string(row.number)) << row.name;
    for (std::size_t a = 0; a < row.arguments.size(); ++a) {
      const ArgumentRule& rule = row.arguments[a];
      const std::string& cell = cells[2 + a];
      if (!rule.used()) {
        EXPECT_EQ(cell, "") << row.name << " arg" << a + 1 << " is not read";
        continue;
      }
      EXPECT_EQ(cell.substr(0, rule.label.size()), rule.label) << row.name << " arg" << a + 1;
      if (rule.ranged() && rule.errorlevel != 0) {
        const std::string range =
            std::to_string(rule.minimum) + ".." + std::to_string(rule.maximum);
        EXPECT_NE(cells[4].find(std::string(rule.label) + " " + range), std::string::npos)
            << row.name << " should give its " << rule.label << " as " << range;
        EXPECT_NE(cells[4].find("Errorlevel " + std::to_string(rule.errorlevel)), std::string::npos)
            << row.name;
      }
    }
  }
  ASSERT_LT(at, lines.size());
  EXPECT_EQ(lines[at].rfind("|", 0), std::string::npos) << "a row the table does not have";
}

TEST(EventCommandTables, ManifestPageListsEveryRow) {
  const std::vector<std::string> lines = Lines("docs/man/wadpack-manifest.5.in");
  const std::regex heading(R"re(\.BR (\w+) " \((-?\d+)\)")re");
  // Each command's paragraph: its heading line up to the next .TP or .PP.
  struct Found {
    std::string name, number, paragraph;
  };
  std::vector<Found> found;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, heading)) continue;
    std::string paragraph;
    for (std::size_t j = i + 1; j < lines.size() && lines[j] != ".TP" && lines[j] != ".PP"; ++j)
      paragraph += lines[j] + "\n";
    found.push_back({m[1].str(), m[2].str(), paragraph});
  }
  ASSERT_EQ(found.size(), kEventCommands.size());
  for (std::size_t i = 0; i < kEventCommands.size(); ++i) {
    const EventCommandRow& row = kEventCommands[i];
    const auto& [name, number, paragraph] = found[i];
    EXPECT_EQ(name, row.name);
    EXPECT_EQ(number, std::to_string(row.number)) << row.name;
    for (const ArgumentRule& rule : row.arguments)
      if (rule.ranged() && rule.errorlevel != 0) {
        const std::string range =
            "(" + std::to_string(rule.minimum) + " to " + std::to_string(rule.maximum) + ")";
        EXPECT_NE(paragraph.find(range), std::string::npos)
            << row.name << " should give its " << rule.label << " as " << range;
      }
  }
}

}  // namespace
}  // namespace archive
