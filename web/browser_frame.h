// What the page is given to draw: the screen's cells, its rows as text for
// the page's text copy, and the cursor, with a cheap test of whether any of
// it changed since the last frame, so an idle loop hands the page nothing.
#pragma once

#include <cstdint>
#include <string>

#include "model/screen.h"

namespace web {

struct Frame {
  std::uint64_t version = 0;  // the screen's version when the frame was taken
  int cursor_row = 0;         // 0 when the cursor is hidden
  int cursor_column = 0;
  bool operator==(const Frame&) const = default;
};

// The frame a screen shows now.
Frame FrameOf(const console::Screen& screen);

// The 25 rows as UTF-8 text, one line each, trailing blanks dropped.
std::string RowsText(const console::Screen& screen);

}  // namespace web
