#include "vt/capabilities.h"

namespace vt {

namespace {

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

}  // namespace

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
    if (StartsWith(term, family)) return ColourDepth::kSixteen;
  return ColourDepth::kEight;
}

bool ErasesInBackground(const TerminfoEntry& entry, std::string_view term, bool in_tmux,
                        bool in_screen) {
  if (entry.known && entry.background_erase) return true;
  for (std::string_view family : {"xterm", "linux", "tmux"})
    if (StartsWith(term, family)) return true;
  // "screen" is GNU screen, which erases in its own colours, or tmux under
  // its old name; only tmux alone says which.
  return StartsWith(term, "screen") && in_tmux && !in_screen;
}

}  // namespace vt
