// The colour markup printer: a "~" and the one character after it form a
// code that sets colours, ends the line or stands for a character of its own;
// everything else is printed as it stands.
//
// Each piece of plain text between two codes goes to Screen::Print by itself,
// so the print rule for a text that does not fit the rest of the row applies
// to each piece alone. The printer keeps no state: the colours it selects stay
// the screen's current colours after the call.
#pragma once

#include <string_view>

#include "model/screen.h"

namespace console {

// Prints `text` at the cursor, carrying out its markup codes; adds no line end of its own.
void PrintMarkup(Screen& screen, std::string_view text);

// The most cells `text` prints between two of its line ends, colour codes
// taking none: wider than a row, printing it from column 1 wraps.
int MarkupWidth(std::string_view text);

}  // namespace console
