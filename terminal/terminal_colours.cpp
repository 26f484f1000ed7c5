#include "terminal/terminal_colours.h"

// terminfo's header defines many short macros; it is kept to this file.
#include <term.h>

namespace terminal {

int TerminfoColours() {
  int status = 0;
  if (setupterm(nullptr, 1, &status) != 0) return -1;
  int colours = tigetnum(const_cast<char*>("colors"));
  del_curterm(cur_term);
  return colours >= 0 ? colours : -1;
}

ColourDepth ChooseColourDepth(int terminfo_colours, std::string_view term,
                              std::string_view colorterm) {
  auto has = [](std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
  };
  if (has(colorterm, "truecolor") || has(colorterm, "24bit")) return ColourDepth::k256;
  if (terminfo_colours >= 256 || has(term, "256col")) return ColourDepth::k256;
  if (terminfo_colours >= 16) return ColourDepth::kSixteen;
  if (terminfo_colours >= 8) return ColourDepth::kEight;
  // No terminfo entry: the common emulators all do the sixteen ANSI colours.
  for (std::string_view family : {"xterm", "screen", "tmux", "rxvt", "vte", "konsole"})
    if (term.substr(0, family.size()) == family) return ColourDepth::kSixteen;
  return ColourDepth::kEight;
}

}  // namespace terminal
