#include "tools/media/render.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "model/colours.h"
#include "model/cp437.h"
#include "posix/stop_cleanup.h"
#include "tools/atomic_output.h"
#include "tools/make/names.h"
#include "tools/make/source_formats.h"
#include "tools/media/png_plugin.h"
#include "tools/media/web_page.h"

namespace tools {

namespace {

// A CGA colour as CSS writes it: "#AA5500".
std::string CssColour(int colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(console::kCgaRgb[colour]));
  return text;
}

// Removes a file when it goes out of scope (or a stop signal comes).
struct TempFile {
  std::string path;
  ~TempFile() {
    if (path.empty()) return;
    posix::StopSignalsHeld held;
    unlink(path.c_str());
    posix::Forget(path);
  }
};

// The folders the loader searches for the libraries the program itself needs
// (its run path, LD_LIBRARY_PATH, the system's), asked of the loader: a
// dlopen by bare name searches the run path of its caller, which under a
// sanitizer whose runtime library wraps dlopen is that library, not the program.
std::vector<std::filesystem::path> ProgramSearchPath() {
  std::vector<std::filesystem::path> folders;
  void* program = dlopen(nullptr, RTLD_LAZY);
  Dl_serinfo size{};
  if (!program || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) return folders;
  std::vector<std::max_align_t> buffer(size.dls_size / sizeof(std::max_align_t) + 1);
  auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
  *info = size;
  if (dlinfo(program, RTLD_DI_SERINFO, info) != 0) return folders;
  for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
  return folders;
}

// The plugin, opened on first use, so a command that draws no picture never
// loads the image libraries. It is looked for beside the program (the build
// folder), then in the installed private library folder relative to it, then
// in the program's search path (the run path of the build's test programs).
// The first copy found is the one loaded: when it cannot be (too little
// address space, a damaged file), the loader's reason is told.
void* PluginSymbol(const char* symbol, const std::filesystem::path& path) {
  static void* plugin = nullptr;
  static std::string why;
  if (!plugin && why.empty()) {
    std::error_code error;
    std::vector<std::filesystem::path> folders;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) folders = {self.parent_path(), self.parent_path() / WADPACK_PLUGIN_FROM_BIN};
    for (std::filesystem::path& folder : ProgramSearchPath()) folders.push_back(std::move(folder));
    bool found = false;
    for (const std::filesystem::path& folder : folders) {
      std::filesystem::path candidate = folder / kPngPluginFile;
      if (!std::filesystem::exists(candidate, error)) continue;
      plugin = dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL);
      found = true;
      break;
    }
    if (!found) plugin = dlopen(kPngPluginFile, RTLD_LAZY | RTLD_LOCAL);
    if (!plugin) {
      const char* told = dlerror();
      why = told ? told : kPngPluginFile;
    }
  }
  void* found = plugin ? dlsym(plugin, symbol) : nullptr;
  if (!found) {
    if (plugin) {
      const char* told = dlerror();
      why = told ? told : symbol;
    }
    throw ToolError(path.string(), 0,
                    "cannot be drawn: wadpack's picture plugin cannot be loaded (" + why + ")");
  }
  return found;
}

// The plugin's renderer reads its input from a file: the cells go through a
// private one, named to `use` and removed afterwards.
template <typename Use>
void WithCellsFile(std::string_view cells, const std::filesystem::path& path, Use use) {
  std::string pattern = (std::filesystem::temp_directory_path() / "wadpack-cells-XXXXXX").string();
  TempFile input{};
  {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = -1;
    {
      posix::StopSignalsHeld held;
      fd = mkstemp(name.data());
      if (fd < 0) throw ToolError(path.string(), 0, "cannot make a temporary file for the picture");
      input.path = name.data();
      posix::RemoveOnStop(input.path);
    }
    bool ok = write(fd, cells.data(), cells.size()) == static_cast<ssize_t>(cells.size());
    ok = close(fd) == 0 && ok;
    if (!ok) throw ToolError(path.string(), 0, "cannot make a temporary file for the picture");
  }
  use(input.path.c_str());
}

// Draws cells laid out `columns` to a row as a PNG.
void DrawCells(std::string_view cells, int columns, const std::filesystem::path& path,
               const PictureStyle& style) {
  auto draw = reinterpret_cast<DrawPngFunction>(PluginSymbol(kDrawPngSymbol, path));
  const int flags =
      (style.dos_aspect ? kDrawDosAspect : 0) | (style.ice_colours ? kDrawIceColours : 0);
  WithCellsFile(cells, path, [&](const char* input) {
    char error[256] = "";
    MakeFileAtomically(path, [&](const std::string& hidden) {
      if (draw(input, columns, style.letter_width, flags, hidden.c_str(), error, sizeof error) != 0)
        throw ToolError(path.string(), 0, std::string("cannot be drawn: ") + error);
    });
  });
}

