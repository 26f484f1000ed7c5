// The reading of an asciicast v2 output line, for tests that play a
// recording back on the VT model: [seconds, "o", "bytes"], the bytes a JSON
// string with the escapes the recorder writes (\" \\ and \u00XX for control
// bytes) and UTF-8 as it stands.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace testing_support {

struct AsciicastEvent {
  double seconds;
  std::string bytes;
};

// The event of an output line; nothing when the line is none.
inline std::optional<AsciicastEvent> ReadAsciicastOutput(const std::string& line) {
  const std::size_t open = line.find(", \"o\", \"");
  if (line.size() < 2 || line[0] != '[' || open == std::string::npos) return std::nullopt;
  AsciicastEvent event{std::stod(line.substr(1)), ""};
  for (std::size_t i = open + 8; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\') {
      event.bytes += line[i];
    } else if (line[i + 1] == 'u') {
      event.bytes += static_cast<char>(std::stoi(line.substr(i + 2, 4), nullptr, 16));
      i += 5;
    } else {
      event.bytes += line[++i];
    }
  }
  return event;
}

}  // namespace testing_support
