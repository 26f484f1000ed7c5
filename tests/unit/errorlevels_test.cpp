// The Errorlevel tables of wadshell(1) and docs/authoring.md list exactly
// the numbers the shell's code raises, each with the meaning the code gives it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "model/runtime_error.h"

namespace {

const std::filesystem::path kSource = WADSHELL_SOURCE_DIR;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether the call whose "(" is at `open` has one argument (Require's
// second, the number, then defaults to 5).
bool SingleArgument(const std::string& text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return true;
    if (text[i] == ',' && depth == 1) return false;
  }
  return false;
}

// Every number the shell's code can raise: each error number it names, each
// number given to RuntimeError as it stands, and 5 for a Require without one.
std::set<int> RaisedInCode() {
  const std::string header = ReadText(kSource / "model/runtime_error.h");
  std::map<std::string, int> names;
  const std::string list = header.substr(header.find("enum ErrorNumber"));
  const std::regex row(R"((k\w+) = (\d+),)");
  for (std::sregex_iterator m(list.begin(), list.begin() + list.find("};"), row), end; m != end;
       ++m)
    names[(*m)[1]] = std::stoi((*m)[2]);
  EXPECT_GT(names.size(), 10u);

  std::set<int> raised;
  const std::regex word(R"(\b(k\w+)\b)");
  const std::regex literal(R"(RuntimeError\(\s*(\d+)\s*\))");
  for (const char* folder : {"archive", "console", "driver", "viewer", "terminal", "vt", "web"}) {
    if (!std::filesystem::exists(kSource / folder)) continue;
    for (const auto& file : std::filesystem::recursive_directory_iterator(kSource / folder)) {
      const std::string extension = file.path().extension().string();
      if ((extension != ".cpp" && extension != ".h") || file.path().filename() == "runtime_error.h")
        continue;
      const std::string text = ReadText(file.path());
      for (std::sregex_iterator m(text.begin(), text.end(), word), end; m != end; ++m)
        if (auto found = names.find((*m)[1]); found != names.end()) raised.insert(found->second);
      for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m)
        raised.insert(std::stoi((*m)[1]));
      for (std::size_t at = text.find("Require("); at != std::string::npos;
           at = text.find("Require(", at + 1))
        if (SingleArgument(text, at + 7)) raised.insert(console::kIllegalFunctionCall);
    }
  }
  return raised;
}

TEST(Errorlevels, BothTablesListEveryNumberTheCodeRaises) {
  const std::set<int> raised = RaisedInCode();
  EXPECT_TRUE(raised.count(console::kIllegalFunctionCall));
  EXPECT_TRUE(raised.count(console::kBadFileName));

  // docs/authoring.md: "| N | meaning | usual cause |" under its header row.
  const std::string guide = ReadText(kSource / "docs/authoring.md");
  const std::string table = guide.substr(guide.find("| Errorlevel | meaning |"));
  std::map<int, std::string> in_guide;
  const std::regex guide_row(R"(\n\| (\d+) \| ([^|]+) \| [^\n]+ \|)");
  for (std::sregex_iterator m(table.begin(), table.begin() + table.find("\n\n"), guide_row), end;
       m != end; ++m)
    in_guide[std::stoi((*m)[1])] = (*m)[2];

  // wadshell(1): ".TP", ".B N", then "Meaning: usual cause." under DIAGNOSTICS.
  const std::string page = ReadText(kSource / "docs/man/wadshell.1.in");
  const std::size_t from = page.find(".SH DIAGNOSTICS");
  ASSERT_NE(from, std::string::npos);
  const std::string section = page.substr(from, page.find("\n.SH ", from + 1) - from);
  std::map<int, std::string> in_page;
  const std::regex page_row(R"(\.TP\n\.B (\d+)\n([^:\n]+):)");
  for (std::sregex_iterator m(section.begin(), section.end(), page_row), end; m != end; ++m)
    in_page[std::stoi((*m)[1])] = (*m)[2];

  for (const auto* documented : {&in_guide, &in_page}) {
    std::set<int> numbers;
    for (const auto& [number, meaning] : *documented) {
      numbers.insert(number);
      std::string expected = console::ErrorMeaningOf(number);
      std::string given = meaning;
      given[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(given[0])));
      EXPECT_EQ(given, expected) << "Errorlevel " << number;
    }
    EXPECT_EQ(numbers, raised);
  }
}

}  // namespace
