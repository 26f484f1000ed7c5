// Keys by name, as manifests and key tapes write them: a key code as one
// character in code page 437 (written in UTF-8) or a name ("Enter", "Esc",
// "Tab", "Backspace", "Space", "Ctrl-A".."Ctrl-Z", "startup" for 0), and a
// tape's extended keys (Up Down Left Right PgUp PgDn Home End Ins Del
// F1..F12 Alt-X), case ignored. Every name written reads back as its key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/keys.h"

namespace console {

// Whether two words are the same but for the case of their ASCII letters.
bool SameWord(std::string_view a, std::string_view b);

// The code of a key by a manifest's name for it; nothing for any other text.
std::optional<int> KeyCode(std::string_view name);
// The name or character that KeyCode reads back as `code`, or "" where only
// the number is unambiguous (lower-case letters, codes above 126).
std::string KeyName(int code);

// The key a tape line names ("Enter", "PgDn", "Alt-V", "v", "é"), or nothing.
std::optional<Key> TapeKey(std::string_view name);
// The name TapeKey reads back as `key`; "" when a tape can only `type` it.
std::string TapeKeyName(Key key);

}  // namespace console
