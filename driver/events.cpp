#include "driver/events.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "archive/catalogue.h"
#include "archive/extract.h"
#include "archive/key_table.h"
#include "archive/wad_format.h"
#include "console/colours.h"
#include "console/cp437.h"
#include "console/markup.h"
#include "console/prompt.h"
#include "console/runtime_error.h"
#include "driver/shell.h"
#include "viewer/text_viewer.h"

namespace driver {

namespace {

constexpr std::int32_t kTenthsPerDay = 864000;
// A pause sleeps until its clock reading comes due, but at least once a day
// (the clock goes back to 0 at midnight); the keyboard is left alone meanwhile.
constexpr double kLongestPauseStep = 3600;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The whole number after "&H" or "&O"/"&", read without skipping blanks.
double RadixValue(std::string_view digits, int radix) {
  double value = 0;
  for (char c : digits) {
    int d = DigitValue(c);
    if (d >= radix) break;
    value = value * radix + d;
  }
  return value;
}

enum class Match { kExactUpper, kIgnoreCase };

// Re-reads every directory record into the catalogue and calls `act` for each
// entry whose trimmed name matches the argument, in directory order.
template <typename Act>
void ForEachMatch(Shell& shell, const std::string& argument, Match match, Act act) {
  archive::FileSource source(shell.con.files(), archive::kArchiveFileNumber);
  const std::string wanted = console::AsciiUpper(argument);
  for (std::int32_t i = 1; i <= shell.catalogue.entry_count; ++i) {
    archive::DirectoryEntry& entry = shell.catalogue.slots[i];
    entry = archive::ReadDirectoryEntry(source, i);
    std::string name = entry.TrimmedName();
    if (match == Match::kIgnoreCase) name = console::AsciiUpper(name);
    if (name == wanted) act(entry);
  }
}

// A target named by the archive must stay inside the current folder.
void RequireLocalName(const std::string& name) {
  if (!name.empty() && (name.front() == '/' || name.front() == '\\'))
    throw console::RuntimeError(console::kBadFileName);
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type end = name.find_first_of("/\\", start);
    std::string part = archive::TrimBlanks(name.substr(start, end - start));
    if (part == "..") throw console::RuntimeError(console::kBadFileName);
    if (end == std::string::npos) return;
    start = end + 1;
  }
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

std::string StartupArgumentText(std::string_view field) {
  if (field.empty() || field.front() != ' ') return archive::TrimBlanks(field);
  std::size_t last = field.find_last_not_of(' ');
  return std::string(field.substr(0, last == std::string_view::npos ? 1 : last + 1));
}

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

double NumericValue(std::string_view text) {
  std::size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && IsBlank(text[i])) ++i;
  };
  skip();
  if (i < text.size() && text[i] == '&') {
    std::string_view rest = text.substr(i + 1);
    if (!rest.empty() && (rest[0] == 'H' || rest[0] == 'h')) return RadixValue(rest.substr(1), 16);
    if (!rest.empty() && (rest[0] == 'O' || rest[0] == 'o')) return RadixValue(rest.substr(1), 8);
    return RadixValue(rest, 8);
  }
  // Gather the number's characters, blanks skipped wherever they stand.
  std::string number;
  auto peek = [&]() -> char {
    skip();
    return i < text.size() ? text[i] : '\0';
  };
  if (char c = peek(); c == '+' || c == '-') {
    number.push_back(c);
    ++i;
  }
  bool digits = false;
  while (std::isdigit(static_cast<unsigned char>(peek()))) {
    number.push_back(text[i++]);
    digits = true;
  }
  if (peek() == '.') {
    number.push_back(text[i++]);
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      number.push_back(text[i++]);
      digits = true;
    }
  }
  if (!digits) return 0;
  if (char c = peek(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    std::size_t mark = i;
    ++i;
    std::string exponent = "e";
    if (char s = peek(); s == '+' || s == '-') {
      exponent.push_back(s);
      ++i;
    }
    bool exponent_digits = false;
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      exponent.push_back(text[i++]);
      exponent_digits = true;
    }
    if (exponent_digits) {
      number += exponent;
    } else {
      i = mark;
    }
  }
  return std::strtod(number.c_str(), nullptr);
}

