// wadpack web: one web page, or a page and the files it loads, that plays
// the archive in a browser.
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

#include "tools/atomic_output.h"
#include "tools/commands.h"
#include "tools/make/archive_reader.h"
#include "tools/make/check.h"
#include "tools/media/tape.h"
#include "tools/media/web_page.h"

namespace tools {

namespace {

// Whether a page may be made of the archive: the checks of "wadpack check"
// find no error in it, or `force` publishes it anyway. The errors are told
// either way, as build tells them.
bool Publishable(const std::string& archive, const std::string& file, bool force) {
  CheckReport report = CheckArchiveFile(archive, file, CheckOptionsHere());
  if (!report.errors) return true;
  for (const std::string& line : report.lines)
    if (line.find(": error: ") != std::string::npos) std::cerr << line << "\n";
  if (force) {
    std::cerr << "wadpack: " << file << ": the page is made anyway (--force)\n";
    return true;
  }
  std::cerr << "wadpack: " << file
            << ": no page made, as the archive has errors (--force makes it anyway)\n";
  return false;
}

// The page's title when none is given: the one stored in the archive, else
// the name of the folder the archive is in.
std::string DefaultTitle(const std::string& archive, const std::string& file) {
  if (std::optional<std::string> stored = StoredTitle(ReadArchive(archive, file))) return *stored;
  std::error_code error;
  std::filesystem::path folder = std::filesystem::absolute(file, error).parent_path().filename();
  return folder.empty() ? std::filesystem::path(file).filename().string() : folder.string();
}

}  // namespace

const CommandHelp kWebHelp = {
    .about =
        "Writes one self-contained web page that plays the archive in a browser: the\n"
        "player, its glyphs and the archive are all inside, so the page plays when\n"
        "opened from the disk as well as from any web server. The title is TITLE, or\n"
        "else the title the archive holds (the manifest's title), or else the name of\n"
        "the archive's folder. Programs the archive runs are not run in the\n"
        "browser; the page shows their command lines (\"wadpack check --web\" tells each\n"
        "definition the page does not run), and extracted files are offered for saving,\n"
        "each by a button.\n"
        "\n"
        "With --separate, the page's style, script, WebAssembly, archive and icon go\n"
        "into files beside it, named after OUTPUT (NAME.css, NAME.js, NAME.wasm,\n"
        "NAME.wad, NAME.svg), so a server may forbid inline scripts and styles:\n"
        "  Content-Security-Policy: default-src 'self'; script-src 'self' 'wasm-unsafe-eval'\n"
        "Such a page plays only from a web server, which serves all six files.\n"
        "\n"
        "The checks of \"wadpack check\" run first: an archive they find errors in\n"
        "(one the shell stops in) makes no page unless --force is given.\n",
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
  if (!Publishable(archive, file, line.Has("--force"))) return 1;
  const std::string title = line.Value("--title").value_or(DefaultTitle(archive, file));
  const std::string look = PageLook(PictureStyleOf(line));
  std::string attract;
  if (std::optional<std::string> tape = line.Value("--attract"))
    attract = AttractScript(ParseTape(ReadWholeFile(*tape), *tape));
  const std::string player_page = ReadWholeFile(player);
  std::int64_t bytes = 0;
  std::size_t beside = 0;
  if (!line.Has("--separate")) {
    const std::string page =
        MakeWebPage(player_page, player.string(), title, archive, attract, look);
    RefuseOutputClash({file}, {output});
    WriteFileAtomically(output, page);
    bytes = static_cast<std::int64_t>(page.size());
  } else {
    const std::filesystem::path out(output);
    SeparatePage page = MakeSeparatePage(player_page, player.string(), title, archive,
                                         out.stem().string(), attract, look);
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
