/*
 * Turns options, archive bytes and file sizes into what the command bodies print, draw or refuse.
 * Nothing is kept between calls, so the order of calls is free. A picture's style is settled in
 * two layers: the command's options first, then, for a single screen, the SAUCE record where an
 * option was not given. A mistake in the call leaves here as UsageError, which ends the program
 * with status 2.
 */
#include "tools/commands.h"

#include <sys/stat.h>

#include <cstdlib>

#include "tools/make/archive_reader.h"
#include "tools/make/screen_sources.h"
#include "tools/output_checks.h"

namespace tools {

std::string Counted(std::int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A file that cannot be examined and an empty one both give 0, so the result suits a message but
// not a test for existence.
std::int64_t FileBytes(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

std::string ArchiveSummary(const std::string& bytes, const std::string& file) {
  ArchiveContents contents = ReadArchive(bytes, file);
  return Counted(static_cast<std::int64_t>(contents.entries.size()), "entry", "entries") + ", " +
         Counted(static_cast<std::int64_t>(contents.keys.size()), "key", "keys") + ", " +
         Counted(static_cast<std::int64_t>(bytes.size()), "byte", "bytes");
}

CheckOptions CheckOptionsHere() {
  CheckOptions options;
  const char* path = std::getenv("PATH");
  // getenv gives null when PATH is unset, and a std::string must not be made from null.
  options.path = path ? path : "";
  return options;
}

void RefuseOutputClash(const std::vector<std::filesystem::path>& inputs,
                       const std::vector<std::filesystem::path>& outputs) {
  if (std::string clash = OutputClash(inputs, outputs); !clash.empty()) throw UsageError(clash);
}

PictureStyle PictureStyleOf(const CommandLine& line) {
  PictureStyle style;
  const CommandRow& row = line.row();
  // Looks in the command's row, not in what was typed, so a command without, say, --font keeps the
  // default width and its line is never asked for that option.
  auto declared = [&](std::string_view name) {
    for (const OptionRow& o : row.options)
      if (o.name == name) return true;
    return false;
  };
  if (declared("--font"))
    if (std::optional<std::string> name = line.Value("--font")) {
      const Font* font = FindFont(*name);
      if (!font) throw UsageError("unknown font \"" + *name + "\" (" + FontNames() + ")");
      style.letter_width = font->letter_width;
    }
  if (declared("--aspect"))
    if (std::optional<std::string> name = line.Value("--aspect")) {
      const Aspect* aspect = FindAspect(*name);
      if (!aspect) throw UsageError("unknown aspect \"" + *name + "\" (" + AspectNames() + ")");
      style.dos_aspect = aspect->dos;
    }
  if (declared("--ice")) style.ice_colours = line.Has("--ice");
  return style;
}

PictureStyle PictureStyleOf(const CommandLine& line, const ArchiveEntry& screen) {
  PictureStyle style = PictureStyleOf(line);
  std::optional<ScreenArt> art = ScreenArtOf(screen.data);
  if (!art || !art->sauce) return style;
  // With a spacing of 9 and no --font, the width becomes 9; an explicit --font vga8 wins and keeps
  // its own.
  if (!line.Has("--font") && art->sauce->letter_spacing() == 9) style.letter_width = 9;
  if (!line.Has("--aspect") && art->sauce->legacy_aspect()) style.dos_aspect = true;
  return style;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // The length test comes first because the subtraction would wrap for a text shorter than its
  // tail, and compare would then throw.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace tools
