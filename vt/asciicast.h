// Recordings of what a terminal was sent, as asciicast v2: a header line (a
// JSON object naming the terminal's size, and what else a player shows) and
// one line per event, a JSON array of the seconds since the start, its code
// and its data as a JSON string: "o" the bytes written to the terminal, "i"
// the bytes a key sent from it, "m" a marker's label.
// Each line is complete by itself, so a recording cut off after any line
// (a killed program) is still one that players read.
#pragma once

#include <string>
#include <string_view>

namespace vt {

// What a header tells besides the size.
struct AsciicastAbout {
  std::string title;           // for a player to show; none when empty
  bool direct_colour = false;  // the terminal takes 24-bit colours (COLORTERM=truecolor)
  double idle_time_limit = 0;  // the longest pause a player keeps; none when 0
};

// The header line, newline included, of a recording of a width x height terminal.
std::string AsciicastHeader(int width, int height, const AsciicastAbout& about = {});

// The line, newline included, of `bytes` written `seconds` after the start.
// Bytes that are not UTF-8 are written as the characters U+0080..U+00FF of
// their values, so the line is always valid JSON.
std::string AsciicastOutput(double seconds, std::string_view bytes);
// The line of an event of another code ("i", "m"), written the same way.
std::string AsciicastEvent(double seconds, std::string_view code, std::string_view data);

}  // namespace vt
