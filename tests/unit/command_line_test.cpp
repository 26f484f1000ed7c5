// wadpack's one command-line parser, and the help it writes from a row.
#include "tools/command_line.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tools {
namespace {

// Holds one sample row against the parser and the help writer. ParseCommandLine either returns a
// line, whose arguments and options are then compared, or throws UsageError, whose text is
// compared word for word. The synopsis, help and usage tests read the same row, so a change to it
// changes expected strings in several tests. No test here calls the row's run function; it just
// fills the field.
int NoBody(const CommandLine&) { return 0; }

const CommandHelp kHelp = {.about = "Does it.\n", .closing = "At the end.\n"};

const CommandRow kRow = {
    .name = "make",
    .summary = "make a thing",
    .arguments = {{.name = "IN"}, {.name = "OUT", .optional = true}},
    .options = {{.name = "--quiet", .alias = "-q", .help = "says nothing."},
                {.name = "--title", .value = "TITLE", .help = "the title."}},
    .help = &kHelp,
    .run = NoBody,
};

struct Case {
  std::vector<std::string> args;
  std::string problem;  // empty when the call is sound
  std::vector<std::string> arguments = {};
  bool quiet = false;
  // Every value given, in order: {} is an option left out, {""} one given with an empty value.
  std::vector<std::string> titles = {};
};

TEST(CommandLine, TakesWhatTheRowDeclaresAndRefusesTheRest) {
  // The first equals sign alone divides name from value, so "--title=T=U" gives "T=U"; a refused
  // "--bogus=1" is told without its "=1".
  const Case cases[] = {
      {{"a"}, "", {"a"}},
      {{"a", "b"}, "", {"a", "b"}},
      {{"-q", "a"}, "", {"a"}, true},
      {{"a", "--quiet", "b"}, "", {"a", "b"}, true},
      {{"--title", "T", "a"}, "", {"a"}, false, {"T"}},
      {{"a", "--title=T=U"}, "", {"a"}, false, {"T=U"}},
      // A value is taken whatever it looks like; the last of several counts.
      {{"a", "--title", "-q", "--title", ""}, "", {"a"}, false, {"-q", ""}},
      // After "--" a name may begin with a dash; a lone dash is a name.
      {{"--", "-q", "--title"}, "", {"-q", "--title"}},
      {{"-", "b"}, "", {"-", "b"}},
      {{"a", "--bogus"}, "unknown option --bogus"},
      {{"--bogus=1", "a"}, "unknown option --bogus"},
      {{"-x", "a"}, "unknown option -x"},
      {{"--Quiet", "a"}, "unknown option --Quiet"},
      {{"a", "--title"}, "--title needs a value (TITLE)"},
      {{"a", "--quiet=yes"}, "--quiet takes no value"},
      // An unknown option is told before a wrong count.
      {{"--bogus"}, "unknown option --bogus"},
      {{}, "make takes 1 or 2 arguments (IN OUT), not 0"},
      {{"a", "b", "c"}, "make takes 1 or 2 arguments (IN OUT), not 3"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    if (!c.problem.empty()) {
      try {
        ParseCommandLine(kRow, c.args);
        // Reached only if nothing was thrown; without it a line wrongly accepted would pass
        // unseen.
        ADD_FAILURE() << "accepted";
      } catch (const UsageError& e) {
        EXPECT_EQ(e.what(), c.problem);
      }
      continue;
    }
    CommandLine line = ParseCommandLine(kRow, c.args);
    EXPECT_EQ(line.arguments(), c.arguments);
    EXPECT_EQ(line.Has("--quiet"), c.quiet);
    EXPECT_EQ(line.Values("--title"), c.titles);
    EXPECT_EQ(line.Value("--title").has_value(), !c.titles.empty());
    EXPECT_FALSE(line.wants_help());
  }
}

TEST(CommandLine, HelpIsNeverRefusedAndUndeclaredNamesAreTheProgramsMistake) {
  // Two of the lists carry a mistake that would otherwise throw UsageError: an unknown option, and
  // three arguments where two are the most.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--bogus", "-h"}, {"a", "b", "c", "--help"}})
    EXPECT_TRUE(ParseCommandLine(kRow, args).wants_help());
  // After "--", "--help" is a file's name.
  EXPECT_FALSE(ParseCommandLine(kRow, {"--", "--help"}).wants_help());
  CommandLine line = ParseCommandLine(kRow, {"a"});
  EXPECT_THROW(line.Has("--qiuet"), std::logic_error);
  // The parser takes "-q" as an alias on the command line, but a program can't ask for a value by
  // it.
  EXPECT_THROW(line.Value("-q"), std::logic_error);
}

TEST(CommandLine, HelpAndUsageComeFromTheRow) {
  EXPECT_EQ(CommandSynopsis(kRow), "IN [OUT]");
  // The help texts start in one column: "--title TITLE" has 13 characters and two blanks after it,
  // so "--quiet, -q" with its 11 gets four.
  EXPECT_EQ(CommandHelpText(kRow),
            "Usage: wadpack make [--quiet] [--title TITLE] IN [OUT]\n"
            "\n"
            "Does it.\n"
            "\n"
            "--quiet, -q    says nothing.\n"
            "--title TITLE  the title.\n"
            "\n"
            "At the end.\n");
  const std::string usage = UsageMessage(kRow, "unknown option --bogus");
  EXPECT_EQ(usage.substr(0, usage.find('\n')), "wadpack: unknown option --bogus");
  EXPECT_NE(usage.find("\"wadpack make --help\""), std::string::npos);
  const CommandRow rows[] = {kRow};
  EXPECT_NE(CommandOverview(rows).find("\n  make IN [OUT]  make a thing\n"), std::string::npos);
}

TEST(CommandLine, LongHelpWrapsWithinTheScreen) {
  CommandRow row = kRow;
  row.options = {
      {.name = "--an-option-with-a-long-name",
       .value = "VALUE",
       .help = "a help line long enough that it has to be wrapped onto a second line and a "
               "third one too, always within the eighty columns of a terminal."},
  };
  // With " [--more]" six times over, the usage line would run to 119 characters, so it has to wrap
  // as well as the option's help.
  for (int i = 0; i < 6; ++i) row.options.push_back({.name = "--more", .help = "x"});
  const std::string text = CommandHelpText(row);
  std::size_t start = 0;
  // The walk needs a newline at the end of the text; kHelp's closing line supplies it.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
    start = end + 1;
  }
  // Name and value take 34 characters, too many to stand before the help column, so the help
  // starts on a line of its own, 15 blanks in.
  EXPECT_NE(text.find("\n--an-option-with-a-long-name VALUE\n               a help line"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace tools
