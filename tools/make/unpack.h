// Unpacking an archive into a manifest and one source file per entry, so
// that building the manifest gives the same entries in the same order, the
// same bytes in every entry but the key table, and the same key definitions
// (key code, command and both argument values; filler bytes are not kept).
//
// Screens whose header is the usual one become binary art (.bin: the 4000
// cells, then the end-of-file mark and a SAUCE record saying 80 x 25, so art
// editors and renderers open them as the screen they are; a screen that
// carries its picture's record gets that record back, and the manifest keeps
// it); other screen images become memory images (.img), text entries text
// files (.txt) with their header in the manifest, and everything else a copy
// of its bytes (.dat).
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

// Refuses (ToolError) a folder that holds anything: unpacking replaces the
// files of the names it writes, an author's edits among them, so it goes into
// a new or empty folder unless the command is told --force.
void RefuseFilledFolder(const std::filesystem::path& folder);

// Writes the files into `folder` all at once (WriteFolderAtomically): a
// missing or empty folder appears with all of them in one step, synced only
// when `sync`; a folder of files gets them beside its others, synced once
// before any is replaced. The folders above it are made when missing.
// ToolError on failure.
void WriteUnpacked(const UnpackedFiles& files, const std::filesystem::path& folder,
                   bool sync = false);

}  // namespace tools
