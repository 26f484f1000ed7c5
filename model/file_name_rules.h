// How the shell reads a file name before it looks for the file. It refuses
// the characters " + , : ; < = > [ ] | and codes below 32 (error 64), takes a
// backslash as a slash, and shortens the file name proper as the PC's names
// were: at most three characters after its first dot, then blanks at its end
// and a lone trailing dot dropped; a name with nothing left is refused too.
// Letter case is left to the folder's listing: console/file_names.h finds a
// name whatever its case.
//
// The file table and wadpack's checks of extraction targets both read names
// here, so a target the checks accept is one the shell accepts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console {

// Whether the shell refuses this character anywhere in a file name.
bool RefusedInFileName(unsigned char c);

struct FileNameParts {
  std::string folder;  // "" for the current folder; from the root it starts with "/"
  std::string base;    // the file name proper, shortened
};

// The folder and the shortened file name the shell takes a name for; nothing
// when it refuses the name (error 64).
std::optional<FileNameParts> SplitFileName(std::string_view name);

}  // namespace console
