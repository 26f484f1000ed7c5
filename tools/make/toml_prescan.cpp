#include "tools/make/toml_prescan.h"

#include <cctype>
#include <cstddef>

namespace tools {

std::string StrayCharacter(std::string_view text) {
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
  std::size_t value = value_start(0);
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      value = value_start(i + 1);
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
