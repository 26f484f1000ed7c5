/*
 * Turns one archive entry into a file of its own. ChooseEntry finds the entry a user named, and
 * ExportEntry picks the form from the entry's kind first and the output extension second. Screens
 * become character and attribute cells before they are written as binary art, ANSI art, text or a
 * PNG. Failures leave as ToolError, and the function's own refusals come before it writes.
 */
#include "tools/make/export.h"

#include <algorithm>

#include "archive/event_commands.h"
#include "archive/wad_format.h"
#include "model/cp437.h"
#include "model/screen.h"
#include "tools/atomic_output.h"
#include "tools/make/names.h"
#include "tools/make/sauce.h"
#include "tools/make/screen_sources.h"
#include "tools/media/render.h"
#include "tools/media/screen_text.h"

namespace tools {

namespace {

using console::kColumns;
using console::kRows;

// The ANSI colour numbers of the screen's colours (red and blue change places).
constexpr int kAnsiOfScreen[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Each sequence starts with a reset, so bold or blink from the cell before cannot linger and no
// earlier state matters. Attribute 0x1F has bit 3 set, foreground 7 and background 1, which gives
// ESC[0;1;37;44m.
std::string Sgr(int attribute) {
  std::string sgr = "\x1b[0";
  if (attribute & 0x08) sgr += ";1";
  if (attribute & 0x80) sgr += ";5";
  sgr += ";3" + std::to_string(kAnsiOfScreen[attribute & 7]);
  sgr += ";4" + std::to_string(kAnsiOfScreen[attribute >> 4 & 7]);
  return sgr + "m";
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string EntryWords(const ArchiveEntry& e) {
  return "entry " + std::to_string(e.slot) + " (" +
         console::Cp437ToUtf8(e.directory.TrimmedName()) + ")";
}

// The screen's record, else one for a plain screen of 80 x 25.
SauceRecord RecordOf(const ScreenArt& art) { return art.sauce.value_or(ScreenSauce()); }

}  // namespace

// "#3" picks slot 3, counted from 1; anything else is matched as a name, ignoring case. The result
// refers into `contents`, which must outlive it.
const ArchiveEntry& ChooseEntry(const ArchiveContents& contents, const std::string& wanted,
                                const std::string& file) {
  const ArchiveEntry* chosen = nullptr;
  if (!wanted.empty() && wanted[0] == '#') {
    // Text that is no number gives 0, which the range test below turns away.
    int slot = std::atoi(wanted.c_str() + 1);
    if (slot >= 1 && slot <= static_cast<int>(contents.entries.size()))
      chosen = &contents.entries[static_cast<std::size_t>(slot) - 1];
  } else {
    // Names are typed in UTF-8 and stored in code page 437.
    std::string name = CodePageText(wanted).value_or(wanted);
    // The loop runs on after a match, so of several entries with the same name the last is chosen.
    for (const ArchiveEntry& e : contents.entries)
      if (archive::NameMatches(archive::NameMatch::kIgnoreCase, e.directory.TrimmedName(), name))
        chosen = &e;
  }
  if (!chosen) throw ToolError(file, 0, "has no entry " + wanted);
  return *chosen;
}

// `cells` must hold a character byte and an attribute byte for every position, row by row. No line
// breaks are written, so the art relies on the reader wrapping at the last column.
std::string AnsiFromCells(std::string_view cells, const std::string& file) {
  std::string out;
  int attribute = -1;
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column) {
      std::size_t at = (static_cast<std::size_t>(row - 1) * kColumns + (column - 1)) * 2;
      auto ch = static_cast<unsigned char>(cells[at]);
      auto attr = static_cast<unsigned char>(cells[at + 1]);
      if (ch == '\t' || ch == '\n' || ch == '\r' || ch == kEndOfFileMark || ch == 27)
        throw ToolError(file, 0,
                        "row " + std::to_string(row) + ", column " + std::to_string(column) +
                            " holds character " + std::to_string(ch) +
                            ", which ANSI art obeys instead of showing: export as .bin");
      // A sequence is written only when the attribute changes; the starting -1 equals no byte, so
      // the first cell always gets one.
      if (attr != attribute) out += Sgr(attr);
      attribute = attr;
      out += static_cast<char>(ch);
    }
  return out + "\x1b[0m";
}

// Returns words for what was written. The extension's case does not matter, and entries that are
// neither key table, text nor screen are written byte for byte under any extension.
std::string ExportEntry(const ArchiveEntry& entry, const std::filesystem::path& out,
                        const std::string& file, const PictureStyle& style) {
  const std::string extension = Lower(out.extension().string());
  const std::string what = EntryWords(entry);
  if (entry.kind == EntryKind::kKeyTable)
    throw ToolError(file, 0,
                    what +
                        " is the key table: \"wadpack unpack\" writes it as the "
                        "manifest's [[key]] tables");
  if (entry.kind == EntryKind::kTextEntry) {
    if (extension != ".txt")
      throw ToolError(out.string(), 0, "cannot hold " + what + ", a text entry: export it as .txt");
    std::string text;
    for (const std::string& line : archive::TextEntryLines(entry.data))
      text += TextFileLine(line) + "\n";
    WriteFileAtomically(out, text);
    return "text";
  }
  if (entry.kind != EntryKind::kScreenImage) {
    WriteFileAtomically(out, entry.data);
    return "its bytes";
  }
  // A screen: as the shell shows it, with the record it carries.
  ScreenArt art =
      ScreenArtOf(entry.data).value_or(ScreenArt{ScreenEntryCells(entry, file), "", {}});
  if (extension == ".bin") {
    // A trailer the screen already carries is kept as it is; only a screen without one gets an end
    // mark and a plain record.
    WriteFileAtomically(out, art.cells + (art.trailer.empty() ? std::string(1, kEndOfFileMark) +
                                                                    SauceBytes(ScreenSauce())
                                                              : art.trailer));
    return "binary art";
  }
  if (extension == ".ans") {
    std::string ansi = AnsiFromCells(art.cells, file + ": " + what);
    // Other fields of the screen's own record survive; those that describe the data must now fit
    // the ANSI form.
    SauceRecord record = RecordOf(art);
    record.data_type = kSauceCharacter;
    record.file_type = kSauceAnsiFile;
    record.info = {kColumns, kRows, 0, 0};
    // The size counts the art alone, without the end mark and record that follow it.
    record.file_size = static_cast<std::uint32_t>(ansi.size());
    WriteFileAtomically(out, ansi + kEndOfFileMark + SauceBytes(record));
    return "ANSI art";
  }
  if (extension == ".txt") {
    WriteFileAtomically(out, ScreenRowsText(art.cells));
    return "text";
  }
  if (extension == ".png") {
    WritePng(art.cells, out, style);
    return "a PNG";
  }
  throw ToolError(out.string(), 0,
                  "is no form a screen is exported as: name it .ans, .bin, .txt or .png");
}

}  // namespace tools
