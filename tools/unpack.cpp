/*
 * Turns an archive into source files and an archive.toml from which it can be built again.
 * UnpackArchive works in memory: it walks the directory, chooses a file form for each entry, adds
 * the matching TOML section, and lists the key definitions last. WriteUnpacked then puts the
 * finished map into a folder. As the two are separate, an archive that is refused partway has
 * written nothing.
 */
#include "tools/unpack.h"

#include <set>

#include "archive/key_table.h"
#include "archive/writer.h"
#include "console/memory_image.h"
#include "tools/archive_reader.h"
#include "tools/build.h"
#include "tools/names.h"

namespace tools {

namespace {

// A file name from an entry name: lower case letters, digits, "-" and "_"
// only, so any entry name gives a harmless name inside the folder.
std::string FileStem(std::string_view name) {
  std::string stem;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    // Every other byte, dots and slashes included, becomes "_", so "MY.MAP" gives "my_map".
    // Different entry names can end up alike; UnpackArchive numbers them apart.
    stem += plain ? c : '_';
  }
  return stem.empty() ? "entry" : stem;
}

// Drops only the trailing spaces of the fixed-width field. This name goes into the TOML as it is,
// unlike the file name, which FileStem alters.
std::string StoredName(const archive::DirectoryEntry& d) {
  std::string name(d.name.data(), d.name.size());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace

UnpackedFiles UnpackArchive(std::string_view bytes, const std::string& file) {
  ArchiveContents contents = ReadArchive(bytes, file);
  // Slot 0 stands for no key table.
  if (contents.key_table_slot == 0)
    throw ToolError(file, 0, "has no KEYDEF entry, so the shell cannot play it");
  if (contents.listed_keys > archive::kMaxKeys)
    throw ToolError(file, 0,
                    "its key table lists " + std::to_string(contents.listed_keys) +
                        " definitions; the shell refuses more than " +
                        std::to_string(archive::kMaxKeys));
  UnpackedFiles files;
  std::string toml = "# Unpacked from " + file +
                     " by wadpack. Build it again with:\n#   wadpack build archive.toml "
                     "OUTPUT.WAD\n# Entries are listed in directory order.\n";
  std::set<std::string> used = {"archive.toml"};
  for (const ArchiveEntry& e : contents.entries) {
    std::string where = "entry " + std::to_string(e.slot) + " (" + e.directory.TrimmedName() + ")";
    toml += "\n[[entry]]\nname = " + TomlString(StoredName(e.directory)) + "\n";
    // The reserved bytes are written to the TOML only when one of them is not zero, which keeps
    // ordinary entries short without losing odd ones.
    bool reserved_used = false;
    for (char c : e.directory.reserved) reserved_used = reserved_used || c != '\0';
    if (e.slot == contents.key_table_slot) {
      toml += "type = \"keys\"\n";
      if (reserved_used)
        toml +=
            "reserved = " +
            TomlString(std::string_view(e.directory.reserved.data(), e.directory.reserved.size())) +
            "\n";
      // The key table gets no file of its own; its definitions become the [[key]] sections after
      // this loop.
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
    std::string extension, type, format, contents_out;
    std::string header;
    // The order of these cases matters. An image that starts with kImageId can be reduced to its
    // cells; one with another first byte is kept whole, as bare cells would lose that byte. A
    // screen image from which ScreenCells gives nothing falls through to a plain file.
    if (e.kind == EntryKind::kScreenImage && !archive::ScreenCells(e.data).empty() &&
        static_cast<unsigned char>(e.data[0]) == console::kImageId) {
      type = "screen", format = "cells", extension = ".bin";
      contents_out = archive::ScreenCells(e.data);
    } else if (e.kind == EntryKind::kScreenImage && !archive::ScreenCells(e.data).empty()) {
      type = "screen", format = "image", extension = ".img";
      contents_out = e.data;
    } else if (e.kind == EntryKind::kTextEntry) {
      type = "text", extension = ".txt";
      for (const std::string& line : archive::TextEntryLines(e.data))
        contents_out += TextFileLine(line) + "\n";
      // The header is not part of the text file, so it is recorded in the TOML, without its
      // padding spaces.
      header = e.data.substr(0, archive::kTextHeaderSize);
      while (!header.empty() && header.back() == ' ') header.pop_back();
    } else {
      type = "file", extension = ".dat";
      contents_out = e.data;
    }
    std::string stem = FileStem(e.directory.TrimmedName());
    std::string name = stem + extension;
    // Compares whole names with their extension, so map.bin and map.txt can stand together, while
    // a second map.dat becomes map-2.dat and a third map-3.dat.
    for (int n = 2; used.count(name); ++n) name = stem + "-" + std::to_string(n) + extension;
    used.insert(name);
    files[name] = std::move(contents_out);
    toml += "type = \"" + type + "\"\n";
    if (!format.empty()) toml += "format = \"" + format + "\"\n";
    toml += "source = " + TomlString(name) + "\n";
    if (type == "text") toml += "header = " + TomlString(header) + "\n";
    if (reserved_used)
      toml +=
          "reserved = " +
          TomlString(std::string_view(e.directory.reserved.data(), e.directory.reserved.size())) +
          "\n";
  }
  for (const archive::KeyDefinition& k : contents.keys) {
    toml += "\n[[key]]\n";
    std::string key = KeyName(k.key_code);
    // A key code without a name is written as its number, so no definition is dropped; commands
    // below are treated the same way.
    toml += "key = " + (key.empty() ? std::to_string(k.key_code) : TomlString(key)) + "\n";
    std::string command = archive::CommandName(k.command);
    toml +=
        "command = " + (command.empty() ? std::to_string(k.command) : TomlString(command)) + "\n";
    std::string first = archive::CountedValue(k.Argument1Text());
    std::string second = archive::CountedValue(k.Argument2Text());
    // An empty argument is left out, not written as an empty string.
    if (!first.empty()) toml += "arg1 = " + TomlString(first) + "\n";
    if (!second.empty()) toml += "arg2 = " + TomlString(second) + "\n";
  }
  files["archive.toml"] = toml;
  return files;
}

void WriteUnpacked(const UnpackedFiles& files, const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw ToolError(folder.string(), 0, "cannot be made: " + ec.message());
  // The views point into `files`, which therefore has to stay unchanged until the writing is done;
  // only the names are copied.
  std::vector<std::pair<std::string, std::string_view>> list(files.begin(), files.end());
  WriteFilesAtomically(folder, list);
}

}  // namespace tools
