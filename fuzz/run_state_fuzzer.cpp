// The state text that "wadpack dev" and "wadshell --dev" hand each other:
// any bytes read as some state, and the text of that state reads back as
// the same state (so a run that writes what it read loses nothing).
#include <string>

#include "fuzz/fuzz_support.h"
#include "model/run_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  console::RunState state = console::ParseRunState(text);
  if (state.place) fuzz::Check(state.place->line >= 1, "a place with a line before the first");
  fuzz::Check(console::ParseRunState(console::FormatRunState(state)) == state,
              "the state's text reads back as another state");
  return 0;
}
