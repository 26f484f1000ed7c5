// The key tape reader on any text: it either refuses the text with one
// "t.tape:LINE: " message for a line the text has, or gives steps whose lines
// never go back and lie within the text, whose waits are in range, and which
// read back the same when written out again as a tape.
#include <cmath>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/make/names.h"
#include "tools/media/tape.h"

namespace {

// A tape that reads back as `steps`: named keys by name, the others typed.
std::string Written(const std::vector<tools::TapeStep>& steps) {
  std::string tape;
  for (const tools::TapeStep& s : steps) {
    if (s.kind == tools::TapeStep::Kind::kWait) {
      char wait[64];
      std::snprintf(wait, sizeof wait, "wait %.9fs\n", s.seconds);
      tape += wait;
      continue;
    }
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
  } catch (const tools::ToolError& e) {
    fuzz::Check(e.file() == "t.tape", "a tape's error names another file");
    fuzz::Check(e.line() >= 1 && static_cast<std::size_t>(e.line()) <= lines,
                "a tape's error names a line it does not have");
    return 0;
  }
  int line = 0;
  for (const tools::TapeStep& s : steps) {
    fuzz::Check(s.line >= line && static_cast<std::size_t>(s.line) <= lines,
                "a step's line goes back or lies beyond the tape");
    line = s.line;
    if (s.kind == tools::TapeStep::Kind::kWait)
      fuzz::Check(s.seconds >= 0 && s.seconds <= tools::kLongestTapeWait, "a wait out of range");
    else
      fuzz::Check(s.key.extended() || s.key.character() != '\0', "a NUL key");
  }
  std::vector<tools::TapeStep> again = tools::ParseTape(Written(steps), "again.tape");
  fuzz::Check(again.size() == steps.size(), "a tape written out reads back as other steps");
  for (std::size_t i = 0; i < steps.size(); ++i) {
    fuzz::Check(again[i].kind == steps[i].kind, "a step reads back as another kind");
    if (steps[i].kind == tools::TapeStep::Kind::kKey)
      fuzz::Check(again[i].key == steps[i].key, "a key reads back as another");
    else
      fuzz::Check(std::fabs(again[i].seconds - steps[i].seconds) < 1e-6,
                  "a wait reads back as another");
  }
  return 0;
}
