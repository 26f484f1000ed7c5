// wadpack list: the directory and the key table, as text.
#include <iostream>

#include "tools/commands.h"
#include "tools/make/archive_reader.h"
#include "tools/make/list.h"

namespace tools {

const CommandHelp kListHelp = {
    .about =
        "Prints the archive's directory (slot, name, size, 1-based position and the\n"
        "kind of each entry as far as its bytes tell: key table, screen image, text\n"
        "entry or other data; for a screen taken from a taller picture, the rows it\n"
        "shows) and its key table (slot, key, command and the values of both\n"
        "arguments). Names and values are quoted, code page 437 in UTF-8; bytes that\n"
        "are not printable are shown as \\u escapes, as in a manifest.\n",
};

int RunList(const CommandLine& line) {
  const std::string& file = line.argument(0);
  // The whole listing is made before the first byte is printed, so an exception while the file is
  // read or listed leaves standard output empty. The file name is handed over along with the
  // bytes, as the bytes alone do not tell it.
  std::cout << ListArchive(ReadWholeFile(file), file);
  return 0;
}

}  // namespace tools
