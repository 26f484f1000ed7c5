// How many colours the terminal shows, from terminfo and the environment.
//
// terminfo's "colors" for TERM is the first word; COLORTERM (set by terminals
// that do direct colour) raises it to 256, and the terminal's name stands in
// when terminfo has no entry for it.
#pragma once

#include <string_view>

#include "terminal/renderer.h"

namespace terminal {

// terminfo's colour count for TERM; -1 when TERM or its entry is unknown.
int TerminfoColours();
// The depth to draw with, given terminfo's count (-1: none) and TERM and COLORTERM.
ColourDepth ChooseColourDepth(int terminfo_colours, std::string_view term,
                              std::string_view colorterm);

}  // namespace terminal
