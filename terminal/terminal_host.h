// The host on a real terminal: raw keys decoded to PC key codes, the screen
// model drawn with code page 437 glyphs and CGA colours, the local clock,
// the bell, child programs run through the command interpreter (found on
// PATH), and the signals that end, stop and continue a run.
//
// The terminal is drawn only when the program waits, and only what changed is
// written. The terminal is handed back sane on every way out.
//
// A terminal smaller than 80 x 25 shows a notice instead of the picture, and
// the run gets no key until it is enlarged (Ctrl-C ends the run meanwhile);
// at start the shell asks the terminal once to grow.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.h"
#include "sound/tune_player.h"
#include "terminal/cast_file.h"
#include "terminal/posix_file_system.h"

namespace terminal {

class TerminalHost : public console::Keyboard,
                     public console::Display,
                     public console::Clock,
                     public console::Speaker,
                     public console::CommandRunner,
                     public console::Delivery,
                     public console::BufferSpace,
                     public console::Music {
 public:
  // Takes the terminal; nullptr with a message when standard input or output
  // is no terminal or the terminal refuses raw mode.
  static std::unique_ptr<TerminalHost> Open(std::string* error);
  // Records every frame from now on into `path` as asciicast v2
  // (cast_file.h); false with a message when the file cannot be written.
  bool Record(const std::string& path, std::string* error, const RecordingOptions& options = {});
  // Records every key the shell reads from now on into `path` as a key
  // tape (tape_file.h); false with a message when the file cannot be written.
  bool RecordTape(const std::string& path, const RecordingOptions& options, std::string* error);
  // Ends the recording, giving its reader a moment for what it has not
  // taken yet; why the recording stopped before the run ended, "" when it
  // did not or nothing is recorded.
  std::string EndRecording();
  // Hands the terminal back with what the program left on the screen visible.
  ~TerminalHost() override;

  console::Host host() {
    console::Host host{*this, *this, *this, *this, *this, *this, *this, files_};
    host.music = this;
    return host;
  }

  std::optional<console::Key> WaitKey(int timeout_ms) override;
  // Watches the file with inotify in the same poll as the keys, so a wait
  // wakes for a key, a signal, a resize or the file, and for nothing else.
  std::optional<console::Key> WaitKeyOrFileChange(const std::string& path) override;
  void StopWatching() override;
  // Throws Terminated once a stop signal has come.
  void CheckStop() override;
  void Present(const console::Screen& screen) override;
  console::WallTime Now() override;
  double Monotonic() override;
  void Sleep(double seconds) override;
  void Bell() override;
  void Tone(int frequency, double start, double seconds) override;
  void Run(const std::string& line, const console::Screen& screen) override;
  bool ProgramExists(const std::string& name) override;
  // The user sees the folder the file is in.
  void Delivered(const std::string&) override {}
  std::int32_t FreeBufferSpace() override;
  // The shell's own player (terminal_music.cpp): the sound plugin is loaded
  // when the first tune plays. Over SSH the sound would come out of this
  // machine, not the user's, so a tune plays there only with WADSHELL_MUSIC=on.
  void Play(const std::string& name, const std::string& tune) override;
  void Stop() override;
  void Unplayable(const std::string& why) override;
  // What kept the run's tunes from being heard, a line each, for after the run.
  std::vector<std::string> MusicProblems() const;

 private:
  TerminalHost();
  // Asks the terminal whether it shows direct colour and draws with it if so;
  // waits for the answer up to kColourAnswerWaitMs, but rarely that long,
  // since every terminal of the family answers the question's second half.
  void AskForDirectColour();
  static constexpr int kColourAnswerWaitMs = 150;
  // Reads the terminal into the reply filter until the DA1 answer came (true),
  // `deadline` (Monotonic seconds) passed, the terminal went away or (when
  // `heed_stop`) a stop signal came.
  bool ReadAnswers(double deadline, bool heed_stop = true);
  // Before the terminal is handed back with an answer still owed, waits for
  // it (up to kLateAnswerWaitMs from the question), so that it never reaches
  // whoever reads the terminal next (the user's shell, the next run).
  void AwaitOwedAnswer();
  static constexpr int kLateAnswerWaitMs = 1000;
  void QuerySize();
  // The one way out to the terminal: writes the queued bytes (bells, the
  // resize request) and then `frame`, all of them unless the terminal is gone
  // or the run is ending. A frame waits as long as the terminal takes to
  // read it, but is dropped once a stop is pending; the hand-back
  // (`hand_back_ms` >= 0) goes out even then, waiting at most that long.
  void Send(std::string_view frame, int hand_back_ms = -1);
  // Throws Terminated after SIGINT, SIGTERM, SIGHUP or SIGQUIT; stops after
  // SIGTSTP; redraws everything after a continue or a resize.
  void CheckSignals();
  // Hands the terminal back as the program found it (mode, scroll region,
  // colours, cursor shown), with the cursor where the model has it when
  // `place_cursor` (else where a child program left it).
  void HandBack(bool place_cursor);
  // Hands the terminal back and stops the process; returns once it is continued.
  void StopShell(bool place_cursor);
  // Raw mode again and the whole screen redrawn (when the terminal refuses,
  // the next wait ends the run).
  void TakeBack();
  // Stops after SIGTSTP and takes the terminal back after a continue.
  void FollowJobControl();
  // Waits up to `timeout_ms` (-1: without limit) for bytes, a signal or (when
  // `watching`) news of the watched file, and feeds the bytes in; true when
  // the watched file may have changed.
  bool ReadInput(int timeout_ms, bool watching);
  // The next key within `timeout_ms` (-1: without limit); nothing at the
  // limit or, when `watching`, as soon as the watched file may have changed.
  std::optional<console::Key> NextKey(int timeout_ms, bool watching);
  // Records a key read into the tape, when one is recorded.
  std::optional<console::Key> Taped(std::optional<console::Key> key);
  // Whether a key reaches the run: not while the size notice stands in for
  // the picture, where Ctrl-C ends the run and other keys beep.
  bool Admitted(const console::Key& key);

  struct State;
  std::unique_ptr<State> state_;
  std::unique_ptr<sound::TunePlayer> music_;
  PosixFileSystem files_;
};

}  // namespace terminal
