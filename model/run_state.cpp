/*
 * Writes a run's state as one line per fact and reads such lines back. The writer leaves out a
 * sound card or place it cannot express, and the reader starts from the default state and fills in
 * what it understands. Lines of different kinds may therefore come in any order, and a later valid
 * place replaces an earlier one.
 */
#include "model/run_state.h"

#include <charconv>

namespace console {

namespace {

bool OneLine(std::string_view text) { return text.find('\n') == std::string_view::npos; }

}  // namespace

std::string FormatRunState(const RunState& state) {
  std::string text;
  if (state.sound_card >= '1' && state.sound_card <= '9')
    text += std::string("sound-card ") + state.sound_card + "\n";
  if (state.place && !state.place->entry.empty() && OneLine(state.place->entry)) {
    if (state.place->kind == ResumePoint::Kind::kScreen)
      text += "screen " + state.place->entry + "\n";
    else
      text += "text " + std::to_string(state.place->line) + " " + state.place->entry + "\n";
  }
  // Every line of the notice, an empty one or one ending in a carriage return as well.
  if (!state.notice.empty()) {
    std::size_t start = 0;
    // A notice "a\n" gives two lines, "notice a" and "notice " with nothing after the blank, so
    // its final line break survives the trip.
    for (;;) {
      std::size_t end = state.notice.find('\n', start);
      text += "notice " + state.notice.substr(start, end - start) + "\n";
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return text;
}

RunState ParseRunState(std::string_view text) {
  RunState state;
  bool notice = false;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Only the first blank separates, so blanks inside an entry name stay in the value.
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) continue;
    std::string_view word = line.substr(0, blank);
    std::string_view value = line.substr(blank + 1);
    if (word == "sound-card") {
      if (value.size() == 1 && value[0] >= '1' && value[0] <= '9') state.sound_card = value[0];
    } else if (word == "screen") {
      if (!value.empty())
        state.place = ResumePoint{ResumePoint::Kind::kScreen, std::string(value), 1};
    } else if (word == "text") {
      std::size_t gap = value.find(' ');
      if (gap == std::string_view::npos || gap + 1 == value.size()) continue;
      std::int32_t number = 0;
      auto [rest, error] = std::from_chars(value.data(), value.data() + gap, number);
      // The number must fill the whole field before the blank: "12x" stops at x and is skipped, as
      // is a number too large for 32 bits.
      if (error != std::errc() || rest != value.data() + gap || number < 1) continue;
      state.place =
          ResumePoint{ResumePoint::Kind::kText, std::string(value.substr(gap + 1)), number};
    } else if (word == "notice") {
      // A flag is needed because the first notice line may be empty; testing the text for
      // emptiness would lose the break after it.
      if (notice) state.notice += '\n';
      state.notice += value;
      notice = true;
    }
  }
  return state;
}

}  // namespace console
