// The reading of an asciicast v2 event line, for tests that play a
// recording back on the VT model: [seconds, "o", "bytes"] (or another code,
// "i" for input, "m" for a marker), the bytes a JSON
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

// The event of a line of the code `code`; nothing when the line is none.
inline std::optional<AsciicastEvent> ReadAsciicastOutput(const std::string& line,
                                                         const std::string& code = "o") {
  const std::size_t open = line.find(", \"" + code + "\", \"");
  if (line.size() < 2 || line[0] != '[' || open == std::string::npos) return std::nullopt;
  AsciicastEvent event{std::stod(line.substr(1)), ""};
  for (std::size_t i = open + 7 + code.size(); i < line.size() && line[i] != '"'; ++i) {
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
