// The command line of a wadpack command. Each command is one row of
// kCommands (tools/main.cpp): its name, the positional arguments it takes
// (names, and which may be left out), the options it knows (a name, perhaps a
// one-letter alias, a value's placeholder or none for a flag, one help line)
// and what runs it. One parser serves every row: it refuses an option the row
// does not declare, a value missing or given to a flag, and a count of
// arguments the row does not allow, each as a UsageError (exit status 2 with
// the command's usage). The usage line, the option list of "--help" and the
// overview are written from the rows too, so what a command accepts and what
// it says it accepts never disagree.
//
// Options may stand anywhere among the arguments; "--name=value" and
// "--name value" are the same; "--" ends the options, so a file named
// "-x" can still be given. "--help" and "-h" (before "--") ask for the help.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// A mistake in how a command was called: the dispatch shows the command's
// usage and exits with 2. Bodies throw it too, for a value they cannot use.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OptionRow {
  const char* name;             // "--quiet"
  const char* alias = nullptr;  // "-q", or none
  const char* value = nullptr;  // the value's placeholder ("FILE"), or none for a flag
  const char* help = "";        // one line for "--help" (wrapped there)
};

struct ArgumentRow {
  const char* name;       // "ARCHIVE"
  bool optional = false;  // optional ones follow the required ones
};

// The prose of a command's "--help", kept in the command's own file: what
// comes between the usage line and the options, and what follows them.
struct CommandHelp {
  const char* about;
  const char* closing = nullptr;
};

class CommandLine;

struct CommandRow {
  const char* name;
  const char* summary;  // one line for the overview
  std::vector<ArgumentRow> arguments = {};
  std::vector<OptionRow> options = {};
  const CommandHelp* help;
  int (*run)(const CommandLine& line);
};

// What the parser made of one call: the positional arguments in order and
// the options given. Asking for an option the row does not declare is a
// mistake in the program, not in the call, and throws std::logic_error.
class CommandLine {
 public:
  CommandLine(const CommandRow& row, std::vector<std::string> arguments,
              std::vector<std::pair<const OptionRow*, std::string>> given, bool help)
      : row_(&row), arguments_(std::move(arguments)), given_(std::move(given)), help_(help) {}

  const CommandRow& row() const { return *row_; }
  const std::vector<std::string>& arguments() const { return arguments_; }
  const std::string& argument(std::size_t i) const { return arguments_.at(i); }
  bool wants_help() const { return help_; }

  // Whether the option (by its long name) was given, with or without a value.
  bool Has(std::string_view name) const;
  // The option's value, the last one when it was given more than once.
  std::optional<std::string> Value(std::string_view name) const;
  // Every value of an option given more than once, in order.
  std::vector<std::string> Values(std::string_view name) const;

 private:
  const OptionRow& Declared(std::string_view name) const;

  const CommandRow* row_;
  std::vector<std::string> arguments_;
  std::vector<std::pair<const OptionRow*, std::string>> given_;
  bool help_;
};

// Parses ARGS (what follows the command's name) by ROW; throws UsageError.
// A call asking for help is never refused: its other arguments go unchecked.
CommandLine ParseCommandLine(const CommandRow& row, const std::vector<std::string>& args);

// "Usage: wadpack NAME [--opt] ... ARGS", wrapped to the screen's width.
std::string CommandUsage(const CommandRow& row);
// The arguments as the overview and the usage line show them: "ARCHIVE DIR",
// "[MANIFEST [OUTPUT]]".
std::string CommandSynopsis(const CommandRow& row);
// The option list: each option and its help line, in one column.
std::string CommandOptions(const CommandRow& row);
// The whole of "wadpack NAME --help".
std::string CommandHelpText(const CommandRow& row);
// "wadpack --help": every command, its synopsis and summary.
std::string CommandOverview(std::span<const CommandRow> rows);
// What a usage mistake prints: the problem, the usage line and the options.
std::string UsageMessage(const CommandRow& row, const std::string& problem);

}  // namespace tools
