// What the terminal can do, where it decides what the user sees: cursor
// addressing, how many colours, and whether erasing fills with the current
// background.
//
// terminfo's entry for TERM speaks first (the device reads it; this is the
// decision alone, so it runs without a terminal). The terminal's name stands
// in where terminfo has no entry or says too little: the common emulators all
// do the sixteen ANSI colours, COLORTERM (set by terminals that do direct
// colour) raises the colours to 256, and xterm, the Linux console and tmux
// erase in the current background, tmux although its entry does not say so.
// A terminal nothing is known of is drawn so that it shows the right colours
// either way, at the price of some bytes.
#pragma once

#include <string_view>

#include "vt/renderer.h"

namespace vt {

// What terminfo says of TERM's terminal; `known` is false when TERM is unset
// or has no entry, and the other fields then say nothing.
struct TerminfoEntry {
  bool known = false;
  bool cursor_addressing = false;  // cup
  int colours = -1;                // colors; -1 when absent
  bool background_erase = false;   // bce
};

// The depth to draw with, given terminfo's count (-1: none) and TERM and COLORTERM.
ColourDepth ChooseColourDepth(int terminfo_colours, std::string_view term,
                              std::string_view colorterm);
// Whether the terminal fills erased cells with the current background.
// `in_tmux` and `in_screen`: TMUX and STY are set (tmux calls itself "screen"
// to programs that know no "tmux").
bool ErasesInBackground(const TerminfoEntry& entry, std::string_view term, bool in_tmux,
                        bool in_screen);

}  // namespace vt
