// Building an archive from a manifest: a TOML file listing the entries in
// directory order (one of them the key table, made from the [[key]] tables)
// and, for each entry, the source it is made from. Paths of sources are taken
// relative to the manifest's folder.
//
// A build either gives the whole archive or nothing: every mistake found is
// collected as one "file:line: message" line, and an archive comes back only
// when there are none. The archive made is checked as "wadpack check" checks
// one (tools/make/check.h), and what would fail in the shell is a mistake too.
// Warnings ("file:line: warning: message") come back only with an archive.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/make/check.h"

namespace tools {

struct BuildOptions {
  CheckOptions check;  // how wadpack check's checks run on the archive made
  bool force = false;  // their errors only warn, so whatever the manifest says builds
};

struct BuildResult {
  std::string archive;                // the archive's bytes; empty when there are errors
  std::vector<std::string> errors;    // one line per mistake
  std::vector<std::string> warnings;  // things that build but probably do not do what was meant
  std::vector<std::string> notes;     // what each imported picture is, for --verbose
  // Every finding as wadpack check tells it ("file:line: error: message" and
  // "file:line: warning: message"), errors and warnings alike: only the
  // errors when the archive could not be made.
  std::vector<std::string> report;
  std::vector<Finding> findings;  // what the checks found in the archive made
  int entries = 0, keys = 0;      // the archive's, when there is one
  // Every source file the build read or looked for, as a path from here (for
  // a rebuild on their change), also when there are errors.
  std::vector<std::filesystem::path> sources;
  bool ok() const { return errors.empty(); }
};

// Builds from the manifest file at `manifest`.
BuildResult BuildFromManifest(const std::filesystem::path& manifest,
                              const BuildOptions& options = {});
// Builds from manifest text; `manifest` names it in messages and locates the sources.
BuildResult BuildFromManifestText(std::string_view text, const std::filesystem::path& manifest,
                                  const BuildOptions& options = {});

}  // namespace tools
