/*
 * Turns code page 437 bytes into quoted TOML strings or text lines, turns UTF-8 back into such
 * bytes, and words the errors. When CodePageText fails it hands back a byte offset, which
 * DescribeCodePageProblem makes into a column and a reason for a ToolError. The writers go byte by
 * byte, and the TOML ones escape what would break a quoted string or be lost to the eye.
 */
#include "tools/make/names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "model/cp437.h"
#include "model/utf8.h"

namespace tools {

// The base class is initialised before the members, so Located reads `file` before it is moved
// away. what() carries the escaped text, while file_ and message_ keep theirs as given.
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

std::optional<std::string> CodePageText(std::string_view utf8, std::size_t* bad_at) {
  return console::Utf8ToCp437(utf8, bad_at);
}

// `bad_at` counts bytes and the column counts characters: for "é€" with bad_at 2, one character
// stands before it, so the column is 2.
CodePageProblem DescribeCodePageProblem(std::string_view utf8, std::size_t bad_at) {
  bad_at = std::min(bad_at, utf8.size());
  CodePageProblem problem{1 + console::Utf8Length(utf8.substr(0, bad_at)), ""};
  std::string_view rest = utf8.substr(bad_at);
  // Nothing is decoded at the end of the text; it takes the malformed branch.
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
      // Bytes from 128 up pass through one at a time, which leaves multi-byte characters intact.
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
