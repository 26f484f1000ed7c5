#include "viewer/text_viewer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "archive/wad_format.h"
#include "console/console.h"
#include "model/colours.h"
#include "model/keys.h"
#include "model/runtime_error.h"

namespace viewer {

namespace {

using console::kBlue;
using console::kLightBlue;
using console::kLightCyan;
using console::kLightGrey;
using console::kWhite;
using console::kYellow;

constexpr int kTextRows = 22;
constexpr int kTextColumn = 3;
constexpr int kShownCharacters = 77;
constexpr int kFirstTrackRow = 2;
constexpr int kLastTrackRow = 21;
constexpr int kLongestLine = 1 + archive::kMaxTextLineLength;  // length byte and characters
// The index is built from reads of this size, not one read per line.
constexpr std::int64_t kIndexBlock = 64 * 1024;

// Code page 437 characters of the frame.
constexpr char kUpArrow = 24;
constexpr char kDownArrow = 25;

// The keys the viewer acts on, for a host that offers them.
const console::KeyOffer& ViewerKeys() {
  static const console::KeyOffer offer = console::KeyOffer::Keys(
      {console::Key::Extended(console::kUp), console::Key::Extended(console::kDown),
       console::Key::Extended(console::kPgUp), console::Key::Extended(console::kPgDn),
       console::Key::Extended(console::kHome), console::Key::Extended(console::kEnd),
       console::Key(console::kEsc)});
  return offer;
}
constexpr char kTrack = '\xB1';
constexpr char kThumb = '\xDB';
constexpr char kSeparator = '\xDD';
constexpr char kUpperHalf = '\xDF';
constexpr char kLeftOrnaments[] = "\xDF\xDB\xB2\xB1\xB0";
constexpr char kRightOrnaments[] = "\xB0\xB1\xB2\xDB\xDF";
constexpr char kHelpText[] =
    " Up/Dn, PgUp/PgDn, and Home/End move around... go figure, huh? -Pelko ";

using console::kEsc;

// Where each line's length byte lies. Positions are kept as 32-bit offsets
// from the first line: the lines of the largest text span at most 4 MB, so an
// offset cannot overflow wherever the entry lies in the archive.
class LineIndex {
 public:
  // Indexes `count` lines (1..kMaxLines) from position `first`; error 7 without memory.
  LineIndex(console::FileTable& files, int file_number, std::int64_t first, std::int32_t count)
      : files_(files), file_number_(file_number), first_(first), count_(count) {
    offsets_.reset(new (std::nothrow) std::uint32_t[count]);
    if (!offsets_) throw console::RuntimeError(console::kOutOfMemory);
    // One block holds many length bytes; the next block starts at the first
    // length byte that the last one did not reach, however long the lines run.
    std::string block;
    std::int64_t block_start = first;
    std::uint32_t offset = 0;
    for (std::int32_t k = 0; k < count; ++k) {
      offsets_[k] = offset;
      std::int64_t q = first + offset;
      if (q - block_start >= static_cast<std::int64_t>(block.size())) {
        std::int64_t wanted = std::min<std::int64_t>(
            kIndexBlock, static_cast<std::int64_t>(count - k) * kLongestLine);
        block = files_.ReadAt(file_number_, q, wanted);
        block_start = q;
      }
      offset += 1 + static_cast<std::uint8_t>(block[q - block_start]);
    }
  }

  std::int64_t Position(std::int32_t line) const { return first_ + offsets_[line - 1]; }
  std::int32_t count() const { return count_; }

  // Draws lines first..last into rows row..: each at column 3, cut to 77
  // characters, in the current colours. One read covers them all.
  void DrawLines(console::Screen& screen, std::int32_t first, std::int32_t last, int row) {
    if (first > last) return;
    std::int64_t from = Position(first);
    std::int64_t to = Position(last) + 1 + kShownCharacters;
    std::string bytes = files_.ReadAt(file_number_, from, to - from);
    for (std::int32_t n = first; n <= last; ++n, ++row) {
      std::size_t at = static_cast<std::size_t>(Position(n) - from);
      int length = std::min<int>(static_cast<std::uint8_t>(bytes[at]), kShownCharacters);
      screen.Locate(row, kTextColumn);
      screen.Print(std::string_view(bytes).substr(at + 1, length));
    }
  }

