// wadpack build: an archive from a manifest.
#include <filesystem>
#include <iostream>

#include "model/utf8.h"
#include "tools/atomic_output.h"
#include "tools/commands.h"
#include "tools/make/build.h"

namespace tools {

// CommandHelpText prints this text as it stands, without passing it through Wrap, so each line has
// to be broken by hand to fit the terminal, and the last must end in a newline for the option list
// to follow after one blank line.
const CommandHelp kBuildHelp = {
    .about =
        "Makes an archive from a TOML manifest: [[entry]] tables in directory order\n"
        "(type keys, screen, text or file, with a source file for all but the key\n"
        "table) and [[key]] tables for the key definitions. Sources are found\n"
        "relative to the manifest's folder. wadpack-manifest(5) and docs/authoring.md\n"
        "describe the manifest. MANIFEST is archive.toml when not given, and OUTPUT\n"
        "ZOK_P1.WAD in the manifest's folder.\n"
        "\n"
        "OUTPUT appears only when the build succeeds; an existing OUTPUT is left alone\n"
        "otherwise. The archive made is checked as \"wadpack check\" checks one, so what\n"
        "would fail in the shell is a mistake too. Each mistake is reported as\n"
        "\"file:line: message\"; what builds but probably does not do what was meant, as\n"
        "\"file:line: warning: message\" (a failed build tells only its mistakes).\n",
};

int RunBuild(const CommandLine& line) {
  BuildOptions options;
  options.check = CheckOptionsHere();
  options.force = line.Has("--force");
  // By default the archive the shell plays, beside its manifest.
  const std::string manifest = line.arguments().size() > 0 ? line.argument(0) : "archive.toml";
  // A manifest named without a folder has an empty parent path, so "archive.toml" gives
  // "ZOK_P1.WAD" in the current folder, while "art/archive.toml" gives "art/ZOK_P1.WAD".
  const std::string output =
      line.arguments().size() > 1
          ? line.argument(1)
          : (std::filesystem::path(manifest).parent_path() / "ZOK_P1.WAD").string();
  // The clash check runs twice because the sources are known only once the manifest has been read:
  // the manifest itself is checked here, before any work, and the sources after the build.
  RefuseOutputClash({manifest}, {output});
  BuildResult result = BuildFromManifest(manifest, options);
  for (const std::string& w : result.warnings) std::cerr << w << "\n";
  for (const std::string& e : result.errors) std::cerr << e << "\n";
  // Leaving here, before anything is written, is what keeps an existing output as it was when the
  // build fails.
  if (!result.ok()) return 1;
  RefuseOutputClash(result.sources, {output});
  WriteFileAtomically(output, result.archive);
  if (line.Has("--verbose"))
    for (const std::string& n : result.notes) std::cout << console::EscapedControls(n) << "\n";
  if (!line.Has("--quiet"))
    std::cout << "wrote " << output << ": " << Counted(result.entries, "entry", "entries") << ", "
              << Counted(result.keys, "key", "keys") << ", "
              << Counted(static_cast<std::int64_t>(result.archive.size()), "byte", "bytes") << "\n";
  return 0;
}

}  // namespace tools
