// What a key definition asks for: the twelve event commands by number and
// name, and the counted value of an argument field (its length byte, then
// that many characters; the blank filler after them is no part of the value).
//
// Command numbers outside 1..12 are stored and loaded like any other; they
// name no command and do nothing when run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The name of commands 1..12 ("ShowScreen" .. "Confirm"), or "" for any other number.
std::string CommandName(int command);
// The number a command name stands for, letter case ignored; nothing for another word.
std::optional<int> CommandCode(std::string_view name);

// The n characters after the length byte n, or the rest of the text if shorter; error 5 on "".
std::string CountedValue(std::string_view text);

}  // namespace archive
