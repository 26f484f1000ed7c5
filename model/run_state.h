// Where a run of the shell is, and the small text through which a run that
// "wadpack dev" starts hands that on to the run after it.
//
// A place is a screen entry on show or a text entry in the viewer from a top
// line; entry names are as stored (code page 437), blanks trimmed. The text
// holds one "word value" line per fact and is read leniently: an unknown or
// malformed line is skipped, so a stale or damaged file only loses facts,
// and a place that cannot be written on one line (a name holding a line
// break) is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

struct ResumePoint {
  enum class Kind { kScreen, kText };
  Kind kind = Kind::kScreen;
  std::string entry;
  std::int32_t line = 1;  // the viewer's top line; 1 for a screen
  bool operator==(const ResumePoint&) const = default;
};

struct RunState {
  char sound_card = '\0';            // the answer to the sound-card question, '1'..'9'; NUL: ask
  std::optional<ResumePoint> place;  // where to begin; nothing: the normal start
  std::string notice;                // UTF-8 lines to show over the screen; empty: none
  bool operator==(const RunState&) const = default;
};

// The text form of a state: "sound-card D", "screen NAME" or "text LINE NAME",
// and one "notice LINE" per line of the notice.
std::string FormatRunState(const RunState& state);
// Reads that text; what it cannot take is skipped.
RunState ParseRunState(std::string_view text);

}  // namespace console