std::int16_t ToInt16(double value) {
  double r = std::nearbyint(value);
  if (!(r >= -32768 && r <= 32767)) return INT16_MIN;
  return static_cast<std::int16_t>(r);
}

std::int32_t ToInt32(double value) {
  double r = std::nearbyint(value);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
  return static_cast<std::int32_t>(r);
}

std::int16_t RunEvent(Shell& shell, std::int16_t command, const std::string& argument1,
                      const std::string& argument2) {
  console::Console& con = shell.con;
  console::Screen& screen = con.screen();
  auto first = [&] { return archive::CountedValue(argument1); };
  auto second = [&] { return archive::CountedValue(argument2); };

  switch (command) {
    case archive::kShowScreen:
      ForEachMatch(shell, first(), Match::kExactUpper, [&](const archive::DirectoryEntry& e) {
        // Loaded once and never read again: its lock can go.
        archive::ReleaseTempFile(con, archive::ShowEntryAsScreen(con, shell.temps, e, true));
      });
      return 0;
    case archive::kRunProgram: {
      std::string program = first();
      con.RunCommand(program + " " + second());
      return 0;
    }
    case archive::kExtractFile: {
      std::string name = first();
      std::string target = second();
      RequireLocalName(target);
      bool written = false;
      ForEachMatch(shell, name, Match::kIgnoreCase, [&](const archive::DirectoryEntry& e) {
        written |=
            archive::ExtractEntry(con, archive::kArchiveFileNumber, e.position, e.size, target);
      });
      // Handed over once, as the last match left it.
      if (written) con.host().delivery.Delivered(console::FileTable::ResolveName(target));
      return 0;
    }
    case archive::kGotoXY: {
      std::int16_t column = ToInt16(NumericValue(first()));
      std::int16_t row = ToInt16(NumericValue(second()));
      screen.Locate(row, column);
      return 0;
    }
    case archive::kPrintText:
      console::PrintMarkup(screen, second());
      return 0;
    case archive::kInputLine: {
      std::string allowed;
      shell.input_buffer = console::EditLine(con, ToInt16(NumericValue(first())), allowed);
      return 0;
    }
    case archive::kRunWithInput: {
      std::string program = first();
      con.RunCommand(program + " " + shell.input_buffer,
                     program + " " + QuoteParameters(shell.input_buffer));
      return 0;
    }
    case archive::kPause:
      Delay(con, ToInt32(NumericValue(first())));
      return 0;
    case archive::kWaitKey:
      console::GetKey(con, "");
      return 0;
    case archive::kViewText:
      ForEachMatch(shell, first(), Match::kIgnoreCase, [&](const archive::DirectoryEntry& e) {
        screen.ClearScreen();
        screen.Colour(console::kYellow);
        viewer::ViewTextEntry(con, archive::kArchiveFileNumber, e.position, 1, e.TrimmedName());
      });
      return 0;
    case archive::kPlayMusic: {
      if (!shell.settings.sound_card_enabled) return 0;
      std::string line = std::string("KTX /C2 /P220 /D1 /I") + shell.sound_card_irq + " " +
                         second() + " " + first();
      // Without the player there is nothing to run, and no complaint over the screen.
      if (con.host().commands.ProgramExists("KTX")) con.RunCommand(line);
      return 0;
    }
    case archive::kConfirm: {
      std::string key = console::GetKey(con, "YNyn\r");
      char answer = console::AsciiUpper(key)[0];
      if (answer == '\r') answer = NumericValue(second()) != 0 ? 'Y' : 'N';
      bool stop_on_yes = NumericValue(first()) != 0;
      if (answer == 'Y') return stop_on_yes ? -1 : 0;
      return stop_on_yes ? 0 : -1;
    }
    default:
      return 0;
  }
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
