/*
 * Formats an archive's bytes as one string holding two tables. ReadArchive parses the bytes once,
 * and the rows of both tables come from its result. Each directory entry gives one row, whose last
 * column gathers remarks about damage, picture rows and SAUCE; a screen with a SAUCE record adds
 * indented lines below its row. The key table follows, and a missing or empty one ends the listing
 * early with a sentence in its place.
 */
#include "tools/make/list.h"

#include <cstdio>

#include "archive/key_table.h"
#include "model/utf8.h"
#include "tools/make/archive_reader.h"
#include "tools/make/names.h"
#include "tools/make/screen_sources.h"

namespace tools {

namespace {

// Text wider than the column is kept whole, so a long value pushes the rest of its row right
// instead of losing its end.
std::string Pad(std::string text, std::size_t width) {
  // Widths count characters, and names and values may hold UTF-8 glyphs.
  const std::size_t shown = console::Utf8Length(text);
  if (shown < width) text.append(width - shown, ' ');
  return text;
}

// Counts bytes, not characters, which comes to the same for the decimal numbers passed here.
std::string Right(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

}  // namespace

std::string ListArchive(std::string_view bytes, const std::string& file) {
  ArchiveContents contents = ReadArchive(bytes, file);
  std::string out = file + ": " + std::to_string(contents.entries.size()) + " entries, " +
                    std::to_string(contents.keys.size()) + " key definitions\n\n";
  out += "Slot  Name        Size    Position  Kind\n";
  for (const ArchiveEntry& e : contents.entries) {
    // Show the name as stored, without its blank filler.
    std::string trimmed(e.directory.name.data(), 8);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    std::string kind = KindName(e.kind);
    if (e.kind == EntryKind::kKeyTable && e.slot != contents.key_table_slot)
      kind += " (replaced by a later KEYDEF)";
    // An entry running past the end gets its own remark with the byte count below, so it is kept
    // out of this one.
    if (!e.readable && e.past_end == 0) kind += " (unreadable: size or position out of range)";
    if (e.past_end > 0) kind += " (" + std::to_string(e.past_end) + " bytes past the end)";
    if (e.kind == EntryKind::kScreenImage)
      if (auto rows =
              PictureRowsFromRecord({e.directory.reserved.data(), e.directory.reserved.size()}))
        kind += ", rows " + std::to_string(rows->first) + "-" + std::to_string(rows->first + 24) +
                " of a " + std::to_string(rows->second) + "-row picture";
    std::optional<ScreenArt> art;
    if (e.kind == EntryKind::kScreenImage) art = ScreenArtOf(e.data);
    if (art && art->sauce) kind += " with a SAUCE record";
    // Ten columns hold a full eight-character name plus the two quotes TomlString adds; an escaped
    // character takes more and shifts the row.
    out += Right(std::to_string(e.slot), 4) + "  " + Pad(TomlString(trimmed), 10) + "  " +
           Right(std::to_string(e.directory.size), 6) + "  " +
           Right(std::to_string(e.directory.position), 10) + "  " + kind + "\n";
    if (art && art->sauce) {
      out += "      SAUCE: " + DescribeSauce(*art->sauce) + "\n";
      for (const std::string& comment : art->sauce->comments)
        out += "      | " + TomlString(comment) + "\n";
    }
  }
  out += "\n";
  if (contents.key_table_slot == 0) {
    out += "No KEYDEF entry: the shell cannot play this archive.\n";
    return out;
  }
  if (contents.listed_keys > archive::kMaxKeys)
    out += "The key table lists " + std::to_string(contents.listed_keys) +
           " definitions; the shell refuses more than " + std::to_string(archive::kMaxKeys) +
           ". The first " + std::to_string(archive::kMaxKeys) + ":\n";
  if (contents.keys.empty()) {
    out += "The key table is empty.\n";
    return out;
  }
  out += "Slot  Key            Command           Argument 1          Argument 2\n";
  for (std::size_t j = 0; j < contents.keys.size(); ++j) {
    const archive::KeyDefinition& k = contents.keys[j];
    std::string key = KeyName(k.key_code);
    // A code without a name is shown as its bare number, so the column is not left blank.
    key = key.empty() ? std::to_string(k.key_code) : key + " (" + std::to_string(k.key_code) + ")";
    std::string command = archive::CommandName(k.command);
    command = command.empty() ? std::to_string(k.command) + " (none)"
                              : command + " (" + std::to_string(k.command) + ")";
    out += Right(std::to_string(j + 1), 4) + "  " + Pad(key, 13) + "  " + Pad(command, 16) + "  " +
           Pad(TomlString(archive::CountedValue(k.Argument1Text())), 18) + "  " +
           TomlString(archive::CountedValue(k.Argument2Text())) + "\n";
  }
  return out;
}

}  // namespace tools