// The 256 characters in the atlas's colours, 16 to a row.
std::string AtlasCells() {
  std::string cells;
  for (int code = 0; code < 256; ++code) {
    cells.push_back(static_cast<char>(code));
    cells.push_back(static_cast<char>(kAtlasAttribute));
  }
  return cells;
}

}  // namespace

int PictureStyle::height() const {
  if (!dos_aspect) return kPngHeight;
  return letter_width == 9 ? 540 : 480;
}

const Font* FindFont(std::string_view name) {
  for (const Font& f : kFonts)
    if (f.name == name) return &f;
  return nullptr;
}
const Aspect* FindAspect(std::string_view name) {
  for (const Aspect& a : kAspects)
    if (a.name == name) return &a;
  return nullptr;
}
std::string FontNames() {
  std::vector<std::string_view> names;
  for (const Font& f : kFonts) names.push_back(f.name);
  return WordList(names, "or");
}
std::string AspectNames() {
  std::vector<std::string_view> names;
  for (const Aspect& a : kAspects) names.push_back(a.name);
  return WordList(names, "or");
}

void WritePng(std::string_view cells, const std::filesystem::path& path,
              const PictureStyle& style) {
  if (style.ice_colours) return DrawCells(cells, 80, path, style);
  // A still picture shows blinking cells drawn, on their background: without
  // the top bit, which libansilove would take for a bright background where
  // the background is black (it dims only 9..15).
  std::string drawn(cells);
  for (std::size_t i = 1; i < drawn.size(); i += 2) drawn[i] = static_cast<char>(drawn[i] & 0x7F);
  DrawCells(drawn, 80, path, style);
}

void WriteGlyphAtlas(const std::filesystem::path& path) {
  DrawCells(AtlasCells(), kAtlasColumns, path, {});
}

GlyphBitmaps LoadGlyphs(const std::filesystem::path& path) {
  auto draw = reinterpret_cast<DrawGlyphsFunction>(PluginSymbol(kDrawGlyphsSymbol, path));
  constexpr int kAtlasWidth = kAtlasColumns * kGlyphWidth;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(kAtlasWidth) * 256 * kGlyphHeight /
                                    kAtlasColumns);
  WithCellsFile(AtlasCells(), path, [&](const char* input) {
    char error[256] = "";
    if (draw(input, kAtlasColumns, pixels.data(), pixels.size(), error, sizeof error) != 0)
      throw ToolError(path.string(), 0, std::string("cannot be drawn: ") + error);
  });
  GlyphBitmaps glyphs{};
  for (int code = 0; code < 256; ++code) {
    int left = code % kAtlasColumns * kGlyphWidth, top = code / kAtlasColumns * kGlyphHeight;
    for (int y = 0; y < kGlyphHeight; ++y) {
      std::uint8_t bits = 0;
      for (int x = 0; x < kGlyphWidth; ++x)
        bits = static_cast<std::uint8_t>(
            bits << 1 | pixels[static_cast<std::size_t>(top + y) * kAtlasWidth + left + x]);
      glyphs[static_cast<std::size_t>(code) * kGlyphHeight + y] = bits;
    }
  }
  return glyphs;
}

std::string ScreenHtml(std::string_view cells, const std::string& title) {
  std::string out =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + HtmlEscape(title) +
      "</title>\n<style>\n"
      "body { background: #202020; }\n"
      "pre.screen { display: inline-block; margin: 1em; padding: 0; background: #000000;\n"
      "  font-family: \"Perfect DOS VGA 437\", \"Px437 IBM VGA8\", \"DejaVu Sans Mono\", "
      "monospace;\n"
      "  font-size: 16px; line-height: 1; }\n"
      ".blink { animation: blink 1.07s step-end infinite; }\n"
      "@keyframes blink { 50% { color: transparent; } }\n";
  for (int i = 0; i < 16; ++i)
    out += ".f" + std::to_string(i) + " { color: " + CssColour(i) + "; }\n";
  for (int i = 0; i < 8; ++i)
    out += ".b" + std::to_string(i) + " { background: " + CssColour(i) + "; }\n";
  out += "</style>\n</head>\n<body>\n<pre class=\"screen\">";
  for (int row = 0; row < 25; ++row) {
    // One span per run of cells in the same colours keeps the page small.
    int run_attr = -1;
    for (int column = 0; column < 80; ++column) {
      std::size_t at = (static_cast<std::size_t>(row) * 80 + column) * 2;
      auto ch = static_cast<unsigned char>(cells[at]);
      auto attr = static_cast<unsigned char>(cells[at + 1]);
      if (attr != run_attr) {
        if (run_attr >= 0) out += "</span>";
        out += "<span class=\"f" + std::to_string(attr & 15) + " b" +
               std::to_string((attr >> 4) & 7) + ((attr & 0x80) ? " blink" : "") + "\">";
        run_attr = attr;
      }
      out += HtmlEscape(console::Cp437Utf8(ch));
    }
    out += "</span>\n";
  }
  out += "</pre>\n</body>\n</html>\n";
  return out;
}

}  // namespace tools
