// The shell's top level: start-up, the start-up events, the main key loop,
// the exit screen, shutdown and the one error trap.
//
// Shell owns the program-wide state for the whole run; event commands read
// and change it through the reference they are given. Run() always returns
// (the program's exit status is 0), with every temporary file removed and
// every file closed, whichever way the run ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/wad_format.h"
#include "catalogue/extract.h"
#include "console/console.h"
#include "model/run_state.h"

namespace driver {

struct Settings {
  bool quiet_startup = false;
  bool sound_card_enabled = true;
  std::string archive_name = "ZOK_P1.WAD  ";
  // A run that goes on from an earlier one (wadshell --dev): the digit that
  // answers the sound-card question without asking it ('\0': ask), and the
  // place to begin at instead of the start-up definitions (when its entry
  // is still there).
  char sound_card_answer = '\0';
  std::optional<console::ResumePoint> resume;
};

class Shell {
 public:
  explicit Shell(console::Console& con, Settings settings = {});

  // The whole run, from the sound-card question to shutdown.
  void Run();
  // The number of the last Errorlevel the run reported; 0 when it reported none.
  int reported_error() const { return reported_error_; }

  // Program-wide state, open to the event commands.
  console::Console& con;
  const Settings settings;
  archive::Catalogue catalogue;
  archive::KeyTable keys;
  archive::TempFiles temps;
  char sound_card_irq = '\0';
  std::string input_buffer;
  std::int32_t user_screen_temp = 0;
  // Set when the run ended at start-up because the folder holds no archive.
  bool archive_missing = false;

 private:
  void StartAndLoop();
  void AskSoundCard();
  void RunStartupEvents();
  void Resume(const console::ResumePoint& place);
  void MainLoop();
  void ShowExitScreen();
  void ErrorHandler(int number);
  void Shutdown();

  int reported_error_ = 0;
};

}  // namespace driver
