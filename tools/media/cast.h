// A play run recorded as asciicast v2 (vt/asciicast.h) of an 80 x 25
// terminal in 256 colours: each frame is exactly what wadshell's renderer
// writes to such a terminal for it (a bell first where the frame rings one),
// at its moment on the run's clock. A run that ends after its last frame
// ends with an empty write at its end, so the recording lasts as long as
// the run.
#pragma once

#include <string>

#include "tools/media/play.h"
#include "vt/renderer.h"

namespace tools {

class CastRecorder : public PlayObserver {
 public:
  CastRecorder();
  void Frame(const console::Screen& screen, double seconds, int bells) override;
  void End(double seconds) override;
  // The recording so far, header first: complete once End has been called.
  const std::string& bytes() const { return out_; }

 private:
  vt::Renderer renderer_;
  std::string out_;
  double last_ = 0;
};

}  // namespace tools
