#include "driver/events.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "archive/key_table.h"
#include "archive/wad_format.h"
#include "catalogue/catalogue.h"
#include "catalogue/extract.h"
#include "console/music.h"
#include "console/prompt.h"
#include "driver/shell.h"
#include "model/colours.h"
#include "model/cp437.h"
#include "model/markup.h"
#include "model/runtime_error.h"
#include "viewer/text_viewer.h"

namespace driver {

namespace {

constexpr std::int32_t kTenthsPerDay = 864000;
// A pause sleeps until its clock reading comes due, but at least once a day
// (the clock goes back to 0 at midnight); the keyboard is left alone meanwhile.
constexpr double kLongestPauseStep = 3600;

// Re-reads every directory record into the catalogue and calls `act` for each
// entry whose trimmed name matches the argument, in directory order.
template <typename Act>
void ForEachMatch(Shell& shell, const std::string& argument, archive::NameMatch match, Act act) {
  archive::FileSource source(shell.con.files(), archive::kArchiveFileNumber);
  for (std::int32_t i = 1; i <= shell.catalogue.entry_count; ++i) {
    archive::DirectoryEntry& entry = shell.catalogue.slots[i];
    entry = archive::ReadDirectoryEntry(source, i);
    if (archive::NameMatches(match, entry.TrimmedName(), argument)) act(entry);
  }
}

// The whole number a ranged argument gives, by its row: outside the row's
// range the row's Errorlevel, or nothing when the row has none (the command
// then does nothing).
std::optional<std::int64_t> InRange(const archive::ArgumentRule& rule, std::string_view value) {
  const std::int64_t number = rule.WholeNumber(value);
  if (rule.Accepts(number)) return number;
  if (rule.errorlevel != 0) throw console::RuntimeError(rule.errorlevel);
  return std::nullopt;
}

bool SafeForShell(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_./:=@%+,-").find(c) != std::string_view::npos;
}

// A typed word as one literal parameter for a POSIX shell.
std::string QuoteWord(const std::string& word) {
  bool plain = true;
  for (char c : word) plain = plain && SafeForShell(c);
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

}  // namespace

std::string QuoteParameters(std::string_view typed) {
  std::string out;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    out += QuoteWord(word);
    word.clear();
  };
  for (char c : typed) {
    if (c == ' ') {
      flush();
    } else {
      word.push_back(c);
    }
  }
  flush();
  return out;
}

namespace {

// The two argument field texts of a definition; a value is read only when asked for,
// so an argument a command leaves unused never fails.
struct EventArguments {
  const std::string& text1;
  const std::string& text2;
  std::string first() const { return archive::CountedValue(text1); }
  std::string second() const { return archive::CountedValue(text2); }
};

using EventHandler = StopFlag (*)(Shell&, const archive::EventCommandRow&, const EventArguments&);

StopFlag ShowScreenEvent(Shell& shell, const archive::EventCommandRow& row,
                         const EventArguments& args) {
  console::Console& con = shell.con;
  ForEachMatch(shell, args.first(), row.first().match, [&](const archive::DirectoryEntry& e) {
    // Loaded once and never read again: its lock can go.
    archive::ReleaseTempFile(con, archive::ShowEntryAsScreen(con, shell.temps, e));
    con.Reached({console::ResumePoint::Kind::kScreen, e.TrimmedName(), 1});
  });
  return StopFlag::kGoOn;
}

StopFlag RunProgramEvent(Shell& shell, const archive::EventCommandRow&,
                         const EventArguments& args) {
  std::string program = args.first();
  shell.con.RunCommand(program + " " + args.second());
  return StopFlag::kGoOn;
}

StopFlag ExtractFileEvent(Shell& shell, const archive::EventCommandRow& row,
                          const EventArguments& args) {
  console::Console& con = shell.con;
  std::string name = args.first();
  std::string target = args.second();
  if (!archive::StaysInCurrentFolder(target)) throw console::RuntimeError(row.second().errorlevel);
  bool written = false;
  ForEachMatch(shell, name, row.first().match, [&](const archive::DirectoryEntry& e) {
    written |= archive::ExtractEntry(con, archive::kArchiveFileNumber, e.position, e.size, target);
  });
  // Handed over once, as the last match left it.
  if (written) con.host().delivery.Delivered(con.files().ResolveName(target));
  return StopFlag::kGoOn;
}

StopFlag GotoXYEvent(Shell& shell, const archive::EventCommandRow& command,
                     const EventArguments& args) {
  const std::optional<std::int64_t> column = InRange(command.first(), args.first());
  const std::optional<std::int64_t> row = InRange(command.second(), args.second());
  if (column && row) shell.con.screen().Locate(static_cast<int>(*row), static_cast<int>(*column));
  return StopFlag::kGoOn;
}

StopFlag PrintTextEvent(Shell& shell, const archive::EventCommandRow&, const EventArguments& args) {
  console::PrintMarkup(shell.con.screen(), args.second());
  return StopFlag::kGoOn;
}

StopFlag InputLineEvent(Shell& shell, const archive::EventCommandRow& row,
                        const EventArguments& args) {
  const std::optional<std::int64_t> length = InRange(row.first(), args.first());
  if (!length) return StopFlag::kGoOn;
  std::string allowed;
  shell.input_buffer = console::EditLine(shell.con, static_cast<int>(*length), allowed);
  return StopFlag::kGoOn;
}

StopFlag RunWithInputEvent(Shell& shell, const archive::EventCommandRow&,
                           const EventArguments& args) {
  std::string program = args.first();
  shell.con.RunCommand(program + " " + shell.input_buffer,
                       program + " " + QuoteParameters(shell.input_buffer));
  return StopFlag::kGoOn;
}

StopFlag PauseEvent(Shell& shell, const archive::EventCommandRow& row, const EventArguments& args) {
  if (const std::optional<std::int64_t> tenths = InRange(row.first(), args.first()))
    Delay(shell.con, static_cast<std::int32_t>(*tenths));
  return StopFlag::kGoOn;
}

StopFlag WaitKeyEvent(Shell& shell, const archive::EventCommandRow&, const EventArguments&) {
  console::GetKey(shell.con, "");
  return StopFlag::kGoOn;
}

StopFlag ViewTextEvent(Shell& shell, const archive::EventCommandRow& row,
                       const EventArguments& args) {
  console::Console& con = shell.con;
  console::Screen& screen = con.screen();
  ForEachMatch(shell, args.first(), row.first().match, [&](const archive::DirectoryEntry& e) {
    screen.ClearScreen();
    screen.Colour(console::kYellow);
    viewer::ViewTextEntry(con, archive::kArchiveFileNumber, e.position, 1, e.TrimmedName());
  });
  return StopFlag::kGoOn;
}

StopFlag PlayMusicEvent(Shell& shell, const archive::EventCommandRow&, const EventArguments& args) {
  console::Console& con = shell.con;
  if (!shell.settings.sound_card_enabled) return StopFlag::kGoOn;
  const std::string line =
      console::MusicCommandLine(shell.sound_card_irq, args.second(), args.first());
  // A player program on the PATH runs as on the PC; without one the shell's
  // own player takes the same line, and no complaint comes over the screen.
  if (con.host().commands.ProgramExists(console::kPlayerProgram))
    con.RunCommand(line);
  else
    console::PlayInPlayersPlace(con, line);
  return StopFlag::kGoOn;
}

StopFlag ConfirmEvent(Shell& shell, const archive::EventCommandRow&, const EventArguments& args) {
  std::string key = console::GetKey(shell.con, "YNyn\r");
  char answer = console::AsciiUpper(key)[0];
  if (answer == '\r') answer = NumericValue(args.second()) != 0 ? 'Y' : 'N';
  bool stop_on_yes = NumericValue(args.first()) != 0;
  return (answer == 'Y') == stop_on_yes ? StopFlag::kStopChain : StopFlag::kGoOn;
}

// One handler per row of archive::kEventCommands, in the same order.
struct HandlerRow {
  archive::EventCommand number;
  EventHandler run;
};
constexpr std::array<HandlerRow, archive::kEventCommands.size()> kHandlers = {{
    {archive::kShowScreen, ShowScreenEvent},
    {archive::kRunProgram, RunProgramEvent},
    {archive::kExtractFile, ExtractFileEvent},
    {archive::kGotoXY, GotoXYEvent},
    {archive::kPrintText, PrintTextEvent},
    {archive::kInputLine, InputLineEvent},
    {archive::kRunWithInput, RunWithInputEvent},
    {archive::kPause, PauseEvent},
    {archive::kWaitKey, WaitKeyEvent},
    {archive::kViewText, ViewTextEvent},
    {archive::kPlayMusic, PlayMusicEvent},
    {archive::kConfirm, ConfirmEvent},
}};

static_assert(
    [] {
      for (std::size_t i = 0; i < kHandlers.size(); ++i)
        if (kHandlers[i].run == nullptr || kHandlers[i].number != archive::kEventCommands[i].number)
          return false;
      return true;
    }(),
    "every event command has its handler, in the rows' order");

}  // namespace

StopFlag RunEvent(Shell& shell, std::int16_t command, const std::string& argument1,
                  const std::string& argument2) {
  const archive::EventCommandRow* row = archive::FindEventCommand(command);
  if (!row) return StopFlag::kGoOn;
  return kHandlers[static_cast<std::size_t>(command) - 1].run(shell, *row, {argument1, argument2});
}

std::int32_t ClockTenths(console::Console& con) {
  return static_cast<std::int32_t>(std::nearbyint(con.ClockSeconds() * 10));
}

void Delay(console::Console& con, std::int32_t tenths) {
  const std::int64_t start = ClockTenths(con);
  const std::int64_t end = start + tenths;
  std::int64_t days = 0;  // midnights passed since the pause began
  std::int64_t last = start;
  for (;;) {
    const double seconds = con.ClockSeconds();
    const std::int64_t now = static_cast<std::int64_t>(std::nearbyint(seconds * 10));
    if (now < last) ++days;  // the clock went back to 0 at midnight
    last = now;
    std::int64_t elapsed_now = now + days * kTenthsPerDay;
    if (elapsed_now >= end) return;
    // The reading rounds to `end` half a tenth before it; a wake a little
    // early only reads the clock once more.
    double left = (static_cast<double>(end) - 0.5) / 10.0 - (seconds + days * 86400.0);
    con.Wait(std::clamp(left, 0.001, kLongestPauseStep));
  }
}

}  // namespace driver
