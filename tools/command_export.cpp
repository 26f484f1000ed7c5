// wadpack export: one entry written as a file other tools open.
#include <iostream>

#include "model/cp437.h"
#include "tools/commands.h"
#include "tools/make/archive_reader.h"
#include "tools/make/export.h"

namespace tools {

const CommandHelp kExportHelp = {
    .about =
        "Writes one entry of the archive as a file other tools open, in the form\n"
        "OUT's extension names. ENTRY is an entry name (case ignored; with several\n"
        "entries of that name, the last) or a slot number written #N.\n"
        "\n"
        "A screen becomes ANSI art (.ans) or binary art (.bin), each with a SAUCE\n"
        "record saying 80 x 25 (the screen's own record, with its credits and flags,\n"
        "where it keeps one), its rows as UTF-8 text (.txt), or a PNG drawn as\n"
        "\"wadpack render\" draws it (.png, with the options below). A text entry\n"
        "becomes a UTF-8 text file (.txt), one line each; any other entry is written\n"
        "as its bytes. A screen holding a character ANSI art obeys instead of showing\n"
        "(tab, line feed, carriage return, the end-of-file mark, escape) is refused\n"
        "as .ans.\n",
};

// CommandLine::argument throws std::out_of_range past the end, so this command's row has to
// require all three arguments for the parser to refuse a short call first.
int RunExport(const CommandLine& line) {
  const std::string& file = line.argument(0);
  ArchiveContents contents = ReadArchive(ReadWholeFile(file), file);
  // The contents stay in a local of their own until the function returns, so that a reference into
  // them remains valid through the export and the closing message.
  const ArchiveEntry& chosen = ChooseEntry(contents, line.argument(1), file);
  const std::string& out = line.argument(2);
  const std::string what = ExportEntry(chosen, out, file, PictureStyleOf(line, chosen));
  // The size is taken from the file itself, so this has to come after ExportEntry has written it.
  // --quiet also skips that look at the file.
  if (!line.Has("--quiet"))
    std::cout << "wrote " << out << " (" << what << ", " << Counted(FileBytes(out), "byte", "bytes")
              << ") from entry " << chosen.slot << " ("
              << console::Cp437ToUtf8(chosen.directory.TrimmedName()) << ")\n";
  return 0;
}

}  // namespace tools
