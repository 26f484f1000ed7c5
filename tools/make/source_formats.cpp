/*
 * Ties the work of build and unpack on an archive entry to one constant table, which the lookups
 * below scan from the top. When building, a row's reader turns a SourceInput into the entry's
 * bytes, or its picture reader gives a Picture from which the caller takes screens. When
 * unpacking, the row whose `takes` accepts the entry supplies the file's bytes and any further
 * manifest lines. Both the choice of a row and the wording of the lists depend on the order of the
 * rows.
 */
#include "tools/make/source_formats.h"

#include <array>

#include "archive/wad_format.h"
#include "archive/writer.h"
#include "model/memory_image.h"
#include "tools/make/sauce.h"

namespace tools {

namespace {

std::optional<std::string> ReadMarkup(const SourceInput& in) {
  return archive::ScreenImage(
      CellsFromMarkup(in.bytes, in.path, in.foreground, in.background, in.warnings));
}

std::optional<std::string> ReadMemoryImage(const SourceInput& in) {
  return CheckedMemoryImage(in.bytes, in.path);
}

// Overlong lines, an empty file and too many lines are gathered in one pass and told together, but
// a character outside the code page still throws at once from CodePageLines. `errors` must not be
// null, as it is used without a test.
std::optional<std::string> ReadText(const SourceInput& in) {
  std::vector<std::string> lines = CodePageLines(in.bytes, in.path);
  // The list may already hold mistakes when the reader is called, so failure is judged by whether
  // it grew, not by whether it is empty.
  const std::size_t before = in.errors->size();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].size() > archive::kMaxTextLineLength)
      in.errors->emplace_back(in.path, static_cast<int>(i) + 1,
                              "line of " + std::to_string(lines[i].size()) +
                                  " characters; a text entry line holds at most " +
                                  std::to_string(archive::kMaxTextLineLength));
  if (lines.empty())
    in.errors->emplace_back(in.path, 0, "is empty; the viewer needs at least one line");
  if (lines.size() > archive::kMaxTextLines) {
    const std::string most = std::to_string(archive::kMaxTextLines);
    in.errors->emplace_back(in.path, archive::kMaxTextLines + 1,
                            "more than " + most + " lines; the viewer shows at most " + most);
  }
  if (in.errors->size() != before) return std::nullopt;
  return archive::TextEntry(lines, in.header);
}

std::optional<std::string> ReadFile(const SourceInput& in) { return std::string(in.bytes); }

bool HasScreenCells(const ArchiveEntry& e) {
  return e.kind == EntryKind::kScreenImage && !archive::ScreenCells(e.data).empty();
}
// A screen with the usual identification byte, followed by nothing or by a
// record binary art reads back exactly, is written as binary art with a
// record saying 80 columns, so art tools draw it as the screen it is: the
// screen's own record when it carries one, which the manifest then keeps.
// Another screen is its memory image whole.
std::optional<ScreenArt> ArtOf(const ArchiveEntry& e) {
  // The test for empty data must come before data[0] is read. The cast keeps a byte of 128 or more
  // from comparing as a negative number where char is signed.
  if (e.kind != EntryKind::kScreenImage || e.data.empty() ||
      static_cast<unsigned char>(e.data[0]) != console::kImageId)
    return std::nullopt;
  return ScreenArtOf(e.data);
}
bool IsScreenArt(const ArchiveEntry& e) { return ArtOf(e).has_value(); }
// Call it only for an entry IsScreenArt accepts, because the optional is dereferenced unchecked;
// the same holds for ArtFields. An entry without a trailer gets an end-of-file mark and a fresh
// record after its cells, and ArtFields then writes no "sauce" line for it.
std::string WriteArt(const ArchiveEntry& e) {
  ScreenArt art = *ArtOf(e);
  return art.cells + (!art.trailer.empty()
                          ? art.trailer
                          : std::string(1, kEndOfFileMark) + SauceBytes(ScreenSauce()));
}
std::string ArtFields(const ArchiveEntry& e) {
  return ArtOf(e)->trailer.empty() ? "" : "sauce = \"keep\"\n";
}

bool IsText(const ArchiveEntry& e) { return e.kind == EntryKind::kTextEntry; }
bool Anything(const ArchiveEntry&) { return true; }

