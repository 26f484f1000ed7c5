#include "tools/make/toml_prescan.h"

#include <cctype>
#include <cstddef>

namespace tools {

std::string ManifestPrescan(std::string_view text) {
  const std::size_t size = text.size();
  int line = 1;
  auto beyond = [&](std::size_t at) {
    return at < size && static_cast<unsigned char>(text[at]) >= 0x80;
  };
  auto blank = [&](std::size_t at) { return at < size && (text[at] == ' ' || text[at] == '\t'); };
  auto told = [&](const char* what) {
    return std::to_string(line) + ": a character beyond ASCII " + what;
  };
  // Where the value of a name = value line starts, or npos.
  auto value_start = [&](std::size_t at) {
    while (blank(at)) ++at;
    const std::size_t name = at;
    while (at < size && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_' ||
                         text[at] == '-'))
      ++at;
    if (at == name) return std::string_view::npos;
    while (blank(at)) ++at;
    if (at >= size || text[at] != '=') return std::string_view::npos;
    ++at;
    while (blank(at)) ++at;
    return at;
  };
  // Where the first character of a line is, after its blanks.
  auto line_start = [&](std::size_t at) {
    while (blank(at)) ++at;
    return at;
  };
  // Whether what follows the "[" of a table header at `at` is as the parser
  // takes it without assuming: a name's first character (bare or quoted),
  // or something it refuses itself (the end, "]", "[ [").
  auto header_named = [&](std::size_t at) {
    ++at;
    const bool blanks = blank(at);
    while (blank(at)) ++at;
    if (at < size && text[at] == '[') {
      if (blanks) return true;
      ++at;
      while (blank(at)) ++at;
    }
    if (at >= size) return true;
    const auto d = static_cast<unsigned char>(text[at]);
    // (a character beyond ASCII is refused below as a stray one)
    return d == ']' || d == '"' || d == '\'' || std::isalnum(d) || d == '_' || d == '-' ||
           d >= 0x80;
  };
  std::size_t value = value_start(0);
  std::size_t first = line_start(0);
  // The arrays and inline tables open here, innermost last: a line in one
  // that goes on begins no table header.
  std::string open;
  // An array waits for a value (after its [ or a comma), where the parser
  // asserts that no } comes.
  bool array_value = false;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == '[' && i == first && open.empty()) {
      if (!header_named(i))
        return std::to_string(line) + ": a table header needs a name: [name] or [[name]]";
      while (i + 1 < size && text[i + 1] == '[') ++i;
      continue;
    }
    if (c == '}' && array_value)
      return std::to_string(line) + ": a } where the array needs a value or its closing ]";
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '#') array_value = false;
    if (c == '[' || c == '{') {
      open.push_back(c);
      array_value = c == '[';
    } else if (c == ']' || c == '}') {
      if (!open.empty()) open.pop_back();
    } else if (c == ',') {
      array_value = !open.empty() && open.back() == '[';
    } else if (c == '\n') {
      ++line;
      value = value_start(i + 1);
      first = line_start(i + 1);
    } else if (c == '#') {
      while (i + 1 < size && text[i + 1] != '\n') ++i;
    } else if (c == '"' || c == '\'') {
      const bool in_value = i == value;
      const std::string delimiter(3, c);
      const bool multiline = text.substr(i, 3) == delimiter;
      std::size_t j = i + (multiline ? 3 : 1);
      for (; j < size; ++j) {
        const char d = text[j];
        if (beyond(j) && !in_value)
          return told("outside comments and values written as name = \"text\"");
        if (d == '\n') {
          if (!multiline) break;  // unterminated: the parser tells
          ++line;
        } else if (d == '\\' && c == '"') {
          if (beyond(j + 1)) return told("right after a backslash; write it as \\uXXXX");
          std::size_t k = j + 1;
          while (blank(k)) ++k;
          if (multiline && k < size && text[k] == '\n') {  // a line-ending backslash
            while (k < size && (blank(k) || text[k] == '\n')) line += text[k++] == '\n';
            if (beyond(k)) return told("first after a line-ending backslash; write it as \\uXXXX");
            j = k - 1;
          } else if (j + 1 < size && text[j + 1] != '\n') {
            ++j;  // the escaped character
          }
        } else if (d == c && (!multiline || text.substr(j, 3) == delimiter)) {
          if (multiline) {
            j += 2;
            while (j + 1 < size && text[j + 1] == c) ++j;  // quotes before the end are text
          }
          break;
        }
      }
      value = std::string_view::npos;
      i = j < size && text[j] == '\n' ? j - 1 : j;
    } else if (beyond(i)) {
      return told("outside comments and values written as name = \"text\"");
    }
  }
  return "";
}

}  // namespace tools

