#include "tools/media/gif.h"

#include <array>
#include <cmath>

#include "model/colours.h"
#include "model/screen.h"

namespace tools {

namespace {

constexpr int kMaxCode = 4095;
constexpr std::int64_t kLongestDelay = 65535;  // centiseconds a GIF frame can hold

void Put16(std::string& out, unsigned value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8 & 0xFF));
}

std::int64_t Centiseconds(std::int64_t micros) { return (micros + 5000) / 10000; }

bool Blinks(const std::string& cells) {
  for (std::size_t i = 1; i < cells.size(); i += 2)
    if (static_cast<unsigned char>(cells[i]) & 0x80) return true;
  return false;
}

// Bits gathered LSB first into sub-blocks of at most 255 bytes.
class BitPacker {
 public:
  explicit BitPacker(std::string& out) : out_(out) {}
  void Put(unsigned code, int width) {
    bits_ |= static_cast<std::uint32_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      Byte(static_cast<char>(bits_ & 0xFF));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void Finish() {
    if (count_ > 0) Byte(static_cast<char>(bits_ & 0xFF));
    if (!block_.empty()) Flush();
    out_.push_back('\0');
  }

 private:
  void Byte(char b) {
    block_.push_back(b);
    if (block_.size() == 255) Flush();
  }
  void Flush() {
    out_.push_back(static_cast<char>(block_.size()));
    out_ += block_;
    block_.clear();
  }
  std::string& out_;
  std::string block_;
  std::uint32_t bits_ = 0;
  int count_ = 0;
};

}  // namespace

std::string GifLzw(const std::vector<std::uint8_t>& pixels, int min_code_size) {
  std::string out;
  const unsigned clear = 1u << min_code_size, end = clear + 1;
  const unsigned symbols = clear;
  // The code table as a tree: the code that a code followed by a symbol
  // stands for, 0 where there is none yet (no code extends to 0).
  std::vector<std::uint16_t> child(static_cast<std::size_t>(kMaxCode + 1) * symbols, 0);
  BitPacker bits(out);
  int width = min_code_size + 1;
  unsigned last = end;  // the last code given out
  bits.Put(clear, width);
  if (pixels.empty()) {
    bits.Put(end, width);
    bits.Finish();
    return out;
  }
  unsigned code = pixels[0];
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    unsigned p = pixels[i];
    std::uint16_t& next = child[code * symbols + p];
    if (next) {
      code = next;
      continue;
    }
    bits.Put(code, width);
    next = static_cast<std::uint16_t>(++last);
    if (last >= (1u << width) && width < 12) ++width;
    if (last == kMaxCode) {
      bits.Put(clear, width);
      std::fill(child.begin(), child.end(), 0);
      width = min_code_size + 1;
      last = end;
    }
    code = p;
  }
  bits.Put(code, width);
  bits.Put(end, width);
  bits.Finish();
  return out;
}

GifRecorder::GifRecorder(const GlyphBitmaps& glyphs, ByteOutput& out, const PictureStyle& style)
    : glyphs_(glyphs), style_(style), out_(out) {
  WriteHeader();
}

// Not a delegating constructor: the member it writes to would be handed on
// before the object exists.
GifRecorder::GifRecorder(const GlyphBitmaps& glyphs, const PictureStyle& style)
    : glyphs_(glyphs), style_(style), out_(kept_) {
  WriteHeader();
}

void GifRecorder::WriteHeader() {
  std::string header = "GIF89a";
  Put16(header, static_cast<unsigned>(style_.width()));
  Put16(header, static_cast<unsigned>(style_.height()));
  header.push_back(static_cast<char>(0x80 | 0x30 | 0x03));  // a global table of 16 colours
  header.push_back('\0');                                   // background colour 0
  header.push_back('\0');                                   // square pixels
  for (std::uint32_t rgb : console::kCgaRgb) {
    header.push_back(static_cast<char>(rgb >> 16 & 0xFF));
    header.push_back(static_cast<char>(rgb >> 8 & 0xFF));
    header.push_back(static_cast<char>(rgb & 0xFF));
  }
  // Loop for ever.
  header += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  out_.Write(header);
}

int GifRecorder::PictureRow(int screen_pixel_row) const {
  return (screen_pixel_row * style_.height() + kPngHeight - 1) / kPngHeight;
}

std::uint8_t GifRecorder::Pixel(unsigned char ch, unsigned char attr, int x, int y) const {
  std::uint8_t bits = glyphs_[static_cast<std::size_t>(ch) * kGlyphHeight + y];
  // The VGA's ninth column: the eighth again for the line-drawing characters.
  bool lit = x < kGlyphWidth ? (bits & (0x80 >> x)) != 0 : (ch >= 0xC0 && ch <= 0xDF && (bits & 1));
  return static_cast<std::uint8_t>(lit ? attr & 0x0F : attr >> 4 & 0x0F);
}

std::string GifRecorder::Shown(const std::string& cells, bool blink_on) const {
  std::string shown = cells;
  for (std::size_t i = 0; i < shown.size(); i += 2) {
    auto attr = static_cast<unsigned char>(shown[i + 1]);
    if (style_.ice_colours) {
      // The top bit joins the background's, which the 16-colour palette shows bright.
      continue;
    }
    if (!blink_on && (attr & 0x80)) {
      shown[i] = ' ';
      shown[i + 1] = static_cast<char>(attr & 0x70);
    } else {
      shown[i + 1] = static_cast<char>(attr & 0x7F);
    }
  }
  return shown;
}

