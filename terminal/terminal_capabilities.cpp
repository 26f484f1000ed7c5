#include "terminal/terminal_capabilities.h"

// terminfo's header defines many short macros; it is kept to this file.
#include <term.h>

namespace terminal {

vt::TerminfoEntry ReadTerminfo() {
  vt::TerminfoEntry entry;
  int status = 0;
  if (setupterm(nullptr, 1, &status) != 0) return entry;
  entry.known = true;
  char* cup = tigetstr(const_cast<char*>("cup"));
  entry.cursor_addressing = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  int colours = tigetnum(const_cast<char*>("colors"));
  entry.colours = colours >= 0 ? colours : -1;
  entry.background_erase = tigetflag(const_cast<char*>("bce")) > 0;
  del_curterm(cur_term);
  return entry;
}

}  // namespace terminal
