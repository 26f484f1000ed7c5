// wadpack dev: the archive played, and built again on every save.
#include <iostream>

#include "tools/commands.h"
#include "tools/dev/dev_loop.h"

namespace tools {

const CommandHelp kDevHelp = {
    .about =
        "Builds the archive (MANIFEST is archive.toml when not given) and plays it on\n"
        "this terminal with wadshell, in a scratch folder of its own. Each time the\n"
        "manifest or one of its sources is saved it builds again and starts the run\n"
        "anew where you were: the same screen, or the same text and line in the\n"
        "viewer, without the sound-card question. A build that fails shows its\n"
        "file:line messages over the screen, and the run goes on with the last good\n"
        "archive until a save builds again. Ctrl-C ends it, as does the end of the\n"
        "run (Esc, Ctrl-Q, Ctrl-X). Needs wadshell beside wadpack or on the PATH.\n",
};

int RunDev(const CommandLine& line) {
  return RunDevLoop(line.arguments().empty() ? "archive.toml" : line.argument(0),
                    WadshellBesideUs(), std::cerr);
}

}  // namespace tools
