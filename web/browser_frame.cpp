#include "web/browser_frame.h"

#include "model/cp437.h"

namespace web {

Frame FrameOf(const console::Screen& screen) {
  Frame f;
  f.version = screen.version();
  if (screen.CursorVisible()) {
    f.cursor_row = screen.CursorRow();
    f.cursor_column = screen.CursorColumn();
  }
  return f;
}

std::string RowsText(const console::Screen& screen) {
  std::string text;
  for (int row = 1; row <= console::kRows; ++row) {
    int last = console::kColumns;
    // A blank or NUL cell shows nothing, so neither is worth reading out at a row's end.
    while (last > 0 && (screen.At(row, last).ch == ' ' || screen.At(row, last).ch == 0)) --last;
    for (int column = 1; column <= last; ++column) {
      std::uint8_t ch = screen.At(row, column).ch;
      text += ch == 0 ? std::string(" ") : console::Cp437Utf8(ch);
    }
    if (row < console::kRows) text += '\n';
  }
  return text;
}

}  // namespace web
