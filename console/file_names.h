// The mapping of the archive's PC-style file names onto host paths. Names
// are code page 437 as the shell holds them; they become UTF-8 only in the
// path handed to the file system, and names read from a folder are taken
// back into the code page. The PC took letters as upper case, so an existing
// file or folder is found whatever the case of its name; a name that finds
// nothing keeps the spelling it was written with.
#pragma once

#include <string>
#include <string_view>

#include "console/file_system.h"

namespace console {

// The host path (UTF-8) for a PC-style name (code page 437): refused
// characters give error 64, a backslash separates folders, only three
// characters count after the dot, and each part is matched whatever its case.
std::string ResolveFileName(FileSystem& files, std::string_view name);

}  // namespace console
