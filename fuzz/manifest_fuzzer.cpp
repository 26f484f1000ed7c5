// wadpack's manifest reader on any text, with the demo's folder for its
// sources: a build gives errors, or an archive that reads back whole.
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "tools/make/archive_reader.h"
#include "tools/make/build.h"
#include "tools/make/names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path manifest =
      std::filesystem::path(WADSHELL_SOURCE_DIR) / "demo" / "fuzz.toml";
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tools::BuildResult result = tools::BuildFromManifestText(text, manifest);
  if (!result.ok()) {
    fuzz::Check(result.archive.empty(), "a failed build gave an archive");
    return 0;
  }
  try {
    tools::ArchiveContents contents = tools::ReadArchive(result.archive, "built.wad");
    fuzz::Check(contents.keys.size() == static_cast<std::size_t>(contents.listed_keys),
                "the built key table lists other than it holds");
  } catch (const tools::ToolError& e) {
    fuzz::Fail(std::string("a built archive does not read back: ") + e.what());
  }
  return 0;
}
