// terminfo's word on the terminal: the device's part of deciding what the
// terminal can do (the decision itself is vt/capabilities.h).
#pragma once

#include "vt/capabilities.h"

namespace terminal {

// terminfo's entry for the TERM of the environment.
vt::TerminfoEntry ReadTerminfo();

}  // namespace terminal
