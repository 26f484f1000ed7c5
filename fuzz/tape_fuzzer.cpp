// The key tape reader on any text: it either refuses the text with a
// "t.tape:LINE: " message for each bad line, lines the text has in order, or
// gives steps whose lines never go back and lie within the text, whose waits
// and rows are in range, and which read back the same when written out again
// as a tape.
#include <cmath>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/make/names.h"
#include "tools/media/tape.h"

namespace {

// A tape that reads back as `steps`: named keys by name, the others typed.
std::string Written(const std::vector<tools::TapeStep>& steps) {
  using Kind = tools::TapeStep::Kind;
  std::string tape;
  double delay = 0;
  auto seconds = [](double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9fs", value);
    return std::string(text);
  };
  for (const tools::TapeStep& s : steps) {
    std::string quoted = tools::TapeQuoted(tools::TextFileLine(s.text));
    switch (s.kind) {
      case Kind::kWait:
        tape += "wait " + seconds(s.seconds) + "\n";
        continue;
      case Kind::kWaitUntil:
        tape += "wait until " + quoted + " within " + seconds(s.seconds) + "\n";
        continue;
      case Kind::kExpect:
        tape += "expect " + (s.row ? "row " + std::to_string(s.row) + " " : "") + quoted + "\n";
        continue;
      case Kind::kExpectScreen:
        tape += "expect screen " + s.text + "\n";
        continue;
      case Kind::kMarker:
        tape += "## " + s.text + "\n";
        continue;
      case Kind::kKey:
        break;
    }
    if (s.seconds != delay) tape += "set key-delay " + seconds(delay = s.seconds) + "\n";
    std::string name = tools::TapeKeyName(s.key);
    if (name.empty() || name == "#") {
      std::string glyph = tools::TextFileLine(std::string(1, s.key.character()));
      name = "type " + glyph;
    }
    tape += name + "\n";
  }
  return tape;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  std::vector<tools::TapeStep> steps;
  try {
    steps = tools::ParseTape(text, "t.tape");
  } catch (const tools::TapeError& e) {
    fuzz::Check(e.file() == "t.tape", "a tape's error names another file");
    int last = 0;
    for (const auto& [line, message] : e.problems()) {
      fuzz::Check(line > last && static_cast<std::size_t>(line) <= lines,
                  "a tape's errors name a line it does not have, or out of order");
      last = line;
    }
    return 0;
  }
  int line = 0;
  for (const tools::TapeStep& s : steps) {
    fuzz::Check(s.line >= line && static_cast<std::size_t>(s.line) <= lines,
                "a step's line goes back or lies beyond the tape");
    line = s.line;
    fuzz::Check(s.seconds >= 0 && s.seconds <= tools::kLongestTapeWait, "a time out of range");
    fuzz::Check(s.row >= 0 && s.row <= 25, "a row out of range");
    if (s.kind == tools::TapeStep::Kind::kKey)
      fuzz::Check(s.key.extended() || s.key.character() != '\0', "a NUL key");
  }
  std::vector<tools::TapeStep> again = tools::ParseTape(Written(steps), "again.tape");
  fuzz::Check(again.size() == steps.size(), "a tape written out reads back as other steps");
  for (std::size_t i = 0; i < steps.size(); ++i) {
    fuzz::Check(again[i].kind == steps[i].kind, "a step reads back as another kind");
    fuzz::Check(again[i].key == steps[i].key, "a key reads back as another");
    fuzz::Check(std::fabs(again[i].seconds - steps[i].seconds) < 1e-6,
                "a time reads back as another");
    fuzz::Check(again[i].text == steps[i].text && again[i].row == steps[i].row,
                "a text or a row reads back as another");
  }
  return 0;
}
