// What the terminal can do, where it decides what the user sees: cursor
// addressing, how many colours (up to direct colour), whether erasing fills
// with the current background, and which sequences beyond cursor addressing
// and SGR it takes.
//
// terminfo's entry for TERM speaks first (the device reads it; this is the
// decision alone, so it runs without a terminal). The terminal's name stands
// in where terminfo has no entry or says too little: the common emulators all
// do the sixteen ANSI colours, and xterm, the Linux console and tmux
// erase in the current background, tmux although its entry does not say so.
// A terminal nothing is known of is drawn so that it shows the right colours
// either way, at the price of some bytes, and is taken to have every
// sequence xterm has; a known one gets the sequences its entry lists, and
// those a terminal it is known to be has beyond its entry (kKnownTerminals):
// tmux by $TMUX (outside GNU screen), any of them by the name it gives in
// answer to the start-up question.
//
// Direct colour comes from COLORTERM ("truecolor" or "24bit"), terminfo's
// RGB or Tc, or the terminal's answer to a question at start
// (vt/colour_query.h), asked only of terminals terminfo knows to have colours.
// Inside GNU screen (STY set, also further in, as under a tmux started in
// it) COLORTERM is not believed: it is inherited from the terminal outside,
// and screen 4 drops every direct colour it is sent; the question or
// terminfo decides there.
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
  bool direct_colour = false;      // RGB (in any of its forms) or Tc
  // The sequences the entry has (vt::Operations tells what each is for).
  bool erase_characters = false;     // ech
  bool insert_delete_lines = false;  // il and dl
  bool scroll_region = false;        // csr
  bool reverse_index = false;        // ri
  bool vertical_address = false;     // vpa
  bool horizontal_address = false;   // hpa
  bool relative_moves = false;       // cuu, cud, cuf and cub
  bool cursor_visibility = false;    // civis and cnorm
};

// The depth to draw with, given terminfo's count (-1: none), whether its
// entry says direct colour, and TERM and COLORTERM.
ColourDepth ChooseColourDepth(int terminfo_colours, std::string_view term,
                              std::string_view colorterm, bool terminfo_direct = false);
// A terminal whose sequences are known whatever terminfo's entry says: its
// name as it gives it (XTVERSION: "tmux 3.3a", "xterm(390)"), and the
// sequences it has that its entries may leave out.
struct KnownTerminal {
  std::string_view name;
  Operations has;
};
// tmux has understood all of these for many releases, though its entries
// (tmux-256color, screen) list no ech; the others are the emulators whose
// answer names them, each with every sequence used here.
inline constexpr KnownTerminal kKnownTerminals[] = {
    {"tmux", Operations{}}, {"xterm", Operations{}},   {"kitty", Operations{}},
    {"foot", Operations{}}, {"WezTerm", Operations{}},
};
// Whether the terminal is tmux by the environment: TMUX set, outside GNU
// screen, and TERM one of tmux's own ("tmux...", "screen..."); a TERM set
// otherwise by hand, or by a terminal started from within tmux, stands.
bool TmuxByEnvironment(std::string_view term, bool in_tmux, bool in_screen);
// `ops` with the sequences of the known terminal that `name` (a reply's or
// "tmux") names; `ops` alone for any other name.
Operations WithKnownTerminal(Operations ops, std::string_view name);

// COLORTERM as far as it speaks for the terminal the shell draws on: nothing
// inside GNU screen (`in_screen`: STY is set).
std::string_view TrustedColorterm(std::string_view colorterm, bool in_screen);
// The sequences to use: the entry's, or all of them for a TERM terminfo does not know.
Operations ChooseOperations(const TerminfoEntry& entry);
// Whether to ask the terminal at start whether it does direct colour: not
// when the depth is already direct, nor of a terminal terminfo does not
// know or gives no colours, nor of the Linux console (which takes no
// device control strings).
bool WorthAskingForDirectColour(const TerminfoEntry& entry, ColourDepth depth,
                                std::string_view term);
// Whether the terminal fills erased cells with the current background.
// `in_tmux` and `in_screen`: TMUX and STY are set (tmux calls itself "screen"
// to programs that know no "tmux").
bool ErasesInBackground(const TerminfoEntry& entry, std::string_view term, bool in_tmux,
                        bool in_screen);

}  // namespace vt
