// Code page 437, the PC character set, as Unicode: the glyph of every one of
// the 256 codes, control codes included (0 is shown blank, 1-31 as the PC's
// symbols, 127 as the house). The table is one-to-one, so text converted to
// Unicode and back gives the same bytes.
//
// The shell's own texts are code page 437 throughout; the host's names and
// command lines are UTF-8. Text crosses that border in one place each way:
// ToHostText where a name or a command line leaves the shell, FromHostText
// where a name from the host (a folder listing) enters it. At the border codes
// below 128 are plain ASCII both ways, control codes included, so an ASCII
// name or command line is byte for byte the same on either side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// The Unicode code point shown for a code page 437 code.
char32_t Cp437ToUnicode(std::uint8_t code);
// The glyph as UTF-8.
const std::string& Cp437Utf8(std::uint8_t code);
// The code whose glyph is `cp`; nothing when code page 437 has none. Plain
// ASCII control characters map to themselves, and U+0020 to the blank (so
// both 0 and 32 come back from a blank as 32; 0 is written as U+0000).
std::optional<std::uint8_t> UnicodeToCp437(char32_t cp);

// Converts bytes to UTF-8 and back; FromUtf8 returns nothing on a character
// outside the code page or malformed UTF-8, with the byte offset in `bad_at`.
std::string Cp437ToUtf8(std::string_view bytes);
std::optional<std::string> Utf8ToCp437(std::string_view utf8, std::size_t* bad_at = nullptr);

// A name or command line as the host takes it: codes 128..255 become their
// glyphs in UTF-8, every code below 128 stays the byte it is.
std::string ToHostText(std::string_view text);
// A name from the host in code page 437: the inverse of ToHostText. Nothing
// when the name is not well-formed UTF-8 or holds a character that no code
// from 128 up shows (such a name cannot be written inside the shell).
std::optional<std::string> FromHostText(std::string_view name);

// Upper case of file names as the PC took it: a..z, and the eight accented
// letters whose upper-case form the code page holds (u and a and o with
// umlaut, e acute, a ring, ae, n tilde, c cedilla). Every other code stays.
char NameUpper(char c);
std::string NameUpper(std::string_view text);

// ASCII upper case: only a..z change, every other code stays.
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string AsciiUpper(std::string_view text);

}  // namespace console
