#include "tools/media/cast.h"

#include "vt/asciicast.h"
#include "vt/key_decoder.h"
#include "vt/sequences.h"

namespace tools {

CastRecorder::CastRecorder(ByteOutput& out, const std::string& title)
    : out_(out), renderer_(vt::ColourDepth::kDirect) {
  vt::AsciicastAbout about;
  about.title = title;
  about.direct_colour = true;
  out_.Write(vt::AsciicastHeader(console::kColumns, console::kRows, about));
}

CastRecorder::CastRecorder(const std::string& title) : CastRecorder(kept_, title) {}

void CastRecorder::KeyRead(console::Key key, double seconds) {
  std::string bytes = vt::KeyBytes(key);
  if (!bytes.empty()) out_.Write(vt::AsciicastEvent(seconds, "i", bytes));
}

void CastRecorder::Marker(const std::string& title, double seconds) {
  out_.Write(vt::AsciicastEvent(seconds, "m", title));
}

void CastRecorder::Frame(const console::Screen& screen, double seconds, int bells) {
  frame_.assign(bells > 0 ? vt::kBell : "");
  renderer_.Render(screen, &frame_);
  if (frame_.empty()) return;
  out_.Write(vt::AsciicastOutput(seconds, frame_));
  last_ = seconds;
}

void CastRecorder::End(double seconds) {
  if (seconds > last_) out_.Write(vt::AsciicastOutput(seconds, ""));
}

}  // namespace tools
