// The player's entry points for the page: one run of the shell on the
// archive in the current folder of the page's file system, and the key
// table the page consults for each key press.
#include <emscripten.h>

#include "console/console.h"
#include "driver/shell.h"
#include "web/browser_host.h"
#include "web/browser_keys.h"

extern "C" {

// Plays the archive once, from the sound-card question to shutdown, and
// gives the number of the Errorlevel it reported (0 for none). The page
// calls it asynchronously: it returns to the browser at every wait.
EMSCRIPTEN_KEEPALIVE int wadshell_play() {
  web::BrowserHost host;
  console::Console con(host.host());
  driver::Shell shell(con);
  shell.Run();
  return shell.reported_error();
}

// The PC key of a keydown event as one number (see KeyNumber), 0 for none.
EMSCRIPTEN_KEEPALIVE int wadshell_key(const char* key, const char* code, int modifiers) {
  std::optional<console::Key> pc = web::KeyFromBrowser(key, code, modifiers);
  return pc ? web::KeyNumber(*pc) : 0;
}
}
