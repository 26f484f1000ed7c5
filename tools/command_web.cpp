// wadpack web: one web page, or a page and the files it loads, that plays
// the archive in a browser.
#include <filesystem>
#include <iostream>

#include "tools/atomic_output.h"
#include "tools/commands.h"
#include "tools/make/archive_reader.h"
#include "tools/media/web_page.h"

namespace tools {

const CommandHelp kWebHelp = {
    .about =
        "Writes one self-contained web page that plays the archive in a browser: the\n"
        "player, its glyphs and the archive are all inside, so the page plays when\n"
        "opened from the disk as well as from any web server. The title is TITLE, or\n"
        "else the archive's file name. Programs the archive runs are not run in the\n"
        "browser; the page shows their command lines (\"wadpack check --web\" tells each\n"
        "definition the page does not run), and extracted files are offered for saving,\n"
        "each by a button.\n"
        "\n"
        "With --separate, the page's style, script, WebAssembly, archive and icon go\n"
        "into files beside it, named after OUTPUT (NAME.css, NAME.js, NAME.wasm,\n"
        "NAME.wad, NAME.svg), so a server may forbid inline scripts and styles:\n"
        "  Content-Security-Policy: default-src 'self'; script-src 'self' 'wasm-unsafe-eval'\n"
        "Such a page plays only from a web server, which serves all six files.\n",
    .closing = "Needs a wadpack built with Emscripten installed, which builds the player.\n",
};

int RunWeb(const CommandLine& line) {
  const std::string& file = line.argument(0);
  const std::string& output = line.argument(1);
  std::filesystem::path player = PlayerPagePath();
  if (player.empty()) {
    std::cerr << "wadpack: this wadpack was built without Emscripten, so it has no player for "
                 "web pages\n";
    return 1;
  }
  std::string archive = ReadWholeFile(file);
  ReadArchive(archive, file);  // refuses what the player could not load either
  const std::string title =
      line.Value("--title").value_or(std::filesystem::path(file).filename().string());
  const std::string player_page = ReadWholeFile(player);
  std::int64_t bytes = 0;
  std::size_t beside = 0;
  if (!line.Has("--separate")) {
    const std::string page = MakeWebPage(player_page, player.string(), title, archive);
    RefuseOutputClash({file}, {output});
    WriteFileAtomically(output, page);
    bytes = static_cast<std::int64_t>(page.size());
  } else {
    const std::filesystem::path out(output);
    SeparatePage page =
        MakeSeparatePage(player_page, player.string(), title, archive, out.stem().string());
    std::vector<std::filesystem::path> outputs;
    for (const auto& beside_page : page.files)
      outputs.push_back(out.parent_path() / beside_page.first);
    outputs.push_back(out);
    RefuseOutputClash({file}, outputs);
    // The page last, so it never stands without the files it loads.
    for (const auto& [name, content] : page.files) {
      WriteFileAtomically((out.parent_path() / name).string(), content);
      bytes += static_cast<std::int64_t>(content.size());
    }
    WriteFileAtomically(output, page.html);
    bytes += static_cast<std::int64_t>(page.html.size());
    beside = page.files.size();
  }
  if (!line.Has("--quiet"))
    std::cout << "wrote " << output
              << (beside ? " and " + Counted(static_cast<std::int64_t>(beside), "file", "files") +
                               " beside it"
                         : "")
              << " (" << Counted(bytes, "byte", "bytes") << "): " << ArchiveSummary(archive, file)
              << "\n";
  return 0;
}

}  // namespace tools
