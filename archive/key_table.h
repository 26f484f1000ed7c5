// What a key definition asks for: one of the event commands of
// archive/event_commands.h by number, and the counted value of each argument
// field (its length byte, then that many characters; the blank filler after
// them is no part of the value).
//
// Command numbers outside 1..12 are stored and loaded like any other; they
// name no command and do nothing when run.
#pragma once

#include <string>
#include <string_view>

#include "archive/event_commands.h"

namespace archive {

// The n characters after the length byte n, or the rest of the text if shorter; error 5 on "".
std::string CountedValue(std::string_view text);

}  // namespace archive
