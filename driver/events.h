// Running the twelve event commands a key definition names (archive/key_table.h),
// and the small readers they share: the number in a text and the clock in tenths.
//
// Each command of archive/event_commands.h has its handler here, in the rows'
// order (checked when this compiles). RunEvent changes none of its arguments
// and keeps nothing between calls; only a command whose row may stop the
// chain (Confirm) ever returns kStopChain.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/argument_values.h"

namespace console {
class Console;
}

namespace driver {

class Shell;

// What a command tells the chain of its key: go on with the next definition, or stop.
enum class StopFlag : std::int16_t { kGoOn = 0, kStopChain = -1 };

// Runs one command with its two argument field texts; a number that names no command does nothing.
StopFlag RunEvent(Shell& shell, std::int16_t command, const std::string& argument1,
                  const std::string& argument2);

// The readers of argument values, shared with wadpack's checks.
using archive::NumericValue;
using archive::StartupArgumentText;
using archive::ToInt16;
using archive::ToInt32;

// A typed line as parameters only: split at blanks, each word quoted for a
// POSIX shell unless it holds nothing the shell would act on.
std::string QuoteParameters(std::string_view typed);

// The clock in tenths of a second since midnight, halves to even.
std::int32_t ClockTenths(console::Console& con);
// Waits `tenths` tenths of a second on the clock (at once for 0 or less),
// also across midnight, sleeping between reads; keys stay queued.
void Delay(console::Console& con, std::int32_t tenths);

}  // namespace driver
