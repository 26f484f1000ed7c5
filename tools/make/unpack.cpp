/*
 * Turns an archive's bytes into a map of file names to contents, and puts such a map on disk.
 * UnpackArchive goes through the directory once: the format chosen for an entry makes its source
 * file while the manifest text grows beside it, and the key definitions follow as tables of their
 * own. It only fills the map, so an archive refused halfway has written nothing. WriteUnpacked
 * does not check for a filled folder itself; a caller that wants that refusal runs
 * RefuseFilledFolder first.
 */
#include "tools/make/unpack.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "archive/key_table.h"
#include "archive/writer.h"
#include "model/cp437.h"
#include "model/memory_image.h"
#include "tools/atomic_output.h"
#include "tools/make/archive_reader.h"
#include "tools/make/names.h"
#include "tools/make/screen_sources.h"
#include "tools/make/source_formats.h"

namespace tools {

namespace {

// The lower-case form of a letter NameUpper makes upper case, else the code itself.
char NameLower(char c) {
  static const std::array<char, 256> lower = [] {
    std::array<char, 256> table;
    for (int code = 0; code < 256; ++code) table[code] = static_cast<char>(code);
    // Going down from 255 lets the lowest code win where several share one upper-case form. 'a'
    // (97) becomes 'A' (65), so table[65] ends as 97.
    for (int code = 255; code >= 0; --code) {
      auto upper = static_cast<unsigned char>(console::NameUpper(static_cast<char>(code)));
      if (upper != code) table[upper] = static_cast<char>(code);
    }
    return table;
  }();
  return lower[static_cast<unsigned char>(c)];
}

// A file name from an entry name, in lower case: letters, digits, "-", "_"
// and the code page's characters from 128 up as their glyphs in UTF-8, every
// other code "_", so any entry name gives a harmless name inside the folder
// that reads as the entry's name.
std::string FileStem(std::string_view name) {
  constexpr unsigned char kNoBreakSpace = 255;  // looks like a blank
  // Different names can give one stem, as "A B" and "a_b" both give a_b, so the caller has to
  // number repeats.
  std::string stem;
  for (char c : name) {
    c = NameLower(c);
    auto code = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
      stem += c;
    else if (code >= 128 && code != kNoBreakSpace)
      stem += console::Cp437Utf8(code);
    else
      stem += '_';
  }
  return stem.empty() ? "entry" : stem;
}

// Drops only the blanks at the end; leading and inner ones stay part of the name in the manifest.
std::string StoredName(const archive::DirectoryEntry& d) {
  std::string name(d.name.data(), d.name.size());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace

UnpackedFiles UnpackArchive(std::string_view bytes, const std::string& file) {
  ArchiveContents contents = ReadArchive(bytes, file);
  // Slots count from 1 and 0 means no key table. This must be settled before the title is read
  // through entries[slot - 1] below.
  if (contents.key_table_slot == 0)
    throw ToolError(file, 0, "has no KEYDEF entry, so the shell cannot play it");
  if (contents.listed_keys > archive::kMaxKeys)
    throw ToolError(file, 0,
                    "its key table lists " + std::to_string(contents.listed_keys) +
                        " definitions; the shell refuses more than " +
                        std::to_string(archive::kMaxKeys));
  UnpackedFiles files;
  std::string shown_file = file;  // a control code in it would end the comment early
  for (char& c : shown_file)
    if (static_cast<unsigned char>(c) < 32) c = '?';
  std::string toml = "# Unpacked from " + shown_file +
                     " by wadpack. Build it again with:\n#   wadpack build archive.toml "
                     "OUTPUT.WAD\n# Entries are listed in directory order.\n";
  if (std::string title =
          archive::TitleOfKeyTableHeader(contents.entries[contents.key_table_slot - 1].data);
      !title.empty())
    toml += "title = " + TomlString(title) + "\n";
  // The manifest's own name counts as taken from the start, since it is stored last and would
  // replace a source of the same name.
  std::unordered_set<std::string> used = {"archive.toml"};
  std::unordered_map<std::string, int> next_number;  // a taken name's next number to try
  for (const ArchiveEntry& e : contents.entries) {
    std::string where = "entry " + std::to_string(e.slot) + " (" +
                        console::Cp437ToUtf8(e.directory.TrimmedName()) + ")";
    toml += "\n[[entry]]\nname = " + TomlString(StoredName(e.directory)) + "\n";
    bool reserved_used = false;
    for (char c : e.directory.reserved) reserved_used = reserved_used || c != '\0';
    // The key table gets no source file: its name, place and reserved bytes are kept here, and its
    // definitions follow after the last entry.
    if (e.slot == contents.key_table_slot) {
      toml += "type = \"keys\"\n";
      if (reserved_used)
        toml +=
            "reserved = " +
            TomlString(std::string_view(e.directory.reserved.data(), e.directory.reserved.size())) +
            "\n";
      continue;
    }
    if (!e.readable && e.past_end > 0)
      throw ToolError(
          file, 0,
          where + " reaches " + std::to_string(e.past_end) + " bytes past the end of the archive");
    if (!e.readable)
      throw ToolError(file, 0,
                      where + " has size " + std::to_string(e.directory.size) + " at position " +
                          std::to_string(e.directory.position) + ", which no file can hold");
    const SourceFormat& source = UnpackedFormat(e);
    std::string contents_out = source.write(e);
    const std::string type(source.type), format(source.format), extension(source.extension);
    std::string stem = FileStem(e.directory.TrimmedName());
    std::string name = stem + extension;
    if (used.count(name)) {
      // Each name tried stays taken, so the numbering of a name goes on
      // where it stopped last time: linear however many entries share it.
      int& n = next_number.try_emplace(name, 2).first->second;
      // Three entries that all give menu.bin become menu.bin, menu-2.bin and menu-3.bin. The
      // counter is kept under the unnumbered name, and each candidate is still tested because
      // another entry may itself be called menu-2.
      do {
        name = stem + "-" + std::to_string(n++) + extension;
      } while (used.count(name));
    }
    used.insert(name);
    files[name] = std::move(contents_out);
    toml += "type = \"" + type + "\"\n";
    if (!format.empty()) toml += "format = \"" + format + "\"\n";
    toml += "source = " + TomlUtf8String(name) + "\n";
    if (source.fields) toml += source.fields(e);
    if (reserved_used) {
      std::string_view reserved(e.directory.reserved.data(), e.directory.reserved.size());
      toml += "reserved = " + TomlString(reserved);
      // A first row of 26 in a 50-row picture gives "# rows 26-50 of a 50-row picture". It is
      // added before the newline so that it shares the value's line.
      if (auto rows = PictureRowsFromRecord(reserved); rows && !format.empty())
        toml += "  # rows " + std::to_string(rows->first) + "-" + std::to_string(rows->first + 24) +
                " of a " + std::to_string(rows->second) + "-row picture";
      toml += "\n";
    }
  }
  for (const archive::KeyDefinition& k : contents.keys) {
    toml += "\n[[key]]\n";
    std::string key = KeyName(k.key_code);
    // A code without a name is written as a bare number and a named one as a quoted string;
    // commands are treated the same way.
    toml += "key = " + (key.empty() ? std::to_string(k.key_code) : TomlString(key)) + "\n";
    std::string command = archive::CommandName(k.command);
    toml +=
        "command = " + (command.empty() ? std::to_string(k.command) : TomlString(command)) + "\n";
    std::string first = archive::CountedValue(k.Argument1Text());
    std::string second = archive::CountedValue(k.Argument2Text());
    if (!first.empty()) toml += "arg1 = " + TomlString(first) + "\n";
    if (!second.empty()) toml += "arg2 = " + TomlString(second) + "\n";
  }
  files["archive.toml"] = toml;
  return files;
}

void RefuseFilledFolder(const std::filesystem::path& folder) {
  // A missing folder sets ec and yields no names, so it passes just as an empty one does.
  std::error_code ec;
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (names.empty()) return;
  // Directory order is not fixed, so sorting keeps the message the same from run to run. Files a
  // to e show as "a, b, c and 2 more".
  std::sort(names.begin(), names.end());
  std::string shown;
  for (std::size_t i = 0; i < names.size() && i < 3; ++i) shown += (i ? ", " : "") + names[i];
  if (names.size() > 3) shown += " and " + std::to_string(names.size() - 3) + " more";
  throw ToolError(folder.string(), 0,
                  "holds files already (" + shown +
                      "): unpack into a new or empty folder, or add --force to replace the "
                      "files of the names it writes");
}

void WriteUnpacked(const UnpackedFiles& files, const std::filesystem::path& folder, bool sync) {
  std::error_code ec;
  std::filesystem::path place = folder.lexically_normal();
  // The parent of "a/b/" would be "a/b", the folder itself, which would then be made too early,
  // before its files are ready. With the trailing slash gone only "a" is made here.
  if (!place.has_filename()) place = place.parent_path();  // "out/"
  const std::filesystem::path parent = place.parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (ec) throw ToolError(parent.string(), 0, "cannot be made: " + ec.message());
  std::vector<std::pair<std::string, std::string_view>> list(files.begin(), files.end());
  WriteFolderAtomically(folder, list, sync);
}

}  // namespace tools
