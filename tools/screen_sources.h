// The sources a screen entry is made from, each turned into the screen's cell bytes (character,
// attribute; 160 bytes a row) that archive::ScreenImage wraps: a raw cell dump, a memory image as
// stored, ANSI art, and text with the shell's "~" colour codes, drawn by the shell's own print
// rules and markup printer.
//
// Every failure is a ToolError naming the source file and, where it helps,
// the line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

// A raw dump must hold exactly the screen's cell bytes.
std::string CellsFromDump(std::string_view bytes, const std::string& file);

// A memory image of the whole screen as the shell loads it (console/memory_image.h).
// Returned unchanged, identification byte and all.
std::string CheckedMemoryImage(std::string_view bytes, const std::string& file);

// ANSI art: code page 437 bytes with ESC [ colour (m) and cursor (H f A B C D
// s u J K) sequences, read up to the end-of-file mark (code 26) that comes
// before a trailing metadata record. Other sequences are skipped. Writing
// below row 25 is an error; column 80 wraps to the next row only when the
// next character comes.
std::string CellsFromAnsi(std::string_view bytes, const std::string& file);

// UTF-8 text with "~" codes, mapped to code page 437 by the shell's table;
// each line goes through the markup printer, with a line end between lines,
// onto a screen cleared in `foreground` on `background` whose text viewport
// is all 25 rows. Text that would scroll the screen is an error.
std::string CellsFromMarkup(std::string_view utf8, const std::string& file, int foreground = 7,
                            int background = 0);

// The lines of a UTF-8 text file in code page 437: split at line feeds (a
// carriage return before one is dropped), no last empty line after a final
// line feed. ToolError with the line on a character outside the code page.
std::vector<std::string> CodePageLines(std::string_view utf8, const std::string& file);

}  // namespace tools
