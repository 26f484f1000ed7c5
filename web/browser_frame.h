// What the page is given to draw: the screen's cells, its rows as text for
// the page's text copy, and the cursor, with a cheap test of whether any of
// it changed since the last frame, so an idle loop hands the page nothing.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen.h"

namespace web {

struct Frame {
  std::uint64_t version = 0;  // the screen's version when the frame was taken
  int cursor_row = 0;         // 0 when the cursor is hidden
  int cursor_column = 0;
  bool operator==(const Frame&) const = default;
};

// The frame a screen shows now.
Frame FrameOf(const console::Screen& screen);

// The 25 rows as UTF-8 text, one line each, trailing blanks dropped.
std::string RowsText(const console::Screen& screen);

// Tells a poll loop that is only waiting from one that is working. The
// shell's key loops poll every few milliseconds and, between keys, do the
// same thing again each pass: reload the user screen from its file and poll.
// In a page nothing else can change the player's files, so a pass that used
// no effect of the host (no clock, sound, program or file handed over) and
// changed no cell will repeat exactly until a key comes: its poll may wait
// for the key itself, and the page sleeps instead of waking every few
// milliseconds. The first poll after any activity always keeps its time limit.
class PollPacer {
 public:
  // The host did something on the program's behalf (not drawing an unchanged frame).
  void Activity() { active_ = true; }
  // The limit to wait with for a poll asked to wait `timeout_ms` (-1: none).
  int Timeout(int timeout_ms);
  // What the wait brought.
  void Waited(int timeout_ms, bool got_key) { idle_poll_ = timeout_ms >= 0 && !got_key; }

 private:
  bool active_ = true;
  bool idle_poll_ = false;  // the last wait was a poll that timed out
};

}  // namespace web
