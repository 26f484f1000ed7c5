// The key prompt and the line editor: waiting for one key out of an allowed
// set, refusing others with the error signal, and editing a bounded line in a
// yellow-on-blue field on the current row.
//
// An allowed set is a text of accepted key characters, compared
// case-sensitively; the empty set accepts every key.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace console {

// The error signal: 14000 Hz and 2000 Hz for one tick each, twice.
void Beep(Console& con);

// Waits for a key whose character is in the allowed set, beeping at others; returns it.
std::string GetKey(Console& con, std::string_view allowed);

// Lets the user type up to `max_length` characters; returns the line after
// Enter, "" after Esc. A non-empty allowed set gets the editing keys appended.
std::string EditLine(Console& con, int max_length, std::string& allowed);

}  // namespace console
