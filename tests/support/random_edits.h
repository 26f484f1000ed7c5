// A long deterministic random session of the edits the shell makes to a
// screen, for whoever draws its frames: colours, prints of any byte, cursor
// moves, scrolls of every shape (some of the whole width), the cursor shown
// and hidden, runs of blanks, clears of a viewport and a viewer's line by
// line scrolling, and now and then the terminal forgotten.
//
// The sequence is a function of the seed alone, draw for draw: the renderer's
// byte digest (bench/render_bytes) depends on it, so a change to the order or
// the number of draws changes every digest taken before it.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "model/screen.h"

namespace testing_support {

class RandomEdits {
 public:
  // What a step asks of the one drawing the frames, after its edit.
  struct Step {
    bool invalidate = false;  // forget what the terminal shows
    bool render = false;      // draw a frame (one step in three)
  };

  explicit RandomEdits(std::uint32_t seed) : random_(seed) {}

  // Makes the next edit on `s` and says what to do after it.
  Step Next(console::Screen& s) {
    Step step;
    switch (random_() % 9) {
      case 0:
        s.Colour(static_cast<int>(random_() % 32), static_cast<int>(random_() % 8));
        break;
      case 1: {
        std::string text;
        for (int k = random_() % 90; k > 0; --k) text.push_back(static_cast<char>(random_() % 256));
        s.Print(text, random_() % 2);
        break;
      }
      case 2:
        s.Locate(static_cast<int>(1 + random_() % 24), static_cast<int>(1 + random_() % 80));
        break;
      case 3: {
        int top = random_() % 25, bottom = top + random_() % (25 - top);
        int left = random_() % 80, right = left + random_() % (80 - left);
        // Whole rows, as the viewer and printing scroll, are the ones a terminal can scroll.
        if (random_() % 2) left = 0, right = 79;
        s.ScrollWindow(random_() % 2, static_cast<int>(random_() % 4), top, left, bottom, right,
                       static_cast<std::uint8_t>(random_()));
        break;
      }
      case 4:
        s.SetCursorVisible(random_() % 2);
        break;
      case 5:
        if (random_() % 8 == 0) step.invalidate = true;
        break;
      case 6:
        s.Print(std::string(random_() % 60, random_() % 2 ? ' ' : '\0'), random_() % 2);
        break;
      case 7:
        s.SetTextViewport(static_cast<int>(1 + random_() % 12),
                          static_cast<int>(13 + random_() % 13));
        s.ClearScreen();
        if (random_() % 2) s.Print("\n\n\n" + std::string(random_() % 100, 'x'));
        s.SetTextViewport();
        break;
      case 8:
        // A viewer's line by line scrolling: many small moves in one frame.
        for (int k = random_() % 30; k > 0; --k) s.Print("line " + std::to_string(k) + "\n");
        break;
    }
    step.render = random_() % 3 == 0;
    return step;
  }

 private:
  std::mt19937 random_;
};

}  // namespace testing_support
