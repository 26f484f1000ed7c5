// The entry types of a manifest and the forms of their sources, as one table
// that build and unpack share. Each row is an entry type and, for a screen,
// one format of its source, with the file extension it goes by and the
// functions that read such a source into an entry (build) and write an entry
// back as one (unpack). Build takes a screen's format from its source's
// extension when the entry names none; unpack writes each entry in the form
// of the first row that takes it, named with that row's extension.
//
// The key table is the type without a source; every other row has an
// extension and a reader. A screen format reads either a picture of any
// height, whose screens "rows" or "pages" choose, or the entry's bytes
// themselves. Two rows may share an extension (a text entry's and a markup
// screen's .txt): build guesses only among the screen rows.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/make/archive_reader.h"
#include "tools/make/names.h"
#include "tools/make/screen_sources.h"

namespace tools {

// What a reader is given: the source's bytes and the entry's fields that
// shape it. A reader throws ToolError for its first mistake, or adds every
// one it finds to `errors` and gives nothing.
struct SourceInput {
  std::string_view bytes;
  const std::string& path;
  int foreground = 7, background = 0;            // a markup screen's "colours"
  std::string header = {};                       // a text entry's "header"
  std::vector<std::string>* warnings = nullptr;  // "file:line: warning: ..." lines
  std::vector<ToolError>* errors = nullptr;
};

struct SourceFormat {
  std::string_view type;            // the entry's "type"
  std::string_view format = "";     // a screen's "format", else ""
  std::string_view extension = "";  // lower case, with its dot; "" for the key table
  bool key_table = false;           // the type made from the [[key]] tables
  bool colours = false;             // takes "colours"
  bool header = false;              // takes "header"
  // Build: a picture of any height (screens of ANSI and binary art),
  Picture (*read_picture)(std::string_view bytes, const std::string& path) = nullptr;
  // or the entry's bytes themselves.
  std::optional<std::string> (*read_entry)(const SourceInput& input) = nullptr;
  // Unpack: whether an entry is written in this form, the source file's
  // bytes, and the manifest's lines for it beyond its type, format and source.
  bool (*takes)(const ArchiveEntry& entry) = nullptr;
  std::string (*write)(const ArchiveEntry& entry) = nullptr;
  std::string (*fields)(const ArchiveEntry& entry) = nullptr;
};

std::span<const SourceFormat> SourceFormats();

// The row of a type and format ("" for a type without formats); nothing for another pair.
const SourceFormat* FindSourceFormat(std::string_view type, std::string_view format);
// The row of a type without formats, or the first of a type with them; nothing for another word.
const SourceFormat* FindEntryType(std::string_view type);
// Whether a type's entries have formats of their source ("format", "rows", "pages").
bool HasFormats(std::string_view type);
// The screen format a lower-case extension stands for, or nothing.
const SourceFormat* ScreenFormatOfExtension(std::string_view extension);
// The row unpack writes an entry by: the first that takes it.
const SourceFormat& UnpackedFormat(const ArchiveEntry& entry);

// Words as a list for a message: "a, b, c or d" (`last` joins the last two).
std::string WordList(const std::vector<std::string_view>& words, std::string_view last);
// "keys, screen, text or file".
std::string EntryTypeList();
// The screen formats, "markup, ansi, cells or image", or with `extensions`
// their extensions, ".txt, .ans, .bin and .img".
std::string ScreenFormatList(bool extensions = false);
// The screen formats that read pictures, "ansi and cells".
std::string PictureFormatList();

}  // namespace tools
