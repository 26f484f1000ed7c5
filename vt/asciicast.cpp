/*
 * Builds the lines of a terminal recording as strings and leaves writing them to the caller. The
 * header and event builders share no state, and both pass free text through AppendJsonString,
 * which appends to the line being built.
 */
#include "vt/asciicast.h"

#include <charconv>
#include <cstdio>

#include "model/utf8.h"

namespace vt {

namespace {

// `bytes` as the inside of a JSON string.
void AppendJsonString(std::string_view bytes, std::string& line);

}  // namespace

std::string AsciicastHeader(int width, int height, const AsciicastAbout& about) {
  std::string header = "{\"version\": 2, \"width\": " + std::to_string(width) +
                       ", \"height\": " + std::to_string(height);
  if (about.idle_time_limit > 0) {
    char limit[32];
    // %g drops trailing zeros, so 2.0 is written as 2 and 2.5 as 2.5.
    std::snprintf(limit, sizeof limit, "%g", about.idle_time_limit);
    header += ", \"idle_time_limit\": " + std::string(limit);
  }
  if (!about.title.empty()) {
    header += ", \"title\": \"";
    AppendJsonString(about.title, header);
    header += '"';
  }
  header += ", \"env\": {\"TERM\": \"xterm-256color\"";
  if (about.direct_colour) header += ", \"COLORTERM\": \"truecolor\"";
  // The first brace closes env, which is always present, and the second the header object.
  return header + "}}\n";
}

std::string AsciicastOutput(double seconds, std::string_view bytes) {
  return AsciicastEvent(seconds, "o", bytes);
}

std::string AsciicastEvent(double seconds, std::string_view code, std::string_view bytes) {
  char time[64];
  // The same digits as printf's %.6f.
  const char* time_end = std::to_chars(time, time + sizeof time, seconds < 0 ? 0.0 : seconds,
                                       std::chars_format::fixed, 6)
                             .ptr;
  std::string line;
  // Room for the data, a quarter more for escapes, and 32 for the time, code and punctuation; only
  // an estimate, as the string still grows.
  line.reserve(bytes.size() + bytes.size() / 4 + 32);
  line += '[';
  line.append(time, static_cast<std::size_t>(time_end - time));
  line += ", \"";
  // The code goes in unescaped, so it must hold no quote, backslash or control character.
  line += code;
  line += "\", \"";
  AppendJsonString(bytes, line);
  line += "\"]\n";
  return line;
}

namespace {

// Takes one character per pass and keeps nothing between calls, so a character split across two
// events comes out as separate Latin-1 characters.
void AppendJsonString(std::string_view bytes, std::string& line) {
  while (!bytes.empty()) {
    auto c = static_cast<unsigned char>(bytes[0]);
    // A byte that starts no whole character of UTF-8 goes as the Latin-1 character it is.
    std::size_t length = 1;
    if (c >= 0x80) {
      const console::Utf8Char decoded = console::DecodeUtf8(bytes);
      // From here 0 marks a byte to re-encode alone: a lone E9 becomes U+00E9.
      length = decoded.kind == console::Utf8Char::Kind::kCharacter ? decoded.length : 0;
    }
    if (c == '"' || c == '\\') {
      line += '\\';
      line += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      line.append(escape, sizeof escape);
    } else if (length > 1) {
      line.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
      continue;
    } else if (length == 0) {
      line += console::EncodeUtf8(c);
    } else {
      line += static_cast<char>(c);
    }
    bytes.remove_prefix(1);
  }
}

}  // namespace

}  // namespace vt
