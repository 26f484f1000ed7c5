// The text viewer: a full-screen, read-only browser for one text entry, read
// in place from the open archive.
//
// A text entry (archive/wad_format.h) holds a header, a line count N at
// TextCountPosition and, from TextLinesPosition, N lines of a length byte
// and that many characters. The viewer accepts 1..kMaxTextLines. Before it
// draws anything it indexes where every line starts, so that any line is then
// reached at a known position; the text area (rows 1..22, columns 3..80)
// shows 22 lines from the top line T, with 1 <= T and, once the text is
// longer than a screen, T <= N - 21. Lines show at most 77 characters.
//
// Up and Down move the text area's contents and draw only the one new line;
// the page keys blank the area and draw it again. Esc leaves the viewer with
// rows 1..24 blank in 7 on 0, the title still on row 25 and colours 7 on 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/wad_format.h"

namespace console {
class Console;
}

namespace viewer {

// The most lines a text entry may have: the index holds one 32-bit position per line.
inline constexpr std::int32_t kMaxLines = archive::kMaxTextLines;

// Browses the text entry at `position` of open file `file_number` from
// `start_line` (1 when outside 1..N) until Esc; `title` is shown on row 25.
// A line count outside 1..kMaxLines is error 9 before the screen changes; an
// index that cannot be allocated is error 7.
void ViewTextEntry(console::Console& con, int file_number, std::int32_t position,
                   std::int32_t start_line, std::string_view title);

// The scroll bar row (2..21) of the thumb for top line `top` of `count` lines.
int ThumbRow(std::int32_t top, std::int32_t count);

}  // namespace viewer
