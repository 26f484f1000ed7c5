// The player's entry points for the page: one run of the shell on the
// archive the page hands over, in a file system of the run's own in memory,
// and the key table the page consults for each key press.
#include <emscripten.h>

#include <string>

#include "console/console.h"
#include "console/memory_file_system.h"
#include "driver/shell.h"
#include "web/browser_host.h"
#include "web/browser_keys.h"

extern "C" {

// Plays the archive (`size` bytes at `archive`, copied at once) from the
// sound-card question to shutdown, with nothing else in its files, and gives
// the number of the Errorlevel it reported (0 for none). The page
// calls it asynchronously: it returns to the browser at every wait.
EMSCRIPTEN_KEEPALIVE int wadshell_play(const char* archive, int size) {
  console::MemoryFileSystem files;
  files.Put("ZOK_P1.WAD", std::string(archive, static_cast<std::size_t>(size)));
  web::BrowserHost host(files);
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
