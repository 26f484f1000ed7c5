// The host in a web page: the player compiled to WebAssembly draws on the
// page's canvas, takes the page's key presses, plays tones through Web
// Audio and keeps its files in the page's memory. Programs cannot run in a
// page: their command lines are shown in the page's status line instead,
// but for the music player's, which the shell's own player takes: its tunes
// go to the page, which decodes and plays them (music.js) when the page
// carries the decoder, and says so in the status line when it does not.
//
// Every wait (a key, a pause, the tone queue) suspends the player and hands
// the browser back its thread until a key comes or the time is up. Nothing
// but the player itself touches its files, so the main loop's wait for a key
// or a change of the user screen's file is a wait for the key alone, and an
// idle page runs nothing but its blink timer. The page's side of each effect is
// the object page.js installs as Module.page. The clock is the page's, shifted
// ahead by the waits a replay skipped, so a replayed run reads the same times
// as one played live.
#pragma once

#include <cstdint>
#include <string>

#include "console/host.h"
#include "console/memory_file_system.h"
#include "console/music.h"
#include "web/browser_frame.h"

namespace web {

class BrowserHost : public console::Keyboard,
                    public console::Display,
                    public console::Clock,
                    public console::Speaker,
                    public console::CommandRunner,
                    public console::Delivery,
                    public console::BufferSpace,
                    public console::Music {
 public:
  // The run's files are in `files`: the archive the page put there, and
  // what the run writes, offered to the visitor as downloads.
  explicit BrowserHost(console::MemoryFileSystem& files);
  console::Host host() {
    console::Host host{*this, *this, *this, *this, *this, *this, *this, files_};
    host.music = this;
    return host;
  }

  // Hands the page the keys of the coming wait, when they are not those it has.
  void Offer(const console::KeyOffer& offer) override;
  std::optional<console::Key> WaitKey(int timeout_ms) override;
  // No file changes while the player waits: nothing at once for a new path, then the key.
  std::optional<console::Key> WaitKeyOrFileChange(const std::string& path) override;
  void Present(const console::Screen& screen) override;
  console::WallTime Now() override;
  double Monotonic() override;
  void Sleep(double seconds) override;
  void Bell() override;
  void Tone(int frequency, double start, double seconds) override;
  void Run(const std::string& line, const console::Screen& screen) override;
  // Every program but the music player is taken to be there, so the line it
  // would run is shown; the shell's own player stands in for that one.
  bool ProgramExists(const std::string& name) override { return name != console::kPlayerProgram; }
  // Offers the file as a download under its name.
  void Delivered(const std::string& path) override;
  std::int32_t FreeBufferSpace() override;
  // The tune's bytes go to the page, which plays them after the visitor's
  // first key or tap (browsers allow sound only then).
  void Play(const std::string& name, const std::string& tune) override;
  void Stop() override;
  // Shown in the status line, where a terminal says it after the run.
  void Unplayable(const std::string& why) override;

 private:
  console::MemoryFileSystem& files_;
  Frame shown_{~std::uint64_t{0}, -1, -1};
  std::string watched_;  // the path of the last WaitKeyOrFileChange
  std::string offered_;  // the last offer handed to the page
};

}  // namespace web
