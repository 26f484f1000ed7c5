/*
 * Turns the events of a play run into asciicast lines. last_ is the time of the latest output
 * event, which keys and markers may not precede; line_free_ is when the paced line falls idle, so
 * each paced frame queues behind the one before.
 */
#include "tools/media/cast.h"

#include <algorithm>

#include "vt/asciicast.h"
#include "vt/key_decoder.h"
#include "vt/sequences.h"

namespace tools {

CastRecorder::CastRecorder(ByteOutput& out, const std::string& title)
    : out_(out), renderer_(vt::ColourDepth::kDirect) {
  WriteHeader(title);
}

// Not a delegating constructor: the member it writes to would be handed on
// before the object exists.
CastRecorder::CastRecorder(const std::string& title)
    : out_(kept_), renderer_(vt::ColourDepth::kDirect) {
  WriteHeader(title);
}

void CastRecorder::WriteHeader(const std::string& title) {
  vt::AsciicastAbout about;
  about.title = title;
  about.direct_colour = true;
  out_.Write(vt::AsciicastHeader(console::kColumns, console::kRows, about));
}

void CastRecorder::KeyRead(console::Key key, double seconds) {
  std::string bytes = vt::KeyBytes(key);
  // A key without bytes leaves no event. After output at 2.5, a key read at 2.0 is stamped 2.5.
  if (!bytes.empty()) out_.Write(vt::AsciicastEvent(std::max(seconds, last_), "i", bytes));
}

void CastRecorder::Marker(const std::string& title, double seconds) {
  out_.Write(vt::AsciicastEvent(std::max(seconds, last_), "m", title));
}

void CastRecorder::Frame(const console::Screen& screen, double seconds, int bells) {
  frame_.assign(bells > 0 ? vt::kBell : "");
  renderer_.Render(screen, &frame_);
  // With nothing to draw and no bell, last_ stays put, so End can still lengthen the recording.
  if (frame_.empty()) return;
  if (baud_ <= 0) {
    out_.Write(vt::AsciicastOutput(seconds, frame_));
    last_ = seconds;
    return;
  }
  const double per_second = baud_ / 10.0;
  // At 2400 baud, 240 bytes a second go in pieces of 8. Below 300 the division gives 0, and the
  // floor of 1 keeps the loop advancing.
  const std::size_t piece = std::max<std::size_t>(1, static_cast<std::size_t>(per_second / 30));
  const double start = std::max(seconds, line_free_);
  for (std::size_t at = 0; at < frame_.size();) {
    std::size_t end = std::min(frame_.size(), at + piece);
    // A UTF-8 character's continuation bytes go with it.
    while (end < frame_.size() && (static_cast<unsigned char>(frame_[end]) & 0xC0) == 0x80) ++end;
    last_ = start + static_cast<double>(end) / per_second;  // the piece has all arrived
    out_.Write(vt::AsciicastOutput(last_, std::string_view(frame_).substr(at, end - at)));
    at = end;
  }
  line_free_ = start + static_cast<double>(frame_.size()) / per_second;
}

void CastRecorder::End(double seconds) {
  // A paced frame may still be arriving when the run ends, so the end waits for it.
  seconds = std::max(seconds, line_free_);
  if (seconds > last_) out_.Write(vt::AsciicastOutput(seconds, ""));
}

}  // namespace tools
