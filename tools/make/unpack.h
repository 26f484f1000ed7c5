// Unpacking an archive into a manifest and one source file per entry, so
// that building the manifest gives the same entries in the same order, the
// same bytes in every entry but the key table, and the same key definitions
// (key code, command and both argument values; filler bytes are not kept).
//
// Screens whose header is the usual one become cell dumps (.bin), other
// screen images memory images (.img), text entries text files (.txt) with
// their header in the manifest, and everything else a copy of its bytes (.dat).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace tools {

// File name (inside the folder) to contents: "archive.toml" and the sources.
using UnpackedFiles = std::map<std::string, std::string>;

// The files an archive unpacks into; ToolError naming `file` for what a manifest cannot hold.
UnpackedFiles UnpackArchive(std::string_view bytes, const std::string& file);

// Writes the files into `folder`, creating it when needed, all at once with
// one sync (WriteFilesAtomically). ToolError on failure.
void WriteUnpacked(const UnpackedFiles& files, const std::filesystem::path& folder);

}  // namespace tools
