// wadpack's unpacking and checking on any archive: the checks tell it
// without failing, and unpacking gives either an error, or files whose
// manifest builds again into the same entries (names, reserved bytes, data
// but the key table's) and the same key definitions; a second trip gives the
// rebuilt archive byte for byte.
#include <filesystem>

#include "archive/key_table.h"
#include "fuzz/fuzz_support.h"
#include "tools/make/archive_reader.h"
#include "tools/make/build.h"
#include "tools/make/check.h"
#include "tools/make/names.h"
#include "tools/make/unpack.h"

namespace {

std::string RoundTrip(const std::string& archive, const std::filesystem::path& folder) {
  tools::WriteUnpacked(tools::UnpackArchive(archive, "fuzz.wad"), folder);
  // Whatever the checks find, an unpacked archive builds again when forced.
  tools::BuildOptions forced;
  forced.force = true;
  tools::BuildResult again = tools::BuildFromManifest(folder / "archive.toml", forced);
  if (!again.ok()) fuzz::Fail("an unpacked archive does not build: " + again.errors[0]);
  return again.archive;
}

void CheckSame(const std::string& original, const std::string& rebuilt) {
  tools::ArchiveContents x = tools::ReadArchive(original, "fuzz.wad");
  tools::ArchiveContents y = tools::ReadArchive(rebuilt, "rebuilt.wad");
  fuzz::Check(x.entries.size() == y.entries.size(), "entry count");
  fuzz::Check(x.key_table_slot == y.key_table_slot, "key table slot");
  for (std::size_t i = 0; i < x.entries.size(); ++i) {
    fuzz::Check(x.entries[i].directory.name == y.entries[i].directory.name, "entry name");
    fuzz::Check(x.entries[i].directory.reserved == y.entries[i].directory.reserved, "reserved");
    if (static_cast<int>(i) + 1 != x.key_table_slot)
      fuzz::Check(x.entries[i].data == y.entries[i].data, "entry data");
  }
  fuzz::Check(x.keys.size() == y.keys.size(), "key count");
  for (std::size_t j = 0; j < x.keys.size(); ++j) {
    fuzz::Check(x.keys[j].key_code == y.keys[j].key_code, "key code");
    fuzz::Check(x.keys[j].command == y.keys[j].command, "command");
    fuzz::Check(archive::CountedValue(x.keys[j].Argument1Text()) ==
                    archive::CountedValue(y.keys[j].Argument1Text()),
                "argument 1");
    fuzz::Check(archive::CountedValue(x.keys[j].Argument2Text()) ==
                    archive::CountedValue(y.keys[j].Argument2Text()),
                "argument 2");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string original(reinterpret_cast<const char*>(data), size);
  try {
    tools::UnpackArchive(original, "fuzz.wad");
  } catch (const tools::ToolError&) {
    return 0;  // told, not unpacked
  }
  // The checks tell every archive the reader takes, whatever it holds.
  tools::CheckOptions options;
  options.web = true;
  tools::CheckArchiveFile(original, "fuzz.wad", options);
  const std::filesystem::path scratch = fuzz::FreshScratchFolder();
  std::string rebuilt = RoundTrip(original, scratch / "one");
  CheckSame(original, rebuilt);
  fuzz::Check(RoundTrip(rebuilt, scratch / "two") == rebuilt, "a second trip changed the archive");
  return 0;
}
