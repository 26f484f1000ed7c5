// wadpack check: what would fail or surprise when an archive plays.
#include <filesystem>
#include <iostream>

#include "model/cp437.h"
#include "tools/commands.h"
#include "tools/make/archive_reader.h"
#include "tools/make/build.h"

namespace tools {

// The marks ": error: " and ": warning: " in the forms quoted here are also what RunCheck counts
// findings by, so a change to the wording of findings has to be made there too.
const CommandHelp kCheckHelp = {
    .about =
        "Looks at every key definition and entry as the shell would run them, without\n"
        "running anything, and prints one line per finding: for a manifest (a file\n"
        "ending in .toml, which is built in memory first)\n"
        "  FILE:LINE: error: message    FILE:LINE: warning: message\n"
        "and for an archive\n"
        "  ARCHIVE: key K (definition N): error: message\n"
        "  ARCHIVE: entry NAME: warning: message\n"
        "An error is what the shell refuses at start-up, a definition that ends the run\n"
        "with an Errorlevel (named in the message: wadshell(1) lists them all), or one\n"
        "that names an entry that is missing or of the wrong kind. A warning is what\n"
        "runs but is probably not meant: entries nothing reaches, definitions that never\n"
        "run, one file extracted under two spellings, keys a screen shows in brackets\n"
        "that have no definition and letter keys no screen shows, programs not found\n"
        "on this PATH (the audience's may differ). Each screen that keeps a SAUCE\n"
        "record gets a line telling what the record says. With no finding it says\n"
        "\"no findings\". ARCHIVE|MANIFEST is archive.toml when not given. Exits with 0\n"
        "when there is no error, with 1 when there is one.\n",
};

// Both kinds of input end as the same pair, the lines to print and whether one of them is an
// error; printing, counting and the exit status then need not know which it was.
int RunCheck(const CommandLine& line) {
  CheckOptions options = CheckOptionsHere();
  options.web = line.Has("--web");
  // As build and dev, by default the manifest in the current folder.
  const std::string file = line.arguments().empty() ? "archive.toml" : line.argument(0);
  std::string extension = std::filesystem::path(file).extension().string();
  // Upper-casing the extension lets "Demo.Toml" count as a manifest as well; any other extension,
  // or none, is read as an archive.
  for (char& c : extension) c = console::AsciiUpper(c);
  std::vector<std::string> lines;
  bool errors = false;
  std::size_t findings = 0;
  if (extension == ".TOML") {
    BuildOptions build;
    // The options go along with the build, so --web reaches the check of a manifest as it does
    // that of an archive.
    build.check = options;
    BuildResult result = BuildFromManifest(file, build);
    lines = result.report;
    errors = !result.ok();
  } else {
    CheckReport report = CheckArchiveFile(ReadWholeFile(file), file, options);
    lines = report.lines;
    errors = report.errors;
  }
  for (const std::string& l : lines) std::cout << l << "\n";
  // What the art says of itself (its SAUCE record) is no finding.
  for (const std::string& l : lines)
    findings +=
        l.find(": error: ") != std::string::npos || l.find(": warning: ") != std::string::npos;
  // Lines about SAUCE records are printed but not counted, so "no findings" can follow them.
  // --quiet drops only this sentence.
  if (findings == 0 && !line.Has("--quiet")) std::cout << file << ": no findings\n";
  // Warnings alone leave the status at 0.
  return errors ? 1 : 0;
}

}  // namespace tools
