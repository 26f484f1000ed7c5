#include "tools/media/cast.h"

#include "vt/asciicast.h"
#include "vt/sequences.h"

namespace tools {

CastRecorder::CastRecorder(ByteOutput& out) : out_(out), renderer_(vt::ColourDepth::k256) {
  out_.Write(vt::AsciicastHeader(console::kColumns, console::kRows));
}

CastRecorder::CastRecorder() : CastRecorder(kept_) {}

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
