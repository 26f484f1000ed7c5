// The starter of "wadpack new": a folder with a manifest and the few sources
// of an archive that builds and plays at once (a menu screen, a text for the
// viewer, a file to hand out, keys for each and one that ends the run), each
// written to be read and changed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

// The starter's files: name and contents, the manifest first.
const std::vector<std::pair<std::string, std::string_view>>& StarterFiles();

// Writes the starter into `folder`, made when missing; a folder that holds
// anything (or a file of that name) is refused with ToolError and left as it was.
void WriteStarter(const std::filesystem::path& folder);

}  // namespace tools
