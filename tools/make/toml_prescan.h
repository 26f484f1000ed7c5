// A look over manifest text before the TOML parser reads it, for what the
// parser would misread rather than refuse, or would meet only past its own
// assertions (a build with them on stops there). It knows only as much of
// TOML's syntax as it needs to tell comments and quoted values from the rest:
// lines, comments, the four kinds of quotes and their escapes, and where a
// line begins a table header.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// Characters beyond ASCII where a manifest has no use for them: anywhere but
// in comments and in values written as name = "text" (or with ' or three
// quotes), and there not right after a backslash or first after a
// line-ending one. The TOML parser, looking ahead for blanks, reads some of
// them (U+00A1..U+0499 and U+FB26..U+FEFE) where no case of its own covers
// them, so such a text is refused before it is parsed. And table headers
// without a name's first character after their brackets and blanks ("[" at
// the end of a line, "[=", "[[#"), on which the parser asserts that a name
// begins, and a } where an array needs a value ("[}", "[1, }"), on which it
// asserts that a value begins. Gives "line: message" for the first, or ""
// when there is none.
std::string ManifestPrescan(std::string_view text);

}  // namespace tools

namespace tools {

// A TOML parser's description of a mistake ("Error while parsing string:
// ..."), told in the words of a manifest's author: what is wrong and what to
// write instead. `at` is the character where the parser stopped ('\n' at the
// end of a line, '\0' at the end of the text).
std::string TomlProblemInWords(std::string_view description, char at);

}  // namespace tools
