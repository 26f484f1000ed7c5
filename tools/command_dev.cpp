// wadpack dev: the archive played, and built again on every save.
#include <filesystem>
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
  const std::string manifest = line.arguments().empty() ? "archive.toml" : line.argument(0);
  // Without a manifest there is nothing a save could build: said at once,
  // rather than waiting for a file that may never come.
  std::error_code error;
  if (!std::filesystem::is_regular_file(manifest, error))
    throw UsageError(manifest + " is no manifest here (\"wadpack new FOLDER\" makes a starter)");
  return RunDevLoop(manifest, WadshellBesideUs(), std::cerr);
}

}  // namespace tools
