#include "archive/key_table.h"

#include <array>

#include "console/cp437.h"
#include "console/runtime_error.h"

namespace archive {

namespace {

constexpr std::array<const char*, kConfirm + 1> kCommandNames = {
    "",          "ShowScreen", "RunProgram",   "ExtractFile", "GotoXY",
    "PrintText", "InputLine",  "RunWithInput", "Pause",       "WaitKey",
    "ViewText",  "PlayMusic",  "Confirm"};

}  // namespace

std::string CommandName(int command) {
  if (command >= kShowScreen && command <= kConfirm) return kCommandNames[command];
  return "";
}

std::optional<int> CommandCode(std::string_view name) {
  const std::string wanted = console::AsciiUpper(name);
  for (int command = kShowScreen; command <= kConfirm; ++command)
    if (wanted == console::AsciiUpper(kCommandNames[command])) return command;
  return std::nullopt;
}

std::string CountedValue(std::string_view text) {
  console::Require(!text.empty());
  std::size_t n = static_cast<unsigned char>(text[0]);
  return std::string(text.substr(1, n));
}

}  // namespace archive
