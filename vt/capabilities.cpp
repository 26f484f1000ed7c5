/*
 * Decides which colours and sequences to use for a terminal, purely from the arguments: nothing
 * here reads the environment or keeps state. ChooseOperations gives a starting set that
 * WithKnownTerminal can only widen, and the depth that WorthAskingForDirectColour takes is the
 * kind ChooseColourDepth returns.
 */
#include "vt/capabilities.h"

namespace vt {

namespace {

bool StartsWith(std::string_view text, std::string_view start) {
  // substr stops at the end of a shorter text, which then simply compares unequal.
  return text.substr(0, start.size()) == start;
}

}  // namespace

// The tests run from the deepest colour down and the first match wins. TERM "xterm" with a count
// of 8 gives kEight, because the count is tested before the family names; with -1 it fails every
// count test and gets kSixteen by name.
ColourDepth ChooseColourDepth(int terminfo_colours, std::string_view term,
                              std::string_view colorterm, bool terminfo_direct) {
  auto has = [](std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
  };
  if (has(colorterm, "truecolor") || has(colorterm, "24bit") || terminfo_direct)
    return ColourDepth::kDirect;
  // The name can raise the count: "screen-256color" gives k256 even when terminfo reports 8 or
  // nothing.
  if (terminfo_colours >= 256 || has(term, "256col")) return ColourDepth::k256;
  if (terminfo_colours >= 16) return ColourDepth::kSixteen;
  if (terminfo_colours >= 8) return ColourDepth::kEight;
  // No terminfo entry: the common emulators all do the sixteen ANSI colours.
  for (std::string_view family : {"xterm", "screen", "tmux", "rxvt", "vte", "konsole"})
    if (StartsWith(term, family)) return ColourDepth::kSixteen;
  return ColourDepth::kEight;
}

Operations WithKnownTerminal(Operations ops, std::string_view name) {
  for (const KnownTerminal& known : kKnownTerminals) {
    // The name, then the end, a blank or the version in parentheses.
    if (!StartsWith(name, known.name)) continue;
    std::string_view rest = name.substr(known.name.size());
    // "tmux 3.3a" and "xterm(390)" pass, while a longer word that merely begins with a known name
    // does not.
    if (!rest.empty() && rest[0] != ' ' && rest[0] != '(') continue;
    const Operations& has = known.has;
    // Each flag is or-ed, so a sequence the caller already had is never taken away.
    ops.erase_characters = ops.erase_characters || has.erase_characters;
    ops.insert_delete_lines = ops.insert_delete_lines || has.insert_delete_lines;
    ops.scroll_region = ops.scroll_region || has.scroll_region;
    ops.reverse_index = ops.reverse_index || has.reverse_index;
    ops.vertical_address = ops.vertical_address || has.vertical_address;
    ops.horizontal_address = ops.horizontal_address || has.horizontal_address;
    ops.relative_moves = ops.relative_moves || has.relative_moves;
    ops.cursor_visibility = ops.cursor_visibility || has.cursor_visibility;
  }
  return ops;
}

bool TmuxByEnvironment(std::string_view term, bool in_tmux, bool in_screen) {
  return in_tmux && !in_screen && (StartsWith(term, "tmux") || StartsWith(term, "screen"));
}

std::string_view TrustedColorterm(std::string_view colorterm, bool in_screen) {
  // With nothing passed on, ChooseColourDepth is left to decide from terminfo and TERM.
  return in_screen ? std::string_view() : colorterm;
}

Operations ChooseOperations(const TerminfoEntry& entry) {
  // An unknown entry's flags are all false by default and mean nothing, so copying them would
  // switch every sequence off.
  if (!entry.known) return Operations{};
  Operations ops;
  // A sequence added to Operations needs a line here and in WithKnownTerminal; without one here it
  // keeps its default whatever the entry says.
  ops.erase_characters = entry.erase_characters;
  ops.insert_delete_lines = entry.insert_delete_lines;
  ops.scroll_region = entry.scroll_region;
  ops.reverse_index = entry.reverse_index;
  ops.vertical_address = entry.vertical_address;
  ops.horizontal_address = entry.horizontal_address;
  ops.relative_moves = entry.relative_moves;
  ops.cursor_visibility = entry.cursor_visibility;
  return ops;
}

bool WorthAskingForDirectColour(const TerminfoEntry& entry, ColourDepth depth,
                                std::string_view term) {
  // An absent count is -1 and so fails the test for 8.
  return entry.known && entry.colours >= 8 && depth != ColourDepth::kDirect &&
         !StartsWith(term, "linux");
}

bool ErasesInBackground(const TerminfoEntry& entry, std::string_view term, bool in_tmux,
                        bool in_screen) {
  // Only a yes from the entry settles it; without one, the name is still tried.
  if (entry.known && entry.background_erase) return true;
  for (std::string_view family : {"xterm", "linux", "tmux"})
    if (StartsWith(term, family)) return true;
  // "screen" is GNU screen, which erases in its own colours, or tmux under
  // its old name; only tmux alone says which.
  return StartsWith(term, "screen") && in_tmux && !in_screen;
}

}  // namespace vt
