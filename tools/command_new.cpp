// wadpack new: a starter archive's sources in a new folder.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>

#include "tools/commands.h"
#include "tools/dev/dev_loop.h"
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

namespace {

// How to start wadpack and wadshell from that folder: by name when this
// wadpack was found on the PATH, else by the whole path of the program (a
// path as typed, such as build/wadpack, would not hold there).
std::pair<std::string, std::string> ProgramsAsStarted() {
  std::string started;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::getline(cmdline, started, '\0');
  if (started.find('/') == std::string::npos) return {"wadpack", "wadshell"};
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) self = std::filesystem::absolute(started, error);
  return {self.string(), WadshellBesideUs().string()};
}

std::string ShellWord(const std::string& word) {
  if (word.find_first_not_of(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
      std::string::npos)
    return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

int RunNew(const CommandLine& line) {
  const std::string& folder = line.argument(0);
  WriteStarter(folder);
  std::string names;
  for (const auto& [name, text] : StarterFiles()) names += (names.empty() ? "" : ", ") + name;
  const auto [wadpack, wadshell] = ProgramsAsStarted();
  const std::string build = ShellWord(wadpack) + " build", play = ShellWord(wadshell);
  const std::size_t width = std::max(build.size(), play.size()) + 4;
  std::cout << "wadpack: made the starter in " << folder << ": " << names
            << "\nNext, in that folder:\n"
            << "  " << build << std::string(width - build.size(), ' ')
            << "makes ZOK_P1.WAD from archive.toml\n"
            << "  " << play << std::string(width - play.size(), ' ') << "plays it\n"
            << "(or \"" << ShellWord(wadpack)
            << " dev\", which plays it and builds it again on every save)\n";
  return 0;
}

}  // namespace tools
