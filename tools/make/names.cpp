#include "tools/make/names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "model/cp437.h"
#include "model/utf8.h"

namespace tools {

namespace {

struct NamedKey {
  const char* name;
  int code;
};
constexpr std::array<NamedKey, 7> kKeyNames = {{{"startup", 0},
                                                {"Backspace", 8},
                                                {"Tab", 9},
                                                {"Enter", 13},
                                                {"Esc", 27},
                                                {"Space", 32},
                                                {"Escape", 27}}};

}  // namespace

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

ToolError::ToolError(std::string file, int line, const std::string& message)
    : std::runtime_error(Located(file, line, message)),
      file_(std::move(file)),
      line_(line),
      message_(message) {}

std::string Located(const std::string& file, int line, const std::string& message) {
  // What a file or a name quotes could be escape sequences for the terminal.
  if (line > 0) return console::EscapedControls(file + ":" + std::to_string(line) + ": " + message);
  return console::EscapedControls(file + ": " + message);
}

std::optional<int> KeyCode(std::string_view name) {
  for (const NamedKey& k : kKeyNames)
    if (SameWord(name, k.name)) return k.code;
  if (name.size() == 6 && SameWord(name.substr(0, 5), "Ctrl-")) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[5])));
    if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 1;
  }
  std::optional<std::string> bytes = CodePageText(name);
  if (bytes && bytes->size() == 1) return static_cast<unsigned char>((*bytes)[0]);
  return std::nullopt;
}

std::string KeyName(int code) {
  for (const NamedKey& k : kKeyNames)
    if (k.code == code) return k.name;
  if (code >= 1 && code <= 26) return std::string("Ctrl-") + static_cast<char>('A' + code - 1);
  if (code > 32 && code < 127 && !(code >= 'a' && code <= 'z'))
    return std::string(1, static_cast<char>(code));
  return "";
}

std::optional<std::string> CodePageText(std::string_view utf8, std::size_t* bad_at) {
  return console::Utf8ToCp437(utf8, bad_at);
}

CodePageProblem DescribeCodePageProblem(std::string_view utf8, std::size_t bad_at) {
  bad_at = std::min(bad_at, utf8.size());
  CodePageProblem problem{1 + console::Utf8Length(utf8.substr(0, bad_at)), ""};
  std::string_view rest = utf8.substr(bad_at);
  const console::Utf8Char c = rest.empty()
                                  ? console::Utf8Char{console::Utf8Char::Kind::kMalformed, 0, 0}
                                  : console::DecodeUtf8(rest);
  char text[64];
  if (c.kind == console::Utf8Char::Kind::kCharacter) {
    std::snprintf(text, sizeof text, "(U+%04X) is not in code page 437",
                  static_cast<unsigned>(c.cp));
    problem.what = "\"" + std::string(rest.substr(0, c.length)) + "\" " + text;
  } else {
    std::snprintf(text, sizeof text, "byte 0x%02X is not UTF-8",
                  rest.empty() ? 0u : static_cast<unsigned>(static_cast<unsigned char>(rest[0])));
    problem.what = text;
  }
  return problem;
}

std::string TomlString(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    auto code = static_cast<unsigned char>(c);
    if (code == '"' || code == '\\') {
      out += '\\';
      out += c;
    } else if (code < 32 || code == 127 || code == 255) {
      // 255 is shown as a no-break space; the escape keeps it visible.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X",
                    static_cast<unsigned>(code == 255 ? 0xA0 : code));
      out += escape;
    } else if (code < 127) {
      out += c;
    } else {
      out += console::Cp437Utf8(code);
    }
  }
  return out + "\"";
}

std::string TomlUtf8String(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    auto code = static_cast<unsigned char>(c);
    if (code == '"' || code == '\\') {
      out += '\\';
      out += c;
    } else if (code < 32 || code == 127) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string TextFileLine(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto code = static_cast<unsigned char>(c);
    if (code == 0)
      out += '\0';
    else
      out += console::Cp437Utf8(code);
  }
  return out;
}

}  // namespace tools
