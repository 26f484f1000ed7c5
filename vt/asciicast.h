// Recordings of what a terminal was sent, as asciicast v2: a header line (a
// JSON object naming the terminal's size) and one line per write, a JSON
// array of the seconds since the start, "o" and the bytes as a JSON string.
// Each line is complete by itself, so a recording cut off after any line
// (a killed program) is still one that players read.
#pragma once

#include <string>
#include <string_view>

namespace vt {

// The header line, newline included, of a recording of a width x height terminal.
std::string AsciicastHeader(int width, int height);

// The line, newline included, of `bytes` written `seconds` after the start.
// Bytes that are not UTF-8 are written as the characters U+0080..U+00FF of
// their values, so the line is always valid JSON.
std::string AsciicastOutput(double seconds, std::string_view bytes);

}  // namespace vt
