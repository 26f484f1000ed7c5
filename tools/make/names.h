// The words an author writes for the archive's numbers and bytes: key names
// and text in code page 437 written as UTF-8, both in TOML strings and in
// plain text files. Command names are the key table's (archive/key_table.h).
//
// Every conversion here is exact both ways: a byte sequence written by
// TomlString or TextFileLine and read back by CodePageText gives the same
// bytes, and a key written by KeyName reads back as the same code.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/key_names.h"

namespace tools {

// A mistake in one of the author's files, told as "file:line: message"
// (line 0 leaves the line out).
class ToolError : public std::runtime_error {
 public:
  ToolError(std::string file, int line, const std::string& message);
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  // The message without the file and line.
  const std::string& message() const { return message_; }

 private:
  std::string file_;
  int line_;
  std::string message_;
};

// "file:line: message", or "file: message" for line 0, its control characters
// escaped (console::EscapedControls).
std::string Located(const std::string& file, int line, const std::string& message);

// Keys by name (model/key_names.h): KeyCode, KeyName, SameWord.
using console::KeyCode;
using console::KeyName;
using console::SameWord;

// Code page 437 bytes of a UTF-8 text, by the shell's glyph table; nothing
// when a character has no code, with its byte offset in `bad_at`.
std::optional<std::string> CodePageText(std::string_view utf8, std::size_t* bad_at = nullptr);
// Where CodePageText stopped (`bad_at`) and why, for a message: the column
// (1-based, in characters) and what is there, such as "\"€\" (U+20AC) is not
// in code page 437" or "byte 0xE9 is not UTF-8".
struct CodePageProblem {
  std::size_t column;
  std::string what;
};
CodePageProblem DescribeCodePageProblem(std::string_view utf8, std::size_t bad_at);
// A TOML basic string (quotes included) that reads back as these bytes:
// printable ASCII as it is, control codes as \u escapes, the rest as glyphs.
std::string TomlString(std::string_view bytes);
// A TOML basic string of a UTF-8 text, such as a file name, as it is (only
// quotes, backslashes and control codes escaped).
std::string TomlUtf8String(std::string_view utf8);
// One line of a text file that reads back as these bytes: every code as its
// glyph, except 0, which is written as U+0000 since its glyph is the blank's.
std::string TextFileLine(std::string_view bytes);

}  // namespace tools
