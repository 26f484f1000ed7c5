// An animated GIF of a play run: 640 x 400 pixels, each cell 8 x 16 from the
// glyphs `wadpack render` draws, in the CGA's 16 colours (the palette index
// of a pixel is its colour number), looping for ever. A PictureStyle
// (render.h) may ask for the VGA's 9-pixel cells (720 pixels wide: the ninth
// column repeats the eighth for 0xC0..0xDF, else it is the background), the
// DOS aspect (480 or 540 pixels tall: row Y of the picture shows row
// Y * 400 / height of the screen's pixels, rounded down, so every row is a
// whole row of the screen's) and iCE colours (the attribute's top bit a
// bright background: nothing blinks).
//
// Each frame is a screen as the run showed it, held as long as the virtual
// clock held it: a frame's delay is the difference of its end and start
// times each rounded to 10 ms, so the delays add up to the run's length
// rounded likewise however many frames there are. A screen shown for less
// than that rounding shows in no frame, but for the last, which always does,
// and which a run that ends as it appears holds kLastFrameSeconds (a viewer
// that loops would show it only for a blink). While a held screen
// has blinking cells it alternates, every 16 frames of a 60 Hz display as on the PC, between them
// drawn and them showing only their background, beginning drawn; the run's last frame shows them
// drawn, as `wadpack render` does. A screen blinks for kLongestBlinkSeconds of a hold at most and
// shows them drawn for the rest of it (cut_blinks() tells how often), so a long hold costs a
// bounded number of frames. A frame carries only the rectangle of cells that differ from the
// frame before it (the first frame is whole), and the frames before it stay.
// Each frame goes to the output once its delay is known, so a recording
// holds no more than the frame it is making.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/atomic_output.h"
#include "tools/media/play.h"
#include "tools/media/render.h"

namespace tools {

inline constexpr int kGifWidth = 640;  // with the default style
inline constexpr int kGifHeight = 400;
// The blink's phase: 16 frames of a 60 Hz display.
inline constexpr double kBlinkPhaseSeconds = 16.0 / 60.0;
// How long the last screen holds when the run ends as it appears.
inline constexpr double kLastFrameSeconds = 2;
// How long one held screen blinks at most: two minutes, 450 phases.
inline constexpr double kLongestBlinkSeconds = 450 * kBlinkPhaseSeconds;

// The GIF's LZW code stream (sub-blocks, ended by an empty one) of pixel
// indices below 1 << min_code_size.
std::string GifLzw(const std::vector<std::uint8_t>& pixels, int min_code_size);

class GifRecorder : public PlayObserver {
 public:
  // Writes the file to `out`, its header first.
  GifRecorder(const GlyphBitmaps& glyphs, ByteOutput& out, const PictureStyle& style = {});
  // Keeps the file in memory, for bytes().
  explicit GifRecorder(const GlyphBitmaps& glyphs, const PictureStyle& style = {});
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;
  void Frame(const console::Screen& screen, double seconds, int bells) override;
  void End(double seconds) override;
  // The file kept in memory, complete once End has been called.
  const std::string& bytes() const { return kept_.bytes(); }
  // The frames written so far.
  int frames() const { return frames_; }
  // The held screens whose blinking stopped after kLongestBlinkSeconds.
  int cut_blinks() const { return cut_blinks_; }

 private:
  // A screen's cells as shown in one blink phase: blinking cells hidden or not.
  std::string Shown(const std::string& cells, bool blink_on) const;
  // Tells the frames of `cells` held from `from` to `to` (centiseconds).
  void Hold(const std::string& cells, std::int64_t from, std::int64_t to, bool last);
  // Tells one frame; `always` even when it is held for no time (the run's last).
  void Show(const std::string& shown, std::int64_t from, std::int64_t to, bool always);
  void WritePending();
  void WriteHeader();

  // The first row of pixels of the picture that shows a row of the screen's pixels.
  int PictureRow(int screen_pixel_row) const;
  // The colour of pixel x (0 .. letter width - 1), glyph row y, of a cell.
  std::uint8_t Pixel(unsigned char ch, unsigned char attr, int x, int y) const;

  const GlyphBitmaps& glyphs_;
  const PictureStyle style_;
  StringOutput kept_;
  ByteOutput& out_;
  int frames_ = 0;
  int cut_blinks_ = 0;
  std::string held_;             // the screen's cells being held
  std::int64_t held_since_ = 0;  // microseconds
  bool holding_ = false;
  std::string previous_;  // cells as the last frame left the picture
  // The frame written once its delay is known: its rectangle in cells and code stream.
  bool pending_ = false;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  std::string pending_codes_;
  std::int64_t pending_delay_ = 0;  // centiseconds
};

}  // namespace tools
