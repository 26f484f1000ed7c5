// A screen's cells (4000 bytes of character and attribute pairs, row by row)
// as text an author reads and writes, and the first place where a screen is
// not what a tape expects.
//
// A row's text is its 80 glyphs in UTF-8 (code page 437 as the shell shows
// it; code 0 is a blank), with the blanks at its end left out, so a golden
// screen reads and diffs as a text file. A difference is told as
//   row R, column C: expected "x", shown "y"
// from the first cell that differs, both texts as long as the differing run
// of that row; where only colours differ, each text is followed by its
// attribute in hexadecimal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tools {

// The 25 rows of the cells, each ending with a line feed.
std::string ScreenRowsText(std::string_view cells);

// Whether some row shows `text` (code page 437).
bool ScreenShows(std::string_view cells, std::string_view text);

// Where row `row` (1..25) does not begin with `text` (code page 437).
std::optional<std::string> RowDifference(std::string_view cells, int row, std::string_view text);

// Where the cells differ from the golden cells `want`, colours included.
std::optional<std::string> CellsDifference(std::string_view cells, std::string_view want);

// Where the rows differ from a golden text of the form ScreenRowsText
// writes (blanks at a row's end and missing rows at the end count as blanks).
std::optional<std::string> TextDifference(std::string_view cells, std::string_view want);

}  // namespace tools
