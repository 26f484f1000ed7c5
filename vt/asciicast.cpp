#include "vt/asciicast.h"

#include <cstdio>

namespace vt {

namespace {

// The length of the UTF-8 sequence at the start of `bytes`, 0 when none begins there.
std::size_t Utf8Length(std::string_view bytes) {
  auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = lead < 0x80                   ? 1
                       : lead >= 0xC2 && lead < 0xE0 ? 2
                       : lead >= 0xE0 && lead < 0xF0 ? 3
                       : lead >= 0xF0 && lead < 0xF5 ? 4
                                                     : 0;
  if (length == 0 || bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return 0;
  auto second = static_cast<unsigned char>(bytes.size() > 1 ? bytes[1] : 0);
  if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
  if (lead == 0xED && second >= 0xA0) return 0;  // a surrogate
  if (lead == 0xF0 && second < 0x90) return 0;   // overlong
  if (lead == 0xF4 && second >= 0x90) return 0;  // beyond U+10FFFF
  return length;
}

}  // namespace

std::string AsciicastHeader(int width, int height) {
  return "{\"version\": 2, \"width\": " + std::to_string(width) +
         ", \"height\": " + std::to_string(height) + ", \"env\": {\"TERM\": \"xterm-256color\"}}\n";
}

std::string AsciicastOutput(double seconds, std::string_view bytes) {
  char time[32];
  std::snprintf(time, sizeof time, "%.6f", seconds < 0 ? 0.0 : seconds);
  std::string line = std::string("[") + time + ", \"o\", \"";
  while (!bytes.empty()) {
    auto c = static_cast<unsigned char>(bytes[0]);
    std::size_t length = Utf8Length(bytes);
    if (c == '"' || c == '\\') {
      line += '\\';
      line += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      line += escape;
    } else if (length > 1) {
      line.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
      continue;
    } else if (length == 0) {
      line += static_cast<char>(0xC0 | c >> 6);
      line += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      line += static_cast<char>(c);
    }
    bytes.remove_prefix(1);
  }
  line += "\"]\n";
  return line;
}

}  // namespace vt
