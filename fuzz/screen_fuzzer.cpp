// Screen images through the renderer: a fuzzed run of screen changes (memory
// images loaded, scrolls, printing, colours and the cursor) and frames, each
// frame played on a model VT100. After the last frame the terminal shows the
// screen cell for cell with the cursor where the screen has it, and the
// renderer never sent what terminals disagree on.
#include <algorithm>
#include <string>

#include "console/cp437.h"
#include "console/runtime_error.h"
#include "console/screen.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/vt_model.h"
#include "vt/renderer.h"

namespace {

using vt::ColourDepth;

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  int Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string Bytes(std::size_t n) {
    n = std::min(n, size_ - std::min(at_, size_));
    std::string out(reinterpret_cast<const char*>(data_) + at_, n);
    at_ += n;
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// What the terminal must show for a cell, in the model terminal's terms.
testing_support::Vt::Glyph Expected(const console::Cell& cell, ColourDepth depth) {
  int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 7;
  testing_support::Vt::Glyph g;
  g.cp = console::Cp437ToUnicode(cell.ch);
  g.blink = (cell.attr & 0x80) != 0;
  if (depth == ColourDepth::k256) {
    g.fg = vt::Xterm256Colour(fg), g.bg = vt::Xterm256Colour(bg);
  } else {
    g.fg = vt::AnsiColour(fg & 7) + (fg & 8), g.bg = vt::AnsiColour(bg);
  }
  return g;
}

void CheckShows(const testing_support::Vt& vt, const console::Screen& s, ColourDepth depth) {
  if (!vt.errors.empty()) fuzz::Fail("the renderer sent: " + vt.errors);
  for (int r = 1; r <= console::kRows; ++r)
    for (int c = 1; c <= console::kColumns; ++c) {
      testing_support::Vt::Glyph want = Expected(s.At(r, c), depth);
      const testing_support::Vt::Glyph& got = vt.cells[r - 1][c - 1];
      bool blank = want.cp == U' ';
      if (got.cp != want.cp || got.bg != want.bg ||
          (!blank && (got.fg != want.fg || got.blink != want.blink)))
        fuzz::Fail("cell " + std::to_string(r) + "," + std::to_string(c) + " differs");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const ColourDepth depth = static_cast<ColourDepth>(in.Byte() % 3);
  vt::Renderer renderer(depth);
  testing_support::Vt vt;
  console::Screen screen;
  auto frame = [&] {
    std::string out;
    renderer.Render(screen, &out);
    vt.Play(out);
  };
  for (int ops = 0; !in.done() && ops < 256; ++ops) {
    try {
      switch (in.Byte() % 7) {
        case 0: {
          std::size_t n = in.Byte() | (in.Byte() << 8);
          screen.LoadMemoryImage(in.Bytes(n));
          break;
        }
        case 1: {
          bool up = in.Byte() & 1;
          int lines = in.Byte() % 27;
          int top = in.Byte(), left = in.Byte(), bottom = in.Byte(), right = in.Byte();
          screen.ScrollWindow(up, lines, top % 26, left % 81, bottom % 26, right % 81,
                              static_cast<std::uint8_t>(in.Byte()));
          break;
        }
        case 2:
          screen.Print(in.Bytes(in.Byte() % 100), in.Byte() & 1);
          break;
        case 3:
          screen.Colour(in.Byte() % 32, in.Byte() % 16);
          screen.Locate(1 + in.Byte() % 25, 1 + in.Byte() % 80);
          screen.SetCursorVisible(in.Byte() & 1);
          break;
        case 4: {
          int top = 1 + in.Byte() % 25;
          screen.SetTextViewport(top, std::max(top, 1 + in.Byte() % 25));
          screen.ClearScreen();
          screen.SetTextViewport();
          break;
        }
        case 5:
          frame();
          break;
        case 6:
          renderer.Invalidate();
          frame();
          break;
      }
    } catch (const console::RuntimeError&) {
      // A short image header or a row outside the viewport: the screen is as it was.
    }
  }
  frame();
  CheckShows(vt, screen, depth);
  fuzz::Check(vt.cursor_shown == screen.CursorVisible(), "the cursor's visibility");
  if (screen.CursorVisible())
    fuzz::Check(vt.row == screen.CursorRow() && vt.col == screen.CursorColumn(),
                "the cursor stands elsewhere");
  return 0;
}
