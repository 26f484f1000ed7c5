// The sources a screen entry is made from, each turned into the screen's cell bytes (character,
// attribute; 160 bytes a row) that archive::ScreenImage wraps: binary art (raw cells), a memory
// image as stored, ANSI art, and text with the shell's "~" colour codes, drawn by the shell's own
// print rules and markup printer.
//
// ANSI and binary art may be taller than the screen: they are read whole into a Picture, any
// number of rows of 80 cells, and a screen takes 25 consecutive rows of it, exactly as the whole
// picture draws them. Rows a window reaches past the picture's end are blank in the picture's
// background. A SAUCE record at the end (sauce.h) is read and left out of the art.
//
// Every failure is a ToolError naming the source file and, where it helps,
// the line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/make/sauce.h"

namespace tools {

inline constexpr int kRowBytes = 160;  // 80 cells of character and attribute
// The most rows wadpack takes of one picture (a screen's reserved bytes record its rows in 14
// bits).
inline constexpr int kMaxPictureRows = 16384;

// ANSI or binary art read whole.
struct Picture {
  std::string cells;                 // kRowBytes a row
  std::optional<SauceRecord> sauce;  // the record at its end, if any
  std::string trailer;  // with a record: the end-of-file mark, comment block and record as read
  int rows() const { return static_cast<int>(cells.size() / kRowBytes); }
};

// Binary art: whole rows of 160 bytes, after a SAUCE record and the
// end-of-file mark before it are left out. A record giving another width
// than 80 columns is refused.
Picture PictureFromCells(std::string_view bytes, const std::string& file);

// ANSI art: code page 437 bytes with ESC [ colour (m) and cursor (H f A B C D
// s u J K) sequences, read up to the end-of-file mark (code 26) that comes
// before a trailing SAUCE record (or up to the record itself). Other sequences
// are skipped. The picture is at least the 25 rows of a screen, and as tall as
// the art draws; column 80 wraps to the next row only when the next character
// comes. A record giving another width than 80 columns is refused.
Picture PictureFromAnsi(std::string_view bytes, const std::string& file);

// The 4000 cell bytes of rows first .. first + 24 (1-based) of the picture.
std::string PictureScreen(const Picture& picture, int first);

// How many screens of 25 rows the whole picture fills (the last perhaps in part).
int PictureScreens(const Picture& picture);

// Refuses a picture taller than one screen, naming its height and the
// manifest's way to choose rows.
void RequireOneScreen(const Picture& picture, const std::string& file);

// The first cell (row of the picture, column) among `count` rows from `first`
// whose attribute has the top bit, which the shell shows blinking.
std::optional<std::pair<int, int>> FirstBlinkingCell(const Picture& picture, int first, int count);

// iCE art as the shell can show it: every cell whose attribute's top bit
// means a bright background (which the shell would blink) rewritten, where
// that is exact, into one that looks the same without the bit: a blank
// (codes 0, 32, 255) in the bright colour becomes a full block in it; a full
// block, or a cell whose colours are one, keeps its look; a half block
// (upper, lower, left, right) whose foreground is one of the eight dark
// colours becomes the other half with the colours swapped. The others keep
// their bit, and blink.
struct IceConversion {
  int bright = 0;                         // cells with the top bit
  std::vector<std::pair<int, int>> left;  // row of the picture and column of those kept
};
IceConversion ConvertIceColours(Picture& picture);

// The reserved bytes of a screen entry taken from a taller picture: which rows
// it shows (first, 1-based) of how many the picture has. The shell never reads
// these bytes; `wadpack list` shows them.
std::string PictureRowsRecord(int first, int height);
// The rows recorded that way, if `reserved` holds such a record.
std::optional<std::pair<int, int>> PictureRowsFromRecord(std::string_view reserved);

// A screen entry that carries its picture's SAUCE record: the image of the
// whole screen, then the end-of-file mark, the comment block and the record
// as the art file had them. The shell loads the image and never reads past
// it; unpack writes the cells and what follows as binary art, which reads
// back to the same cells and the same record.
std::string ScreenImageWithSauce(std::string_view cells, std::string_view trailer);

// The cells and the trailer of a screen entry that is the image of the whole
// screen, followed by nothing or by a trailer that binary art of those
// cells reads back exactly (an end-of-file mark, then a record). Nothing for
// another entry.
struct ScreenArt {
  std::string cells;
  std::string trailer;  // empty when the entry carries no record
  std::optional<SauceRecord> sauce;
};
std::optional<ScreenArt> ScreenArtOf(std::string_view entry);

// One screen of ANSI art; a taller picture is refused (RequireOneScreen).
std::string CellsFromAnsi(std::string_view bytes, const std::string& file);

// A memory image of the whole screen as the shell loads it (model/memory_image.h).
// Returned unchanged, identification byte and all.
std::string CheckedMemoryImage(std::string_view bytes, const std::string& file);

// UTF-8 text with "~" codes, mapped to code page 437 by the shell's table;
// each line goes through the markup printer, with a line end between lines,
// onto a screen cleared in `foreground` on `background` whose text viewport
// is all 25 rows. Text that would scroll the screen is an error.
// A line wider than the 80 cells of a row builds, but wraps: it is told as a
// "file:line: warning:" line in `warnings` when that is given.
std::string CellsFromMarkup(std::string_view utf8, const std::string& file, int foreground = 7,
                            int background = 0, std::vector<std::string>* warnings = nullptr);

// The lines of a UTF-8 text file in code page 437: split at line feeds (a
// carriage return before one is dropped), no last empty line after a final
// line feed. ToolError with the line on a character outside the code page.
std::vector<std::string> CodePageLines(std::string_view utf8, const std::string& file);

}  // namespace tools
