// Building an archive from a manifest: a TOML file listing the entries in
// directory order (one of them the key table, made from the [[key]] tables)
// and, for each entry, the source it is made from. Paths of sources are taken
// relative to the manifest's folder.
//
// A build either gives the whole archive or nothing: every mistake found is
// collected as one "file:line: message" line, and an archive comes back only
// when there are none. Warnings ("file:line: warning: message") come back
// only with an archive.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

struct BuildResult {
  std::string archive;                // the archive's bytes; empty when there are errors
  std::vector<std::string> errors;    // one line per mistake
  std::vector<std::string> warnings;  // things that build but probably do not do what was meant
  std::vector<std::string> notes;     // what each imported picture is, for --verbose
  bool ok() const { return errors.empty(); }
};

// Builds from the manifest file at `manifest`.
BuildResult BuildFromManifest(const std::filesystem::path& manifest);
// Builds from manifest text; `manifest` names it in messages and locates the sources.
BuildResult BuildFromManifestText(std::string_view text, const std::filesystem::path& manifest);

// Writes `bytes` beside `path` and renames the result into place, so `path`
// appears (or changes) only once the whole file is written. It is not synced:
// what it writes (an archive, a picture, a page) is made again by running the
// command again, and a sync would cost more than the whole command on many
// disks. ToolError on failure.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Writes files of these names into `folder` the same way, with one sync for
// them all: each is written beside its place, the data is synced once, then
// every file is renamed into place. A failure before the renames leaves the
// folder as it was. ToolError on failure.
void WriteFilesAtomically(const std::filesystem::path& folder,
                          const std::vector<std::pair<std::string, std::string_view>>& files);

}  // namespace tools
