#include "vt/asciicast.h"

#include <cstdio>

#include "model/utf8.h"

namespace vt {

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
    const console::Utf8Char decoded = console::DecodeUtf8(bytes);
    // A byte that starts no whole character of UTF-8 goes as the Latin-1 character it is.
    const std::size_t length =
        decoded.kind == console::Utf8Char::Kind::kCharacter ? decoded.length : 0;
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
