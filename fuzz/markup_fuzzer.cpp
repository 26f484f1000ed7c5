// The colour markup printer on any text, from any cursor position and
// viewport: it raises at most a numbered error, and leaves the cursor and the
// colours in range.
#include "fuzz/fuzz_support.h"
#include "model/markup.h"
#include "model/runtime_error.h"
#include "model/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  console::Screen screen;
  int top = 1 + data[0] % 25;
  int bottom = std::max(top, 1 + data[1] % 25);
  screen.SetTextViewport(top, bottom);
  screen.Locate(data[2] % 2 ? 25 : top, 1 + data[3] % 80);
  try {
    console::PrintMarkup(screen,
                         std::string_view(reinterpret_cast<const char*>(data) + 4, size - 4));
  } catch (const console::RuntimeError&) {
  }
  fuzz::Check(screen.CursorRow() >= 1 && screen.CursorRow() <= 25, "cursor row");
  fuzz::Check(screen.CursorColumn() >= 1 && screen.CursorColumn() <= 80, "cursor column");
  fuzz::Check(screen.Foreground() >= 0 && screen.Foreground() <= 31, "foreground");
  fuzz::Check(screen.Background() >= 0 && screen.Background() <= 15, "background");
  return 0;
}
