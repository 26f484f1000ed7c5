// Browser keyboard events as PC keys, by the same rules and tables as the
// terminal's key decoder: printable characters that code page 437 has,
// Enter, Backspace, Tab, Esc, the cursor and editing keys, F1..F12, Ctrl
// letters as control characters and Alt keys as AltKey gives them.
//
// An event is described as the browser gives it: its `key` value (the
// character or the key's name), its `code` value (the physical key, so Alt
// and Ctrl keys do not depend on the layout's characters) and the
// modifiers held. Anything else is no key, and the page lets the browser
// have it; so is Shift-Tab, which moves the focus off the screen.
#pragma once

#include <optional>
#include <string_view>

#include "model/keys.h"

namespace web {

enum Modifier : int {
  kShiftHeld = 1,
  kCtrlHeld = 2,
  kAltHeld = 4,
  kMetaHeld = 8,
};

// The PC key of one keydown event, or nothing when the shell has no such key.
std::optional<console::Key> KeyFromBrowser(std::string_view key, std::string_view code,
                                           int modifiers);

// A key as one number for the page (model/keys.h).
using console::KeyFromNumber;
using console::KeyNumber;

}  // namespace web