std::string WriteBytes(const ArchiveEntry& e) { return e.data; }
// Each line ends in a line feed, the last one too: "a" and "b" become "a\nb\n", which
// CodePageLines reads back as two lines because it drops the empty one after the final feed.
std::string WriteText(const ArchiveEntry& e) {
  std::string text;
  for (const std::string& line : archive::TextEntryLines(e.data)) text += TextFileLine(line) + "\n";
  return text;
}
// Its 17-byte header, trailing blanks dropped.
std::string TextFields(const ArchiveEntry& e) {
  std::string header = e.data.substr(0, archive::kTextHeaderSize);
  while (!header.empty() && header.back() == ' ') header.pop_back();
  return "header = " + TomlString(header) + "\n";
}

// Rows run from the narrowest `takes` to the widest: "cells" must precede "image", and "file" must
// stay last because it accepts every entry. Markup and ANSI have no `takes`, so unpack never
// writes them. Rows of one type must stay together, or EntryTypeList would name that type twice.
constexpr auto kSourceFormats = std::to_array<SourceFormat>({
    {.type = "keys", .key_table = true},
    {.type = "screen",
     .format = "markup",
     .extension = ".txt",
     .colours = true,
     .read_entry = ReadMarkup},
    {.type = "screen", .format = "ansi", .extension = ".ans", .read_picture = PictureFromAnsi},
    {.type = "screen",
     .format = "cells",
     .extension = ".bin",
     .read_picture = PictureFromCells,
     .takes = IsScreenArt,
     .write = WriteArt,
     .fields = ArtFields},
    {.type = "screen",
     .format = "image",
     .extension = ".img",
     .read_entry = ReadMemoryImage,
     .takes = HasScreenCells,
     .write = WriteBytes},
    {.type = "text",
     .extension = ".txt",
     .header = true,
     .read_entry = ReadText,
     .takes = IsText,
     .write = WriteText,
     .fields = TextFields},
    {.type = "file",
     .extension = ".dat",
     .read_entry = ReadFile,
     .takes = Anything,
     .write = WriteBytes},
});

}  // namespace

std::span<const SourceFormat> SourceFormats() { return kSourceFormats; }

const SourceFormat* FindSourceFormat(std::string_view type, std::string_view format) {
  for (const SourceFormat& f : kSourceFormats)
    if (f.type == type && f.format == format) return &f;
  return nullptr;
}

const SourceFormat* FindEntryType(std::string_view type) {
  for (const SourceFormat& f : kSourceFormats)
    if (f.type == type) return &f;
  return nullptr;
}

// Only the type's first row is looked at, so a type must give a format in all of its rows or in
// none.
bool HasFormats(std::string_view type) {
  const SourceFormat* row = FindEntryType(type);
  return row && !row->format.empty();
}

// Rows without a format are passed over, so ".txt" finds the markup screen and not the text entry,
// and ".dat" finds nothing.
const SourceFormat* ScreenFormatOfExtension(std::string_view extension) {
  for (const SourceFormat& f : kSourceFormats)
    if (!f.format.empty() && f.extension == extension) return &f;
  return nullptr;
}

const SourceFormat& UnpackedFormat(const ArchiveEntry& entry) {
  for (const SourceFormat& f : kSourceFormats)
    if (f.takes && f.takes(entry)) return f;
  return kSourceFormats.back();  // the last row takes anything
}

// The joiner goes in front of a word: for "ansi" and "cells" with "and", i = 1 is the last index,
// so " and " is added, where an earlier word would get ", ". One word stands alone, and no words
// give an empty string.
std::string WordList(const std::vector<std::string_view>& words, std::string_view last) {
  std::string list;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) list += i + 1 == words.size() ? " " + std::string(last) + " " : ", ";
    list += words[i];
  }
  return list;
}

std::string EntryTypeList() {
  std::vector<std::string_view> types;
  for (const SourceFormat& f : kSourceFormats)
    if (types.empty() || types.back() != f.type) types.push_back(f.type);
  return WordList(types, "or");
}

std::string ScreenFormatList(bool extensions) {
  std::vector<std::string_view> words;
  for (const SourceFormat& f : kSourceFormats)
    if (!f.format.empty()) words.push_back(extensions ? f.extension : f.format);
  return WordList(words, extensions ? "and" : "or");
}

std::string PictureFormatList() {
  std::vector<std::string_view> words;
  for (const SourceFormat& f : kSourceFormats)
    if (f.read_picture) words.push_back(f.format);
  return WordList(words, "and");
}

}  // namespace tools