 private:
  console::FileTable& files_;
  int file_number_;
  std::int64_t first_;
  std::int32_t count_;
  std::unique_ptr<std::uint32_t[]> offsets_;
};

// The 22 lines from top line `top` (as many as there are) into the text area.
void DrawPage(console::Screen& screen, LineIndex& index, std::int32_t top) {
  std::int32_t last = std::min<std::int64_t>(std::int64_t{top} + kTextRows - 1, index.count());
  index.DrawLines(screen, top, last, 1);
}

// Moves the text area (rows 1..22, columns 3..80) by `lines`, blanking in black on black.
void ScrollTextArea(console::Screen& screen, bool up, int lines) {
  screen.ScrollWindow(up, lines, 0, kTextColumn - 1, kTextRows - 1, console::kColumns - 1, 0);
}

void DrawFrame(console::Screen& screen, std::string_view title) {
  screen.Colour(kLightCyan);
  screen.Print(std::string(1, kUpArrow));
  screen.Colour(kWhite);
  screen.Print(std::string(1, kSeparator));
  for (int row = kFirstTrackRow; row <= kLastTrackRow; ++row) {
    screen.Locate(row, 1);
    screen.Colour(kLightBlue);
    screen.Print(std::string(1, kTrack));
    screen.Colour(kWhite);
    screen.Print(std::string(1, kSeparator), true);
  }
  screen.Colour(kLightCyan);
  screen.Print(std::string(1, kDownArrow));
  screen.Colour(kWhite);
  screen.Print(std::string(1, kSeparator), true);
  screen.Locate(23, 1);
  screen.Print(std::string(console::kColumns, kUpperHalf), true);
  screen.Locate(24, 1);
  screen.Colour(kBlue);
  screen.Print(kLeftOrnaments);
  screen.Colour(kLightCyan);
  screen.Print(kHelpText);
  screen.Colour(kBlue);
  screen.Print(kRightOrnaments);
  screen.Locate(25, 2);
  screen.Colour(kYellow, kBlue);
  screen.Print(std::string(title) + std::string(11, ' '));
  screen.Colour(kLightGrey, 0);
}

void PutThumb(console::Screen& screen, int row, bool shown) {
  screen.Locate(row, 1);
  screen.Colour(shown ? kYellow : kLightBlue);
  screen.Print(std::string(1, shown ? kThumb : kTrack));
  screen.Colour(kLightGrey);
}

}  // namespace

int ThumbRow(std::int32_t top, std::int32_t count) {
  double row = std::nearbyint(static_cast<double>(top) / count * 20);
  if (row < kFirstTrackRow) row = kFirstTrackRow;
  if (row > kLastTrackRow || std::int64_t{top} >= std::int64_t{count} - 22) row = kLastTrackRow;
  return static_cast<int>(row);
}

void ViewTextEntry(console::Console& con, int file_number, std::int32_t position,
                   std::int32_t start_line, std::string_view title) {
  console::Screen& screen = con.screen();
  std::int32_t count =
      archive::ReadInt32(con.files().ReadAt(file_number, archive::TextCountPosition(position),
                                            archive::kTextCountSize),
                         0);
  std::int32_t top = start_line < 1 || start_line > count ? 1 : start_line;
  if (!archive::IsTextLineCount(count)) throw console::RuntimeError(archive::kBadTextLineCount);
  LineIndex index(con.files(), file_number, archive::TextLinesPosition(position), count);

  screen.ClearScreen();
  DrawFrame(screen, title);
  DrawPage(screen, index, top);
  // The last top line that still fills the text area, or 1 for a short text.
  const std::int32_t last_top = std::max(count - (kTextRows - 1), 1);
  PutThumb(screen, ThumbRow(top, count), true);

  for (;;) {
    con.Reached({console::ResumePoint::Kind::kText, std::string(title), top});
    // Nothing changes the viewer's screen but a key, so it waits for one.
    const console::Key key = con.WaitKey(ViewerKeys());
    if (!key.extended()) {
      if (key.character() == kEsc) break;
      continue;
    }
    // The thumb is erased and drawn again only where it moves, so a key
    // that leaves it in its row changes no cell of the scroll bar.
    const int thumb = ThumbRow(top, count);
    switch (key.scan()) {
      case console::kUp:
        if (top > 1) {
          --top;
          ScrollTextArea(screen, false, 1);
          index.DrawLines(screen, top, top, 1);
        }
        break;
      case console::kDown:
        if (top < count - (kTextRows - 1)) {
          ++top;
          ScrollTextArea(screen, true, 1);
          index.DrawLines(screen, top + kTextRows - 1, top + kTextRows - 1, kTextRows);
        }
        break;
      case console::kPgUp:
        if (top - kTextRows > 0) {
          top -= kTextRows;
          ScrollTextArea(screen, false, kTextRows);
          DrawPage(screen, index, top);
        }
        break;
      case console::kPgDn:
        top = std::max(std::min(top + kTextRows, count - (kTextRows - 1)), 1);
        ScrollTextArea(screen, true, kTextRows);
        DrawPage(screen, index, top);
        break;
      case console::kHome:
        top = 1;
        ScrollTextArea(screen, false, kTextRows);
        DrawPage(screen, index, top);
        break;
      case console::kEnd:
        top = last_top;
        ScrollTextArea(screen, false, kTextRows);
        DrawPage(screen, index, top);
        break;
      default:
        break;
    }
    if (const int moved = ThumbRow(top, count); moved != thumb) {
      PutThumb(screen, thumb, false);
      PutThumb(screen, moved, true);
    }
  }
  screen.ClearScreen();
}

}  // namespace viewer
