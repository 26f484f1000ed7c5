// Screen images through the renderer: a fuzzed run of screen changes (memory
// images loaded, scrolls, printing, colours and the cursor) and frames, at
// any colour depth and for a terminal lacking any of the sequences beyond
// cursor addressing and SGR, each frame played on a model VT100. After the
// last frame the terminal shows the screen cell for cell with the cursor
// where the screen has it, and the renderer never sent what terminals
// disagree on nor a sequence the terminal lacks.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_support.h"
#include "model/cp437.h"
#include "model/runtime_error.h"
#include "model/screen.h"
#include "tests/support/shown_screen.h"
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

void CheckShows(const testing_support::Vt& vt, const console::Screen& s, ColourDepth depth) {
  if (!vt.errors.empty()) fuzz::Fail("the renderer sent: " + vt.errors);
  const std::string wrong = testing_support::CellsShownWrong(vt, s, depth, 1);
  if (!wrong.empty()) fuzz::Fail(wrong);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const ColourDepth depth = static_cast<ColourDepth>(in.Byte() % 4);
  // The sequences the terminal lacks, one bit each; the model refuses them.
  const int lacks = in.Byte();
  vt::Operations ops;
  testing_support::Vt vt;
  auto lack = [&](int bit, bool* operation, const char* finals) {
    if (lacks & bit) *operation = false, vt.lacking += finals;
  };
  lack(1, &ops.erase_characters, "X");
  lack(2, &ops.insert_delete_lines, "LM");
  lack(4, &ops.scroll_region, "r");
  lack(8, &ops.reverse_index, "");
  lack(16, &ops.vertical_address, "d");
  lack(32, &ops.horizontal_address, "G");
  lack(64, &ops.relative_moves, "ABCD");
  lack(128, &ops.cursor_visibility, "hl");
  vt.lacks_reverse_index = !ops.reverse_index;
  vt::Renderer renderer(depth, true, ops);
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
  // A terminal that cannot hide its cursor shows it wherever the last write left it.
  if (ops.cursor_visibility)
    fuzz::Check(vt.cursor_shown == screen.CursorVisible(), "the cursor's visibility");
  if (screen.CursorVisible())
    fuzz::Check(vt.row == screen.CursorRow() && vt.col == screen.CursorColumn(),
                "the cursor stands elsewhere");
  return 0;
}
