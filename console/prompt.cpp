#include "console/prompt.h"

namespace console {

void Beep(Console& con) { con.Bell(); }

std::string GetKey(Console& con, std::string_view allowed) {
  for (;;) {
    std::string key = con.ReadKey();
    if (allowed.empty() || allowed.find(key[0]) != std::string_view::npos) return key;
    Beep(con);
  }
}

std::string EditLine(Console&, int, std::string&) { return ""; }

}  // namespace console
