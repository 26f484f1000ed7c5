// Writing one entry of an archive as a file other tools open: a screen as
// ANSI art (.ans) or binary art (.bin), each with a SAUCE record saying 80 x
// 25 (the screen's own record, where it carries one, with its credits and
// flags), as text (.txt, its rows as ScreenRowsText writes them) or as a picture (.png, drawn as
// `wadpack render` draws it, in `style`); a text entry as a UTF-8 text file, its lines as
// unpack writes them; any other entry as its bytes.
//
// The form follows OUT's extension (case ignored). What a form cannot hold
// exactly is refused, never written in part: a control code that ANSI art
// would obey instead of showing, a text entry drawn as a picture.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tools/make/archive_reader.h"
#include "tools/media/render.h"

namespace tools {

// The entry ENTRY names: a name (case ignored, in UTF-8; of several, the last,
// as ShowScreen leaves it) or a slot written #N. ToolError naming `file` when none.
const ArchiveEntry& ChooseEntry(const ArchiveContents& contents, const std::string& wanted,
                                const std::string& file);

// The cells as ANSI art: a reset, then per cell only the colour changes and
// the character, 80 to a row with no line ends (a row's last cell wraps to
// the next), which the ANSI reader (screen_sources.h) reads back to the same
// cells. ToolError naming `file`, row and column for a character ANSI art
// cannot show as it is (tab, line feed, carriage return, the end-of-file mark, escape).
std::string AnsiFromCells(std::string_view cells, const std::string& file);

// Writes the entry to `out` in the form its extension asks for; ToolError on
// failure, naming `file` or `out`. What was written, for the command's line
// ("ANSI art", "binary art", "text", "a PNG", "its bytes").
std::string ExportEntry(const ArchiveEntry& entry, const std::filesystem::path& out,
                        const std::string& file, const PictureStyle& style = {});

}  // namespace tools
