#include "driver/shell.h"

#include "catalogue/catalogue.h"
#include "console/prompt.h"
#include "driver/events.h"
#include "model/colours.h"
#include "model/cp437.h"
#include "model/keys.h"
#include "model/runtime_error.h"
#include "viewer/text_viewer.h"

namespace driver {

namespace {

using console::kDarkGrey;
using console::kLightCyan;
using console::kLightRed;
using console::kYellow;
constexpr int kStartupKeyCode = 0;
// A shutdown that keeps failing is retried only this often; each retry goes
// on past the file that failed, so it normally ends well before.
constexpr int kMaxShutdownAttempts = 4;

}  // namespace

Shell::Shell(console::Console& console, Settings s) : con(console), settings(std::move(s)) {}

void Shell::Run() {
  try {
    StartAndLoop();
  } catch (const console::RuntimeError& e) {
    ErrorHandler(e.number());
  } catch (const console::Terminated&) {
  }
  Shutdown();
}

void Shell::StartAndLoop() {
  console::Screen& screen = con.screen();
  screen.Colour(kDarkGrey, 0);
  screen.ClearScreen();
  if (settings.sound_card_enabled) AskSoundCard();
  if (!archive::LoadCatalogue(con, settings.archive_name, settings.quiet_startup, catalogue, keys,
                              &archive_missing))
    return;
  if (!settings.resume) {
    if (!settings.quiet_startup)
      screen.Print(std::string(archive::kReportMark) + "Running FIRSTCMD events, if any", true);
    RunStartupEvents();
  }
  if (!settings.quiet_startup)
    screen.Print(std::string(archive::kReportMark) + "Loading user screen and starting program run",
                 true);
  if (catalogue.userscrn_index != 0)
    user_screen_temp =
        archive::ShowEntryAsScreen(con, temps, catalogue.slots[catalogue.userscrn_index]);
  if (settings.resume) Resume(*settings.resume);
  MainLoop();
  ShowExitScreen();
}

void Shell::AskSoundCard() {
  console::Screen& screen = con.screen();
  if (!settings.quiet_startup)
    screen.Print(std::string(archive::kReportMark) + "Initializing Sound Card", true);
  screen.Colour(kLightCyan);
  screen.Print("  Sound Card IRQ (usually 5 or 7): ");
  std::string digit = settings.sound_card_answer >= '1' && settings.sound_card_answer <= '9'
                          ? std::string(1, settings.sound_card_answer)
                          : console::GetKey(con, "123456789");
  sound_card_irq = digit[0];
  con.SoundCardAnswered(sound_card_irq);
  screen.Print(digit, true);
  screen.Colour(kDarkGrey);
}

void Shell::RunStartupEvents() {
  for (int i = 1; i <= keys.key_count; ++i) {
    const archive::KeyDefinition& def = keys.slots[i];
    if (def.key_code != kStartupKeyCode) continue;
    std::string first = StartupArgumentText(def.Argument1Text());
    std::string second = StartupArgumentText(def.Argument2Text());
    con.CheckStop();  // a stop ends a chain between events, not only in their waits
    if (RunEvent(*this, def.command, first, second) == StopFlag::kStopChain) break;
  }
}

void Shell::Resume(const console::ResumePoint& place) {
  // The entry of that name as stored now: a screen as ShowScreen leaves it
  // (the last of several), a text as ViewText would show it first.
  const archive::DirectoryEntry* found = nullptr;
  const bool screen = place.kind == console::ResumePoint::Kind::kScreen;
  for (std::int32_t i = 1; i <= catalogue.entry_count; ++i) {
    const archive::DirectoryEntry& e = catalogue.slots[i];
    if (e.TrimmedName() != place.entry) continue;
    if (screen && i == catalogue.userscrn_index) return;  // the main loop shows it anyway
    found = &e;
    if (!screen) break;
  }
  if (!found) return;
  if (screen) {
    archive::ReleaseTempFile(con, archive::ShowEntryAsScreen(con, temps, *found));
    con.Reached(place);
    // Over the user screen it lasted until a key, as after ShowScreen and WaitKey.
    if (catalogue.userscrn_index != 0) console::GetKey(con, "");
  } else {
    con.screen().ClearScreen();
    con.screen().Colour(kYellow);
    viewer::ViewTextEntry(con, archive::kArchiveFileNumber, found->position, place.line,
                          found->TrimmedName());
  }
}

void Shell::MainLoop() {
  const bool user_screen = catalogue.userscrn_index != 0;
  const std::string user_file = user_screen ? archive::TempFileName(user_screen_temp) : "";
  // The keys the loop acts on: those of the key table and the quit keys.
  std::vector<console::Key> offered;
  for (int i = 1; i <= keys.key_count; ++i) {
    const unsigned char code = keys.slots[i].key_code;
    if (code != kStartupKeyCode) offered.push_back(console::Key(static_cast<char>(code)));
  }
  for (char quit : {console::kEsc, console::kCtrlQ, console::kCtrlX})
    offered.push_back(console::Key(quit));
  const console::KeyOffer offer = console::KeyOffer::Keys(std::move(offered));
  for (;;) {
    std::optional<console::Key> key;
    if (user_screen) {
      // Loaded before every wait, and again whenever its file changes during
      // one: what a chain drew is replaced as soon as the chain ends, and a
      // file changed or removed while the shell waits is noticed at once,
      // without the loop waking while nothing happens.
      con.LoadScreenImage(user_file);
      con.Reached({console::ResumePoint::Kind::kScreen,
                   catalogue.slots[catalogue.userscrn_index].TrimmedName(), 1});
      key = con.WaitKeyOrChange(user_file, offer);
    } else {
      key = con.WaitKey(offer);
    }
    if (!key || key->extended()) continue;
    const int code = console::DefinitionKeyCode(static_cast<unsigned char>(key->character()));
    for (int i = 1; i <= keys.key_count; ++i) {
      const archive::KeyDefinition& def = keys.slots[i];
      if (def.key_code != code) continue;
      con.CheckStop();  // a stop ends a chain between events, not only in their waits
      if (RunEvent(*this, def.command, def.Argument1Text(), def.Argument2Text()) ==
          StopFlag::kStopChain)
        break;
    }
    if (console::IsQuitKey(code)) return;
  }
}

void Shell::ShowExitScreen() {
  console::Screen& screen = con.screen();
  if (catalogue.exitscrn_index != 0) {
    archive::ShowEntryAsScreen(con, temps, catalogue.slots[catalogue.exitscrn_index]);
    screen.SetTextViewport(24, 25);
    screen.ClearScreen();
    screen.SetTextViewport();
    screen.Locate(24, 1);
  } else {
    screen.ClearScreen();
  }
}

void Shell::ErrorHandler(int number) {
  reported_error_ = number;
  console::Screen& screen = con.screen();
  screen.Colour(kLightRed, 0);
  screen.ClearScreen();
  screen.Print("Errorlevel");
  screen.PrintNumber(number);
  screen.Print("occurred at ");
  screen.Print(con.CurrentTime());
  screen.Print(" on ");
  screen.Print(con.CurrentDate());
  screen.Print("!", true);
}

void Shell::Shutdown() {
  con.StopWatching();  // before the watched user screen's file goes
  for (int attempt = 1; attempt <= kMaxShutdownAttempts; ++attempt) {
    try {
      archive::DeleteTempFiles(con, temps);
      break;
    } catch (const console::RuntimeError& e) {
      ErrorHandler(e.number());
    } catch (const console::Terminated&) {
      // Already on the way out: go on removing the remaining files.
    }
  }
  con.files().CloseAllFiles();
  con.Present();
}

}  // namespace driver