void GifRecorder::Frame(const console::Screen& screen, double seconds, int) {
  auto micros = static_cast<std::int64_t>(std::llround(seconds * 1e6));
  std::string cells = screen.CellBytes();
  if (holding_ && cells == held_) return;
  if (holding_) Hold(held_, held_since_, micros, false);
  held_ = std::move(cells);
  held_since_ = micros;
  holding_ = true;
}

void GifRecorder::End(double seconds) {
  auto micros = static_cast<std::int64_t>(std::llround(seconds * 1e6));
  // A last screen the run showed for no time (the tape ended on a key) is held a while.
  if (holding_ && Centiseconds(micros) <= Centiseconds(held_since_))
    micros = held_since_ + std::llround(kLastFrameSeconds * 1e6);
  if (holding_) Hold(held_, held_since_, micros, true);
  holding_ = false;
  WritePending();
  out_.Write("\x3B");
}

void GifRecorder::Hold(const std::string& cells, std::int64_t from, std::int64_t to, bool last) {
  if (style_.ice_colours || !Blinks(cells)) {
    Show(Shown(cells, true), Centiseconds(from), Centiseconds(to), last);
    return;
  }
  const auto phase = static_cast<std::int64_t>(std::llround(kBlinkPhaseSeconds * 1e6));
  const auto longest = static_cast<std::int64_t>(std::llround(kLongestBlinkSeconds * 1e6));
  bool on = true;
  for (std::int64_t start = from; start < to || start == from; start += phase, on = !on) {
    std::int64_t end = std::min(to, start + phase);
    // The last phase of the run is drawn: an off phase joins the one before.
    if (last && on && end < to && end + phase >= to) end = to;
    // Past the longest blink the cells stay drawn (an even count of phases
    // ends on an off one, so this one is on).
    if (on && end < to && start - from >= longest) {
      end = to;
      ++cut_blinks_;
    }
    Show(Shown(cells, on), Centiseconds(start), Centiseconds(end), last && end == to);
    if (end == to) break;
  }
}

void GifRecorder::Show(const std::string& shown, std::int64_t from, std::int64_t to, bool always) {
  if (to <= from && !always) return;
  int left = console::kColumns, top = console::kRows, right = -1, bottom = -1;
  for (int r = 0; r < console::kRows; ++r)
    for (int c = 0; c < console::kColumns; ++c) {
      std::size_t at = (static_cast<std::size_t>(r) * console::kColumns + c) * 2;
      if (!previous_.empty() && shown.compare(at, 2, previous_, at, 2) == 0) continue;
      left = std::min(left, c);
      right = std::max(right, c);
      top = std::min(top, r);
      bottom = std::max(bottom, r);
    }
  if (right < 0) {  // nothing changed: the frame before is held longer
    pending_delay_ += to - from;
    return;
  }
  WritePending();
  const int width = style_.letter_width, height = style_.height();
  const int first = PictureRow(top * kGlyphHeight), end = PictureRow((bottom + 1) * kGlyphHeight);
  std::vector<std::uint8_t> pixels;
  pixels.reserve(static_cast<std::size_t>(right - left + 1) * width * (end - first));
  for (int row = first; row < end; ++row) {
    const int source = row * kPngHeight / height;  // the screen's row of pixels it shows
    const int r = source / kGlyphHeight, y = source % kGlyphHeight;
    for (int c = left; c <= right; ++c) {
      std::size_t at = (static_cast<std::size_t>(r) * console::kColumns + c) * 2;
      auto ch = static_cast<unsigned char>(shown[at]);
      auto attr = static_cast<unsigned char>(shown[at + 1]);
      for (int x = 0; x < width; ++x) pixels.push_back(Pixel(ch, attr, x, y));
    }
  }
  pending_ = true;
  left_ = left, top_ = top, right_ = right, bottom_ = bottom;
  pending_codes_ = GifLzw(pixels, 4);
  pending_delay_ = to - from;
  previous_ = shown;
}

void GifRecorder::WritePending() {
  if (!pending_) return;
  pending_ = false;
  std::int64_t delay = pending_delay_;
  bool first = true;
  std::string out;
  // A frame held longer than a GIF can say is followed by repeats of one of its pixels.
  while (first || delay > 0) {
    std::int64_t now = std::min(delay, kLongestDelay);
    delay -= now;
    out += std::string("\x21\xF9\x04\x04", 4);  // kept in place for the next frame
    Put16(out, static_cast<unsigned>(now));
    out += std::string("\x00\x00", 2);
    out.push_back('\x2C');
    const int width = style_.letter_width, top = PictureRow(top_ * kGlyphHeight);
    if (first) {
      Put16(out, static_cast<unsigned>(left_ * width));
      Put16(out, static_cast<unsigned>(top));
      Put16(out, static_cast<unsigned>((right_ - left_ + 1) * width));
      Put16(out, static_cast<unsigned>(PictureRow((bottom_ + 1) * kGlyphHeight) - top));
      out.push_back('\0');
      out.push_back('\x04');
      out += pending_codes_;
    } else {
      // The top-left pixel of the rectangle, as it already is.
      std::size_t at = (static_cast<std::size_t>(top_) * console::kColumns + left_) * 2;
      auto ch = static_cast<unsigned char>(previous_[at]);
      auto attr = static_cast<unsigned char>(previous_[at + 1]);
      std::uint8_t index = Pixel(ch, attr, 0, 0);
      Put16(out, static_cast<unsigned>(left_ * width));
      Put16(out, static_cast<unsigned>(top));
      Put16(out, 1);
      Put16(out, 1);
      out.push_back('\0');
      out.push_back('\x04');
      out += GifLzw({index}, 4);
    }
    ++frames_;
    first = false;
  }
  out_.Write(out);
}

}  // namespace tools
