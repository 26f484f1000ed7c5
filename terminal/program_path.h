// Finding a program the way the command interpreter would: by its bare
// name, in the folders of PATH.
#pragma once

#include <string>

namespace terminal {

// Whether an executable file of exactly this name lies in a folder of PATH.
bool FindOnPath(const std::string& name);

}  // namespace terminal
