// Writes the renderer's frames for a long deterministic random session to
// standard output: three colour depths, with and without background erase,
// prints, colours, cursor moves, scrolls of every shape, clears and
// invalidations. A change to the renderer that should not change its bytes
// is checked by comparing the digest of this output before and after
// (bench/render_bytes | md5sum).
#include <cstdio>
#include <string>

#include "model/screen.h"
#include "tests/support/random_edits.h"
#include "vt/renderer.h"

int main(int argc, char** argv) {
  using vt::ColourDepth;
  int steps = argc > 1 ? std::stoi(argv[1]) : 20000;
  // One session runs on through all six renderers, each on a screen of its own.
  testing_support::RandomEdits edits(1234);
  std::string out;
  for (bool erase : {true, false})
    for (ColourDepth depth : {ColourDepth::k256, ColourDepth::kSixteen, ColourDepth::kEight}) {
      console::Screen s;
      vt::Renderer r(depth, erase);
      for (int step = 0; step < steps; ++step) {
        testing_support::RandomEdits::Step next = edits.Next(s);
        if (next.invalidate) r.Invalidate();
        if (next.render) {
          r.Render(s, &out);
          std::fwrite(out.data(), 1, out.size(), stdout);
          out.clear();
        }
      }
    }
  return 0;
}