namespace tools {

namespace {

// What follows `prefix` in the parser's words up to the closing quote, as in
// "cannot redefine existing string 'type'".
std::string Named(std::string_view text, std::string_view prefix) {
  std::size_t at = text.find(prefix);
  if (at == std::string_view::npos) return "";
  at = text.find('\'', at + prefix.size());
  std::size_t end = at == std::string_view::npos ? at : text.find('\'', at + 1);
  return end == std::string_view::npos ? "" : std::string(text.substr(at + 1, end - at - 1));
}

struct TomlWords {
  const char* parser;  // a part of the parser's description
  std::string (*told)(std::string_view description, char at);
};

constexpr TomlWords kTomlWords[] = {
    {"unescaped control characters",
     [](std::string_view, char at) -> std::string {
       if (at == '\n' || at == '\r' || at == '\0')
         return "a string that does not end on its line: add the closing \"";
       return "a control character in a string: write it as an escape such as \\u0007";
     }},
    {"literal string: control characters",
     [](std::string_view, char at) -> std::string {
       if (at == '\n' || at == '\r' || at == '\0')
         return "a string that does not end on its line: add the closing '";
       return "a control character in a string: write it in \"...\" as an escape such as \\u0007";
     }},
    {"encountered end-of-file",
     [](std::string_view description, char) -> std::string {
       if (description.find("string") != std::string_view::npos)
         return "a string that is never closed: add its closing quotes";
       return "the manifest ends in the middle of a setting";
     }},
    {"unknown escape sequence",
     [](std::string_view description, char) -> std::string {
       return "\"" + Named(description, "unknown escape sequence") +
              "\" is no escape in a \"string\": write \\\\ for a backslash, or use a 'string' "
              "in single quotes, which takes backslashes as they are";
     }},
    {"could not determine value type",
     [](std::string_view, char) -> std::string {
       return "a value that is neither a \"string\" in quotes, a number, nor true or false: "
              "write text in quotes, as in type = \"screen\"";
     }},
    {"expected value",
     [](std::string_view, char) -> std::string { return "a setting without a value after ="; }},
    {"cannot redefine existing array",
     [](std::string_view description, char) -> std::string {
       std::string name = Named(description, "cannot redefine existing array");
       return "[" + name + "] after [[" + name + "]]: write each one as [[" + name + "]]";
     }},
    {"cannot redefine existing",
     [](std::string_view description, char) -> std::string {
       std::size_t at = description.find("cannot redefine existing");
       std::string name = Named(description.substr(at), "existing");
       return "\"" + name +
              "\" is given twice in the same table (a new [[entry]] or [[key]] "
              "line begins the next one)";
     }},
    {"table header: expected ']'",
     [](std::string_view, char) -> std::string {
       return "a table header that does not end: write [[entry]] or [[key]]";
     }},
    {"expected a comment or whitespace",
     [](std::string_view, char) -> std::string {
       return "something follows the value on its line: one name = value a line, and a "
              "comment begins with #";
     }},
    {"expected '='",
     [](std::string_view, char) -> std::string {
       return "a line that is no setting: write name = value (a name has no blanks)";
     }},
};

}  // namespace

std::string TomlProblemInWords(std::string_view description, char at) {
  for (const TomlWords& w : kTomlWords)
    if (description.find(w.parser) != std::string_view::npos) return w.told(description, at);
  // Anything else in the parser's own words, without its preamble.
  constexpr std::string_view preamble = "Error while parsing ";
  if (description.substr(0, preamble.size()) == preamble)
    description.remove_prefix(preamble.size());
  return std::string(description);
}

}  // namespace tools
