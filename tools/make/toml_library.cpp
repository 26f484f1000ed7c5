// The TOML parser's compiled part, built into the tool itself: linking the
// system's shared copy would cost every wadpack command another library to
// load and relocate at start.
#define TOML_IMPLEMENTATION
#include <toml++/toml.h>
