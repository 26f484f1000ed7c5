// The readable table `wadpack list` prints: the directory (slot, name, size,
// position, kind) and the key table (slot, key, command, both argument values).
#pragma once

#include <string>
#include <string_view>

namespace tools {

// The listing of an archive's bytes; ToolError naming `file` when it is no archive.
std::string ListArchive(std::string_view bytes, const std::string& file);

}  // namespace tools
