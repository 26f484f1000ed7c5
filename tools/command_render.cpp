// wadpack render: a screen entry drawn as a PNG and an HTML page.
#include <iostream>

#include "model/cp437.h"
#include "tools/atomic_output.h"
#include "tools/commands.h"
#include "tools/make/archive_reader.h"
#include "tools/make/export.h"
#include "tools/make/names.h"
#include "tools/media/render.h"

namespace tools {

const CommandHelp kRenderHelp = {
    .about =
        "Draws a screen entry as the shell would show it. ENTRY is an entry name\n"
        "(case ignored; with several entries of that name, the last, as ShowScreen\n"
        "leaves it) or a slot number written #N.\n"
        "\n"
        "OUTPUT ending in .png writes only a PNG (640 x 400 with the defaults,\n"
        "through libansilove);\n"
        "ending in .html, only an HTML page with the CGA colours, the code page 437\n"
        "glyphs and blinking cells; any other OUTPUT writes both OUTPUT.png and\n"
        "OUTPUT.html.\n",
};

// The body gathers everything first (entry, cells, style, names) and writes only after the clash
// check, so a bad entry, option or output name throws while the disk is still untouched.
int RunRender(const CommandLine& line) {
  const std::string& file = line.argument(0);
  ArchiveContents contents = ReadArchive(ReadWholeFile(file), file);
  // A pointer to the entry, not a copy, so contents has to stay in scope as long as chosen is
  // used, down to the closing message.
  const ArchiveEntry* chosen = &ChooseEntry(contents, line.argument(1), file);
  const std::string title = file + " " + console::Cp437ToUtf8(chosen->directory.TrimmedName());
  std::string cells = ScreenEntryCells(*chosen, file);
  const PictureStyle style = PictureStyleOf(line, *chosen);
  const std::string& out = line.argument(2);
  // Two flags from one name: "a.png" gives png alone, "a.html" or "a.htm" html alone, and "a"
  // both. They are never both false, as no name has both endings. The test minds case, so "A.PNG"
  // writes A.PNG.png and A.PNG.html.
  bool png = !EndsWith(out, ".html") && !EndsWith(out, ".htm");
  bool html = !EndsWith(out, ".png");
  std::vector<std::string> written;
  // The names checked are the ones really written: with both formats out itself is never made, so
  // only its two longer names can clash.
  RefuseOutputClash({file}, png && html
                                ? std::vector<std::filesystem::path>{out + ".png", out + ".html"}
                                : std::vector<std::filesystem::path>{out});
  if (png && html) {
    written = {out + ".png", out + ".html"};
    WritePng(cells, written[0], style);
    WriteFileAtomically(written[1], ScreenHtml(cells, title));
  } else if (png) {
    written = {out};
    WritePng(cells, out, style);
  } else {
    written = {out};
    WriteFileAtomically(out, ScreenHtml(cells, title));
  }
  if (!line.Has("--quiet")) {
    std::cout << "wrote ";
    // The sizes come from the finished files, so this has to follow the writes.
    for (std::size_t i = 0; i < written.size(); ++i)
      std::cout << (i ? " and " : "") << written[i] << " ("
                << Counted(FileBytes(written[i]), "byte", "bytes") << ")";
    std::cout << " from entry " << chosen->slot << " ("
              << console::Cp437ToUtf8(chosen->directory.TrimmedName()) << ")\n";
  }
  return 0;
}

}  // namespace tools
