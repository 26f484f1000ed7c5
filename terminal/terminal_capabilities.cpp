#include "terminal/terminal_capabilities.h"

// terminfo's header defines many short macros; it is kept to this file.
#include <term.h>

namespace terminal {

namespace {

bool HasString(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

bool HasFlag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

}  // namespace

vt::TerminfoEntry ReadTerminfo() {
  vt::TerminfoEntry entry;
  int status = 0;
  if (setupterm(nullptr, 1, &status) != 0) return entry;
  entry.known = true;
  entry.cursor_addressing = HasString("cup");
  int colours = tigetnum(const_cast<char*>("colors"));
  entry.colours = colours >= 0 ? colours : -1;
  entry.background_erase = HasFlag("bce");
  // RGB is a flag in some entries, a number (bits per channel) or a string in others.
  entry.direct_colour =
      HasFlag("RGB") || tigetnum(const_cast<char*>("RGB")) > 0 || HasString("RGB") || HasFlag("Tc");
  entry.erase_characters = HasString("ech");
  entry.insert_delete_lines = HasString("il") && HasString("dl");
  entry.scroll_region = HasString("csr");
  entry.reverse_index = HasString("ri");
  entry.vertical_address = HasString("vpa");
  entry.horizontal_address = HasString("hpa");
  entry.relative_moves =
      HasString("cuu") && HasString("cud") && HasString("cuf") && HasString("cub");
  entry.cursor_visibility = HasString("civis") && HasString("cnorm");
  del_curterm(cur_term);
  return entry;
}

}  // namespace terminal
