#include "tools/media/tape.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "tools/make/names.h"

namespace tools {

namespace {

struct ExtendedName {
  const char* name;
  int scan;
};

constexpr ExtendedName kExtendedNames[] = {
    {"Up", console::kUp},       {"Down", console::kDown}, {"Left", console::kLeft},
    {"Right", console::kRight}, {"PgUp", console::kPgUp}, {"PgDn", console::kPgDn},
    {"Home", console::kHome},   {"End", console::kEnd},   {"Ins", console::kIns},
    {"Del", console::kDel},     {"F11", console::kF11},   {"F12", console::kF12},
};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// "500ms", "2s", "1.5 s": seconds, or a negative number when it is no duration.
double Duration(std::string_view text) {
  std::size_t digits = 0;
  bool dot = false;
  while (digits < text.size() && (std::isdigit(static_cast<unsigned char>(text[digits])) ||
                                  (text[digits] == '.' && !dot))) {
    dot = dot || text[digits] == '.';
    ++digits;
  }
  if (digits == 0 || (digits == 1 && dot)) return -1;
  std::string number(text.substr(0, digits));
  std::string_view unit = Trim(text.substr(digits));
  double value = std::strtod(number.c_str(), nullptr);
  if (unit == "ms") return value / 1000;
  if (unit == "s") return value;
  return -1;
}

}  // namespace

std::optional<console::Key> TapeKey(std::string_view name) {
  for (const ExtendedName& e : kExtendedNames)
    if (SameWord(name, e.name)) return console::Key::Extended(e.scan);
  if ((name.size() == 2 || name.size() == 3) && (name[0] == 'F' || name[0] == 'f')) {
    int n = std::atoi(std::string(name.substr(1)).c_str());
    bool digits = std::isdigit(static_cast<unsigned char>(name[1])) &&
                  (name.size() == 2 || std::isdigit(static_cast<unsigned char>(name[2])));
    if (digits && n >= 1 && n <= 10) return console::Key::Extended(console::kF1 + n - 1);
  }
  if (name.size() == 5 && SameWord(name.substr(0, 4), "Alt-")) return console::AltKey(name[4]);
  if (std::optional<int> code = KeyCode(name); code && *code != 0)
    return console::Key(static_cast<char>(*code));
  return std::nullopt;
}

std::string TapeKeyName(console::Key key) {
  if (key.extended()) {
    for (const ExtendedName& e : kExtendedNames)
      if (key.scan() == e.scan) return e.name;
    if (key.scan() >= console::kF1 && key.scan() < console::kF1 + 10)
      return "F" + std::to_string(key.scan() - console::kF1 + 1);
    for (char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-="))
      if (console::AltKey(c) == key) return std::string("Alt-") + c;
    return "";
  }
  auto code = static_cast<unsigned char>(key.character());
  if (code == 0) return "";
  if (code >= 'a' && code <= 'z') return std::string(1, static_cast<char>(code));
  return KeyName(code);
}

std::vector<TapeStep> ParseTape(std::string_view text, const std::string& file) {
  std::vector<TapeStep> steps;
  // Some editors begin a UTF-8 file with a byte order mark; it is no step.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int line_number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    std::size_t space = line.find_first_of(" \t");
    std::string_view word = line.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? "" : Trim(line.substr(space));
    if (word == "type" && space != std::string_view::npos) {
      // What follows the one blank after "type" is the text, blanks included.
      std::string_view typed = line.substr(space + 1);
      std::size_t bad_at = 0;
      std::optional<std::string> bytes = CodePageText(typed, &bad_at);
      if (!bytes) {
        CodePageProblem problem = DescribeCodePageProblem(typed, bad_at);
        throw ToolError(file, line_number,
                        "type: character " + std::to_string(problem.column) + ": " + problem.what);
      }
      for (char c : *bytes) {
        if (c == '\0') throw ToolError(file, line_number, "type: NUL is no key");
        steps.push_back({TapeStep::Kind::kKey, console::Key(c), 0, line_number});
      }
      continue;
    }
    if (word == "type") throw ToolError(file, line_number, "type needs the text to type");
    if (word == "wait") {
      double seconds = Duration(rest);
      if (seconds < 0)
        throw ToolError(
            file, line_number,
            "wait needs a duration such as 500ms or 2s, not \"" + std::string(rest) + "\"");
      if (seconds > kLongestTapeWait)
        throw ToolError(file, line_number, "wait is longer than an hour");
      steps.push_back({TapeStep::Kind::kWait, console::Key('\0'), seconds, line_number});
      continue;
    }
    std::optional<console::Key> key = TapeKey(line);
    if (!key) {
      std::optional<std::string> shown = CodePageText(line);
      throw ToolError(file, line_number,
                      "\"" + std::string(shown ? line : std::string_view("?")) +
                          "\" is no key (a key name, type TEXT or wait N ms/s)");
    }
    steps.push_back({TapeStep::Kind::kKey, *key, 0, line_number});
  }
  return steps;
}

}  // namespace tools
