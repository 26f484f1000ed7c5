// wadshell: plays the archive ZOK_P1.WAD of the current folder on the terminal.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "driver/shell.h"
#include "terminal/terminal_host.h"

int main() {
  std::string error;
  std::unique_ptr<terminal::TerminalHost> host = terminal::TerminalHost::Open(&error);
  if (!host) {
    std::fprintf(stderr, "wadshell: %s\n", error.c_str());
    return 1;
  }
  console::Console con(host->host());
  driver::Shell shell(con);
  shell.Run();
  host.reset();
  return 0;
}
