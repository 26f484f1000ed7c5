// The event commands a key definition can name, as one table: each row holds
// a command's number, its name, and what each of its two arguments is to the
// shell: how the value is read (a text, an entry name and how the shell
// matches it, a whole number and the range the shell accepts) and the
// Errorlevel the shell raises when it is outside that range. The shell runs a
// key definition by its row, and wadpack writes, reads and checks one by the
// same row, so the two never disagree about a command.
//
// Row i - 1 holds command i (checked below); numbers without a row name no
// command and do nothing when run. Every argument is the counted value of its
// field (archive::CountedValue), at most 14 characters in argument 1 and 40 in
// argument 2; an argument the command reads fails with Errorlevel 5 when its
// field text is empty, one it leaves unused never fails.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/argument_values.h"
#include "model/cp437.h"
#include "model/runtime_error.h"

namespace archive {

enum EventCommand : std::int16_t {
  kShowScreen = 1,
  kRunProgram = 2,
  kExtractFile = 3,
  kGotoXY = 4,
  kPrintText = 5,
  kInputLine = 6,
  kRunWithInput = 7,
  kPause = 8,
  kWaitKey = 9,
  kViewText = 10,
  kPlayMusic = 11,
  kConfirm = 12,
};

// What the shell makes of an argument's value.
enum class ArgumentKind {
  kUnused,       // never read
  kEntryName,    // every directory entry whose name matches is acted on; none matching does nothing
  kTargetFile,   // a file name inside the current folder (StaysInCurrentFolder), else `errorlevel`
  kProgram,      // the program, first on the command interpreter's line
  kParameters,   // put on the command interpreter's line as it stands
  kMarkup,       // printed at the cursor with its ~ codes
  kWholeNumber,  // the number at its start, to the nearest whole number of `bits` bits
  kAnswer,       // the number at its start compared with 0: non-zero is yes
};

// How an entry-name argument is compared with a stored name, blanks trimmed at
// both ends of the stored name only. Upper case changes the letters a..z alone.
enum class NameMatch {
  kUpperArgument,  // the argument upper-cased equals the stored name exactly
  kIgnoreCase,     // both upper-cased, equal
};

// The kind of entry an entry-name argument must name for the command to work on it.
enum class EntryWanted { kAny, kScreenImage, kTextEntry };

struct ArgumentRule {
  ArgumentKind kind = ArgumentKind::kUnused;
  std::string_view label;  // what the value is, as the command tables name it
  // kEntryName:
  NameMatch match = NameMatch::kIgnoreCase;
  EntryWanted wanted = EntryWanted::kAny;
  // kWholeNumber: its size, the values the command takes, and the Errorlevel
  // the shell raises for any other (0: none; the command then does nothing).
  // A text without a number reads as 0; a value beyond the size, as the most
  // negative number of that size. kTargetFile: the Errorlevel of a name the
  // shell refuses.
  int bits = 0;
  std::int64_t minimum = 0;
  std::int64_t maximum = 0;
  int errorlevel = 0;

  bool used() const { return kind != ArgumentKind::kUnused; }
  bool ranged() const { return kind == ArgumentKind::kWholeNumber; }
  // Whether a whole number (after rounding) is one the command takes.
  bool Accepts(std::int64_t value) const { return value >= minimum && value <= maximum; }
  // The whole number the shell makes of a value (kWholeNumber): the number at
  // its start, to the nearest whole number of `bits` bits.
  std::int64_t WholeNumber(std::string_view value) const {
    const double number = NumericValue(value);
    return bits == 32 ? std::int64_t{ToInt32(number)} : std::int64_t{ToInt16(number)};
  }
};

struct EventCommandRow {
  EventCommand number;
  std::string_view name;
  std::array<ArgumentRule, 2> arguments;
  // Whether it hands a line to the command interpreter: one longer than
  // console::kMaxCommandLine characters is Errorlevel 5.
  bool runs_command_line = false;
  bool may_stop = false;  // whether it can end the rest of its key's chain

