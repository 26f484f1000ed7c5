#include "tools/media/cast.h"

#include "vt/asciicast.h"
#include "vt/sequences.h"

namespace tools {

CastRecorder::CastRecorder()
    : renderer_(vt::ColourDepth::k256),
      out_(vt::AsciicastHeader(console::kColumns, console::kRows)) {}

void CastRecorder::Frame(const console::Screen& screen, double seconds, int bells) {
  std::string frame(bells > 0 ? vt::kBell : "");
  renderer_.Render(screen, &frame);
  if (frame.empty()) return;
  out_ += vt::AsciicastOutput(seconds, frame);
  last_ = seconds;
}

void CastRecorder::End(double seconds) {
  if (seconds > last_) out_ += vt::AsciicastOutput(seconds, "");
}

}  // namespace tools
