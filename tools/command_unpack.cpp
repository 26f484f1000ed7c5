// wadpack unpack: an archive taken apart into a manifest and its sources.
#include <filesystem>
#include <iostream>

#include "tools/commands.h"
#include "tools/make/archive_reader.h"
#include "tools/make/unpack.h"

namespace tools {

const CommandHelp kUnpackHelp = {
    .about =
        "Writes DIR/archive.toml and one source file per entry (DIR is made when\n"
        "missing; files of the same names are replaced). \"wadpack build\" on the\n"
        "manifest makes an archive with the same entries in the same order, the same\n"
        "bytes in every entry but the key table, and the same key definitions.\n"
        "\n"
        "Screens become 4000-byte cell dumps (.bin), or memory images (.img) when\n"
        "their header is unusual; text entries become UTF-8 text files (.txt), one\n"
        "line each, with their 17-byte header in the manifest; any other entry is\n"
        "copied as it is (.dat).\n",
};

int RunUnpack(const CommandLine& line) {
  const std::string& file = line.argument(0);
  const std::string& folder = line.argument(1);
  const std::string bytes = ReadWholeFile(file);
  const UnpackedFiles files = UnpackArchive(bytes, file);
  WriteUnpacked(files, folder);
  if (!line.Has("--quiet"))
    std::cout << "wrote " << (std::filesystem::path(folder) / "archive.toml").string() << " and "
              << Counted(static_cast<std::int64_t>(files.size()) - 1, "source file", "source files")
              << ": " << ArchiveSummary(bytes, file) << "\n";
  return 0;
}

}  // namespace tools
