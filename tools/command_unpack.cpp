// wadpack unpack: an archive taken apart into a manifest and its sources.
#include <filesystem>
#include <iostream>

#include "tools/commands.h"
#include "tools/make/archive_reader.h"
#include "tools/make/unpack.h"

namespace tools {

const CommandHelp kUnpackHelp = {
    .about =
        "Writes DIR/archive.toml and one source file per entry. DIR is made when\n"
        "missing; a DIR that holds anything is refused, unless --force, so edits are\n"
        "never replaced. \"wadpack build\" on the manifest makes an archive with the\n"
        "same entries in the same order, the same bytes in every entry but the key\n"
        "table, and the same key definitions.\n"
        "\n"
        "Screens become binary art (.bin: the 4000 cell bytes, then a SAUCE record\n"
        "saying 80 x 25, so art editors open them; a screen that keeps its picture's\n"
        "record gets that one), or memory images (.img) when their header is unusual;\n"
        "text entries become UTF-8 text files (.txt), one line each, with their\n"
        "17-byte header in the manifest; any other entry is copied as it is (.dat).\n"
        "\n"
        "A new or empty DIR gets every file at once: they are written into a hidden\n"
        "folder beside it, which then takes its place. Files it replaces (--force)\n"
        "are synced to the disk before the old ones go; the others only with --sync.\n",
};

// The whole archive is unpacked in memory before the folder is looked at, so an archive that
// cannot be read throws before DIR is made or changed.
int RunUnpack(const CommandLine& line) {
  const std::string& file = line.argument(0);
  const std::string& folder = line.argument(1);
  const std::string bytes = ReadWholeFile(file);
  const UnpackedFiles files = UnpackArchive(bytes, file);
  // The refusal is a throw, which keeps WriteUnpacked from being reached; --force skips just this
  // check, not the clash check below.
  if (!line.Has("--force")) RefuseFilledFolder(folder);
  std::vector<std::filesystem::path> outputs;
  for (const auto& unpacked : files)
    outputs.push_back(std::filesystem::path(folder) / unpacked.first);
  // Matters most with --force: unpacking art/intro.dat into art would replace the archive itself
  // if one of its entries were written as intro.dat.
  RefuseOutputClash({file}, outputs);
  WriteUnpacked(files, folder, line.Has("--sync"));
  // The manifest is one of files and is named on its own, so 13 files read as "archive.toml and 12
  // source files". The cast comes before the subtraction to keep the sum signed. The summary
  // counts the bytes already in memory; the archive is not read from disk again.
  if (!line.Has("--quiet"))
    std::cout << "wrote " << (std::filesystem::path(folder) / "archive.toml").string() << " and "
              << Counted(static_cast<std::int64_t>(files.size()) - 1, "source file", "source files")
              << ": " << ArchiveSummary(bytes, file) << "\n";
  return 0;
}

}  // namespace tools