  const ArgumentRule& first() const { return arguments[0]; }
  const ArgumentRule& second() const { return arguments[1]; }
};

namespace rule {

constexpr ArgumentRule Unused() { return {}; }
constexpr ArgumentRule Text(ArgumentKind kind, std::string_view label) {
  ArgumentRule r;
  r.kind = kind;
  r.label = label;
  return r;
}
constexpr ArgumentRule EntryName(NameMatch match, EntryWanted wanted) {
  ArgumentRule r = Text(ArgumentKind::kEntryName, "entry name");
  r.match = match;
  r.wanted = wanted;
  return r;
}
// Refused with the same number, besides a name outside the current folder:
// one the shell's file table cannot map (console::FileTable::ResolveName).
constexpr ArgumentRule TargetFile() {
  ArgumentRule r = Text(ArgumentKind::kTargetFile, "file name");
  r.errorlevel = console::kBadFileName;
  return r;
}
constexpr ArgumentRule Number(std::string_view label, int bits, std::int64_t minimum,
                              std::int64_t maximum, int errorlevel) {
  ArgumentRule r = Text(ArgumentKind::kWholeNumber, label);
  r.bits = bits;
  r.minimum = minimum;
  r.maximum = maximum;
  r.errorlevel = errorlevel;
  return r;
}

}  // namespace rule

inline constexpr auto kEventCommands = std::to_array<EventCommandRow>({
    {.number = kShowScreen,
     .name = "ShowScreen",
     .arguments = {rule::EntryName(NameMatch::kUpperArgument, EntryWanted::kScreenImage),
                   rule::Unused()}},
    {.number = kRunProgram,
     .name = "RunProgram",
     .arguments = {rule::Text(ArgumentKind::kProgram, "program"),
                   rule::Text(ArgumentKind::kParameters, "parameters")},
     .runs_command_line = true},
    {.number = kExtractFile,
     .name = "ExtractFile",
     .arguments = {rule::EntryName(NameMatch::kIgnoreCase, EntryWanted::kAny), rule::TargetFile()}},
    // A row is taken inside the text viewport or on row 25; while a key runs
    // the viewport is rows 1..24.
    {.number = kGotoXY,
     .name = "GotoXY",
     .arguments = {rule::Number("column", 16, 1, 80, console::kIllegalFunctionCall),
                   rule::Number("row", 16, 1, 25, console::kIllegalFunctionCall)}},
    {.number = kPrintText,
     .name = "PrintText",
     .arguments = {rule::Unused(), rule::Text(ArgumentKind::kMarkup, "text with ~ codes")}},
    {.number = kInputLine,
     .name = "InputLine",
     .arguments = {rule::Number("maximum length", 16, 0, 32767, console::kIllegalFunctionCall),
                   rule::Unused()}},
    {.number = kRunWithInput,
     .name = "RunWithInput",
     .arguments = {rule::Text(ArgumentKind::kProgram, "program"), rule::Unused()},
     .runs_command_line = true},
    // A pause of 0 or less returns at once: it takes the value but does nothing.
    {.number = kPause,
     .name = "Pause",
     .arguments = {rule::Number("tenths of a second", 32, 1, 2147483647, 0), rule::Unused()}},
    {.number = kWaitKey, .name = "WaitKey", .arguments = {rule::Unused(), rule::Unused()}},
    {.number = kViewText,
     .name = "ViewText",
     .arguments = {rule::EntryName(NameMatch::kIgnoreCase, EntryWanted::kTextEntry),
                   rule::Unused()}},
    {.number = kPlayMusic,
     .name = "PlayMusic",
     .arguments = {rule::Text(ArgumentKind::kParameters, "last player parameter"),
                   rule::Text(ArgumentKind::kParameters, "next-to-last parameter")},
     .runs_command_line = true},
    {.number = kConfirm,
     .name = "Confirm",
     .arguments = {rule::Text(ArgumentKind::kAnswer, "the answer that stops"),
                   rule::Text(ArgumentKind::kAnswer, "what Enter answers")},
     .may_stop = true},
});

static_assert(
    [] {
      for (std::size_t i = 0; i < kEventCommands.size(); ++i)
        if (kEventCommands[i].number != static_cast<int>(i) + 1) return false;
      return true;
    }(),
    "row i - 1 holds command i");

// The row of a command number, or nothing for a number that names no command.
constexpr const EventCommandRow* FindEventCommand(int number) {
  if (number < 1 || number > static_cast<int>(kEventCommands.size())) return nullptr;
  return &kEventCommands[static_cast<std::size_t>(number) - 1];
}

// The name of a command ("ShowScreen" .. "Confirm"), or "" for any other number.
inline std::string CommandName(int command) {
  const EventCommandRow* row = FindEventCommand(command);
  return row ? std::string(row->name) : "";
}

// The number a command name stands for, letter case ignored; nothing for another word.
inline std::optional<int> CommandCode(std::string_view name) {
  const std::string wanted = console::AsciiUpper(name);
  for (const EventCommandRow& row : kEventCommands)
    if (wanted == console::AsciiUpper(row.name)) return row.number;
  return std::nullopt;
}

// Whether a stored entry name, its blanks trimmed, answers an entry-name argument.
inline bool NameMatches(NameMatch match, std::string_view trimmed_name, std::string_view argument) {
  const std::string wanted = console::AsciiUpper(argument);
  if (match == NameMatch::kUpperArgument) return trimmed_name == wanted;
  return console::AsciiUpper(trimmed_name) == wanted;
}

// Whether a target file name stays inside the current folder: it neither
// starts at the root nor has a ".." part (a "/" or a backslash parts it, blanks
// around a part ignored).
inline bool StaysInCurrentFolder(std::string_view name) {
  if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return false;
  std::string_view::size_type start = 0;
  for (;;) {
    const std::string_view::size_type end = name.find_first_of("/\\", start);
    std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace archive
