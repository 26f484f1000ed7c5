/*
 * Turns the words after a command's name into a CommandLine, and writes the usage, help and error
 * texts from the same CommandRow. ParseCommandLine looks each option up with Find and stores the
 * address of its OptionRow beside the value; the lookups of CommandLine then compare those
 * addresses. CommandHelpText and UsageMessage are put together from CommandUsage and
 * CommandOptions, which both lay out their lines with Wrap. A row has to stay in place as long as
 * a CommandLine made from it, because the pointers lead into the row.
 */
#include "tools/command_line.h"

#include <algorithm>
#include <cstring>

#include "model/utf8.h"

namespace tools {

namespace {

// Help is read on an 80-column terminal.
constexpr std::size_t kWidth = 79;
// The option column is at least this wide, and an option longer than the
// widest it may be has its help on the next line.
constexpr std::size_t kOptionColumn = 15;
// Two blanks count towards this width, so a label of 22 characters is the longest that can have
// its help beside it.
constexpr std::size_t kWidestOptionColumn = 24;

// Lays out WORDS in lines of at most kWidth: the first after LEAD, the rest
// after INDENT blanks. A word longer than a line stands alone on it.
std::string Wrap(const std::string& lead, std::size_t indent,
                 const std::vector<std::string>& words) {
  std::string text = lead;
  std::size_t column = lead.size();
  bool line_empty = lead.empty();
  for (const std::string& word : words) {
    // The 1 is the blank before the word: at column 70 a word of 8 still fits (79) and one of 9
    // moves down. On a fresh line the test is skipped, or a word that is too long would break
    // lines without end in sight of text.
    if (!line_empty && column + 1 + word.size() > kWidth) {
      text += "\n" + std::string(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
    line_empty = false;
  }
  return text + "\n";
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\n') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has no promised content, so it is cleared before the next word; runs
      // of blanks then add no empty words.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Gives "--quiet, -q" for a flag, and "--name FILE, -n" for an option with a value.
std::string OptionLabel(const OptionRow& option) {
  std::string label = option.name;
  if (option.value) label += std::string(" ") + option.value;
  if (option.alias) label += std::string(", ") + option.alias;
  return label;
}

std::size_t Required(const CommandRow& row) {
  return static_cast<std::size_t>(std::count_if(row.arguments.begin(), row.arguments.end(),
                                                [](const ArgumentRow& a) { return !a.optional; }));
}

std::string Arguments(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " argument" : " arguments");
}

std::string CountProblem(const CommandRow& row, std::size_t given) {
  const std::size_t least = Required(row), most = row.arguments.size();
  std::string names;
  for (const ArgumentRow& a : row.arguments)
    names += (names.empty() ? "" : " ") + std::string(a.name);
  // The order of the cases matters: a row without arguments also has least == most, and must be
  // caught first. One required of two gives "1 or 2 arguments", one of three "1 to 3 arguments".
  std::string takes = most == 0       ? "no arguments"
                      : least == most ? Arguments(most) + " (" + names + ")"
                      : least == 0    ? "at most " + Arguments(most) + " (" + names + ")"
                      : least + 1 == most
                          ? std::to_string(least) + " or " + Arguments(most) + " (" + names + ")"
                          : std::to_string(least) + " to " + Arguments(most) + " (" + names + ")";
  return std::string(row.name) + " takes " + takes + ", not " + std::to_string(given);
}

const OptionRow* Find(const CommandRow& row, std::string_view name) {
  for (const OptionRow& option : row.options)
    if (name == option.name || (option.alias && name == option.alias)) return &option;
  return nullptr;
}

}  // namespace

// Only the long name is accepted here, so a command that asks for "-q" gets the logic_error even
// if the user may type it.
const OptionRow& CommandLine::Declared(std::string_view name) const {
  for (const OptionRow& option : row_->options)
    if (name == option.name) return option;
  throw std::logic_error("wadpack " + std::string(row_->name) + " declares no option " +
                         std::string(name));
}

bool CommandLine::Has(std::string_view name) const {
  const OptionRow& option = Declared(name);
  return std::any_of(given_.begin(), given_.end(),
                     [&](const auto& given) { return given.first == &option; });
}

// Empty optional means not given; "--name=" gives a value that is an empty string.
std::optional<std::string> CommandLine::Value(std::string_view name) const {
  std::vector<std::string> values = Values(name);
  if (values.empty()) return std::nullopt;
  return values.back();
}

std::vector<std::string> CommandLine::Values(std::string_view name) const {
  const OptionRow& option = Declared(name);
  std::vector<std::string> values;
  for (const auto& [given, value] : given_)
    if (given == &option) values.push_back(value);
  return values;
}

CommandLine ParseCommandLine(const CommandRow& row, const std::vector<std::string>& args) {
  std::vector<std::string> arguments;
  std::vector<std::pair<const OptionRow*, std::string>> given;
  std::optional<std::string> problem;  // the first; help is asked for anywhere
  bool help = false, options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is an argument, but "-5" is taken for an option unless it stands after "--".
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      arguments.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      help = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> attached;
    // Only long options are split at "=", and at the first one: "--title=a=b" has the value "a=b",
    // while "-t=a" is looked up whole.
    if (std::size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos) {
      name = arg.substr(0, equals);
      attached = arg.substr(equals + 1);
    }
    const OptionRow* option = Find(row, name);
    if (!option) {
      // Parsing goes on after a problem because --help may still follow and overrides it; only the
      // first problem is kept.
      if (!problem) problem = "unknown option " + name;
      continue;
    }
    std::string value;
    if (option->value) {
      if (attached) {
        value = *attached;
      } else if (i + 1 < args.size()) {
        // The next word is taken whatever it looks like, so "--help" or "--" in this place is a
        // value.
        value = args[++i];
      } else if (!problem) {
        problem = name + " needs a value (" + option->value + ")";
      }
    } else if (attached && !problem) {
      problem = name + " takes no value";
    }
    given.emplace_back(option, std::move(value));
  }
  // An earlier problem hides the count, which may be wrong just because an unknown option's value
  // was taken for an argument.
  if (!help && !problem &&
      (arguments.size() < Required(row) || arguments.size() > row.arguments.size()))
    problem = CountProblem(row, arguments.size());
  if (problem && !help) throw UsageError(*problem);
  return CommandLine(row, std::move(arguments), std::move(given), help);
}

std::string CommandSynopsis(const CommandRow& row) {
  std::string text, closing;
  for (const ArgumentRow& a : row.arguments) {
    if (!text.empty()) text += ' ';
    if (a.optional) {
      text += '[';
      closing += ']';
    }
    text += a.name;
  }
  return text + closing;
}

std::string CommandUsage(const CommandRow& row) {
  const std::string lead = "Usage: wadpack " + std::string(row.name);
  std::vector<std::string> words;
  for (const OptionRow& option : row.options)
    words.push_back("[" + std::string(option.name) +
                    (option.value ? std::string(" ") + option.value : "") + "]");
  // The arguments stay together when they fit on a line.
  std::string synopsis = CommandSynopsis(row);
  if (!synopsis.empty()) words.push_back(synopsis);
  // The indent is one more than the lead, for the blank Wrap puts before the first word, so later
  // lines start under that word.
  return Wrap(lead, lead.size() + 1, words);
}

std::string CommandOptions(const CommandRow& row) {
  std::size_t column = kOptionColumn;
  for (const OptionRow& option : row.options) {
    std::size_t wanted = OptionLabel(option).size() + 2;
    // Labels over the limit do not widen the column for the others; they get a line of their own
    // below.
    if (wanted <= kWidestOptionColumn) column = std::max(column, wanted);
  }
  std::string text;
  for (const OptionRow& option : row.options) {
    std::string label = OptionLabel(option);
    if (label.size() + 2 > column) {
      text += label + "\n";
      label.clear();
    }
    // One short of the column, as Wrap adds the last blank. A label already printed above was
    // cleared, so this makes it all blanks.
    label.resize(column - 1, ' ');
    text += Wrap(label, column, Words(option.help));
  }
  return text;
}

std::string CommandHelpText(const CommandRow& row) {
  std::string text = CommandUsage(row) + "\n" + row.help->about;
  if (!row.options.empty()) text += "\n" + CommandOptions(row);
  if (row.help->closing) text += std::string("\n") + row.help->closing;
  return text;
}

std::string CommandOverview(std::span<const CommandRow> rows) {
  std::size_t width = 0;
  for (const CommandRow& row : rows)
    width = std::max(width, std::strlen(row.name) + 1 + CommandSynopsis(row).size());
  std::string text =
      "Usage: wadpack COMMAND ARGUMENTS...\n"
      "\n"
      "Makes and inspects the archives (WAD files) that wadshell plays.\n"
      "\n"
      "Commands:\n";
  for (const CommandRow& row : rows) {
    // Built to the same length as measured above, even with the blank left at the end when there
    // are no arguments, so the padding cannot fall below 2. With a longest call of 20, one of 12
    // gets 10 blanks.
    std::string call = std::string(row.name) + " " + CommandSynopsis(row);
    text += "  " + call + std::string(width + 2 - call.size(), ' ') + row.summary + "\n";
  }
  return text +
         "\n"
         "\"wadpack COMMAND --help\" explains a command, \"wadpack --version\" prints the\n"
         "version; wadpack-manifest(5) and docs/authoring.md describe the manifest.\n";
}

std::string UsageMessage(const CommandRow& row, const std::string& problem) {
  // The problem can quote what the user typed, so its control characters are escaped before it
  // reaches the terminal.
  std::string text = "wadpack: " + console::EscapedControls(problem) + "\n\n" + CommandUsage(row);
  if (!row.options.empty()) text += "\n" + CommandOptions(row);
  return text + "\n\"wadpack " + row.name + " --help\" explains the command.\n";
}

}  // namespace tools
