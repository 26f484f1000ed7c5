// A play run recorded as asciicast v2 (vt/asciicast.h) of an 80 x 25
// terminal in direct colour, so a player shows the sixteen CGA colours
// exactly: each frame is exactly what wadshell's renderer writes to such a
// terminal for it (a bell first where the frame rings one), at its moment on
// the run's clock. Each key the run reads is an input event of the bytes a
// terminal sends for it, and each section of the tape a marker. A run that ends after its last
// frame ends with an empty write at its end, so the recording lasts as long as the run. Each line
// goes to the output as soon as it is made.
#pragma once

#include <string>

#include "tools/atomic_output.h"
#include "tools/media/play.h"
#include "vt/renderer.h"

namespace tools {

class CastRecorder : public PlayObserver {
 public:
  // Writes the recording to `out`, header first, titled `title` (none when empty).
  explicit CastRecorder(ByteOutput& out, const std::string& title = "");
  // Keeps the recording in memory, for bytes().
  explicit CastRecorder(const std::string& title = "");
  CastRecorder(const CastRecorder&) = delete;
  CastRecorder& operator=(const CastRecorder&) = delete;
  void Frame(const console::Screen& screen, double seconds, int bells) override;
  void KeyRead(console::Key key, double seconds) override;
  void Marker(const std::string& title, double seconds) override;
  void End(double seconds) override;
  // The recording kept in memory so far: complete once End has been called.
  const std::string& bytes() const { return kept_.bytes(); }
  // Paces the output as a modem of `baud` bits a second sends it (0: at
  // once): baud / 10 bytes a second, in pieces of a thirtieth of a second
  // (never splitting a character), each frame's after those of the frame
  // before, so a screen draws as its bytes arrive. Keys and markers keep
  // their places in time, but never go before what was written already.
  void set_baud(int baud) { baud_ = baud; }

  static constexpr int kLowestBaud = 300, kHighestBaud = 115200;

 private:
  void WriteHeader(const std::string& title);

  StringOutput kept_;
  ByteOutput& out_;
  vt::Renderer renderer_;
  std::string frame_;  // reused from frame to frame
  double last_ = 0;
  int baud_ = 0;
  double line_free_ = 0;  // when the bytes written so far have all arrived
};

}  // namespace tools
