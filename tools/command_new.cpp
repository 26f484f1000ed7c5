// wadpack new: a starter archive's sources in a new folder.
#include <iostream>

#include "tools/commands.h"
#include "tools/make/starter.h"

namespace tools {

const CommandHelp kNewHelp = {
    .about =
        "Makes FOLDER (or fills it when it is empty) with a starter that builds and\n"
        "plays at once: archive.toml, a manifest with comments; menu.txt, the menu\n"
        "screen in colour markup; guide.txt, a text for the viewer; notes.txt, a\n"
        "file to hand out; and keys for each, Esc among them. A folder that holds\n"
        "anything is refused and left as it is. Then, in FOLDER, \"wadpack build\"\n"
        "makes ZOK_P1.WAD and \"wadshell\" plays it.\n",
};

int RunNew(const CommandLine& line) {
  const std::string& folder = line.argument(0);
  WriteStarter(folder);
  std::string names;
  for (const auto& [name, text] : StarterFiles()) names += (names.empty() ? "" : ", ") + name;
  std::cout << "wadpack: made the starter in " << folder << ": " << names
            << "\nNext, in that folder:\n"
               "  wadpack build    makes ZOK_P1.WAD from archive.toml\n"
               "  wadshell         plays it\n"
               "(or \"wadpack dev\", which plays it and builds it again on every save)\n";
  return 0;
}

}  // namespace tools
