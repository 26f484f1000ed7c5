// web_assets: the build's maker of the browser player's pieces.
//   web_assets atlas OUT.png
//     draws the 256 glyphs with the renderer of "wadpack render";
//   web_assets page PAGE.html SCRIPT.js PLAYER.wasm ATLAS.png MUSIC.wasm OUT.html
//     puts the page's script (page script and player glue, joined), the
//     compiled player and music decoder (compressed) and the atlas into the
//     page, leaving the title and archive markers for "wadpack web" to fill
//     in (and the decoder for it to leave out).
#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>
#include <vector>

#include "tools/atomic_output.h"
#include "tools/make/archive_reader.h"
#include "tools/make/names.h"
#include "tools/media/render.h"
#include "tools/media/web_page.h"

namespace {

// Replaces the one marker `marker` in `page` by `text`.
void Fill(std::string& page, const std::string& marker, const std::string& text,
          const std::string& page_file) {
  std::size_t at = page.find(marker);
  if (at == std::string::npos || page.find(marker, at + 1) != std::string::npos)
    throw tools::ToolError(page_file, 0, "needs " + marker + " exactly once");
  page.replace(at, marker.size(), text);
}

// A script that goes inside <script> must not end it early or carry the page's markers.
std::string Script(const std::string& file) {
  std::string text = tools::ReadWholeFile(file);
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.find("</script") != std::string::npos)
    throw tools::ToolError(file, 0, "holds </script, which would end the page's script");
  if (text.find(tools::kTitleMarker) != std::string::npos ||
      text.find(tools::kArchiveMarker) != std::string::npos ||
      text.find(tools::kAttractMarker) != std::string::npos)
    throw tools::ToolError(file, 0, "holds one of the page's markers");
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 2 && args[0] == "atlas") {
      tools::WriteGlyphAtlas(args[1]);
      return 0;
    }
    if (args.size() == 7 && args[0] == "page") {
      std::string page = tools::ReadWholeFile(args[1]);
      Fill(page, "@@SCRIPT@@", Script(args[2]), args[1]);
      Fill(page, "@@PLAYER@@", tools::Base64(tools::Deflate(tools::ReadWholeFile(args[3]))),
           args[1]);
      Fill(page, "@@ATLAS@@", tools::Base64(tools::ReadWholeFile(args[4])), args[1]);
      Fill(page, "@@MUSIC@@", tools::Base64(tools::Deflate(tools::ReadWholeFile(args[5]))),
           args[1]);
      tools::WriteFileAtomically(args[6], page);
      return 0;
    }
  } catch (const tools::ToolError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: web_assets atlas OUT.png | page PAGE.html SCRIPT.js PLAYER.wasm ATLAS.png "
               "MUSIC.wasm OUT.html\n";
  return 2;
}
