// Writes the renderer's frames for a long deterministic random session to
// standard output: three colour depths, with and without background erase,
// prints, colours, cursor moves, scrolls of every shape, clears and
// invalidations. A change to the renderer that should not change its bytes
// is checked by comparing the digest of this output before and after
// (bench/render_bytes | md5sum).
#include <cstdio>
#include <random>
#include <string>

#include "console/screen.h"
#include "vt/renderer.h"

int main(int argc, char** argv) {
  using vt::ColourDepth;
  int steps = argc > 1 ? std::stoi(argv[1]) : 20000;
  std::mt19937 random(1234);
  std::string out;
  for (bool erase : {true, false})
    for (ColourDepth depth : {ColourDepth::k256, ColourDepth::kSixteen, ColourDepth::kEight}) {
      console::Screen s;
      vt::Renderer r(depth, erase);
      for (int step = 0; step < steps; ++step) {
        switch (random() % 9) {
          case 0:
            s.Colour(static_cast<int>(random() % 32), static_cast<int>(random() % 8));
            break;
          case 1: {
            std::string text;
            for (int k = random() % 90; k > 0; --k)
              text.push_back(static_cast<char>(random() % 256));
            s.Print(text, random() % 2);
            break;
          }
          case 2:
            s.Locate(static_cast<int>(1 + random() % 24), static_cast<int>(1 + random() % 80));
            break;
          case 3: {
            int top = random() % 25, bottom = top + random() % (25 - top);
            int left = random() % 80, right = left + random() % (80 - left);
            if (random() % 2) left = 0, right = 79;
            s.ScrollWindow(random() % 2, static_cast<int>(random() % 4), top, left, bottom, right,
                           static_cast<std::uint8_t>(random()));
            break;
          }
          case 4:
            s.SetCursorVisible(random() % 2);
            break;
          case 5:
            if (random() % 8 == 0) r.Invalidate();
            break;
          case 6:
            s.Print(std::string(random() % 60, random() % 2 ? ' ' : '\0'), random() % 2);
            break;
          case 7:
            s.SetTextViewport(static_cast<int>(1 + random() % 12),
                              static_cast<int>(13 + random() % 13));
            s.ClearScreen();
            if (random() % 2) s.Print("\n\n\n" + std::string(random() % 100, 'x'));
            s.SetTextViewport();
            break;
          case 8:
            // A viewer's line by line scrolling: many small moves in one frame.
            for (int k = random() % 30; k > 0; --k) s.Print("line " + std::to_string(k) + "\n");
            break;
        }
        if (random() % 3 == 0) {
          r.Render(s, &out);
          std::fwrite(out.data(), 1, out.size(), stdout);
          out.clear();
        }
      }
    }
  return 0;
}
