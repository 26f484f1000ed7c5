// wadpack's ANSI art import on any bytes: a numbered-line error or exactly
// one screen of cells.
#include "fuzz/fuzz_support.h"
#include "tools/make/names.h"
#include "tools/make/screen_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    std::string cells = tools::CellsFromAnsi(bytes, "fuzz.ans");
    fuzz::Check(cells.size() == 4000, "ANSI art gave other than one screen of cells");
  } catch (const tools::ToolError&) {
  }
  return 0;
}
