// wadshell: plays the archive ZOK_P1.WAD of the current folder on the terminal.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/terminal_host.h"
#include "driver/shell.h"

int main() {
  std::string error;
  std::unique_ptr<console::TerminalHost> terminal = console::TerminalHost::Open(&error);
  if (!terminal) {
    std::fprintf(stderr, "wadshell: %s\n", error.c_str());
    return 1;
  }
  console::Console con(terminal->host());
  driver::Shell shell(con);
  shell.Run();
  terminal.reset();
  return 0;
}
