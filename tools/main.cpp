// wadpack: the authoring tool for the shell's archives. Lists, unpacks,
// builds and renders archives; every mistake is one "file:line: message"
// line on standard error and a non-zero exit status.
//
// kCommands is the family of commands: each row names a command, its
// arguments and its options, and the body that runs it (tools/commands.h,
// one file each). The parser, the usage lines, the help and the overview all
// come from the rows (tools/command_line.h), so a command or an option is
// one row here and its use in the body.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "model/utf8.h"
#include "posix/stop_cleanup.h"
#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/make/archive_reader.h"
#include "tools/make/names.h"
#include "wadshell_version.h"

namespace {

using tools::ArgumentRow;
using tools::CommandRow;
using tools::OptionRow;

// Status 2 marks a mistake in the call; failures in the work itself end with 1, so a script can
// tell them apart.
constexpr int kUsageError = 2;

// Shared by the rows of unpack, build and web, and defined above kCommands because objects in one
// source file are initialised in order of definition. The bodies of render, unpack and web ask for
// "--quiet" alone, so -q has to reach them under that name.
const OptionRow kQuiet = {
    .name = "--quiet",
    .alias = "-q",
    .help =
        "prints nothing when it succeeds (else one line: what was written, the entries, the "
        "keys and the bytes).",
};

// The quiet option of the commands that write one drawn entry.
const OptionRow kQuietDrawn = {
    .name = "--quiet",
    .alias = "-q",
    .help =
        "prints nothing when it succeeds (else one line: what was written, from which "
        "entry, and the bytes).",
};

// How pictures are drawn (tools/media/render.h).
const OptionRow kFont = {
    .name = "--font",
    .value = "FONT",
    .help =
        "vga8 (the default: 8-pixel letter cells, 640 x 400) or vga9 (the VGA's 9-pixel "
        "cells, 720 x 400; the ninth column repeats the eighth for 0xC0..0xDF).",
};
// The dos sizes keep the width and stretch the height to three quarters of it: 720 x 3 / 4 = 540
// and 640 x 3 / 4 = 480, both from 400 rows. PictureStyleOf stores just a yes or no for this,
// taken from the aspect it finds by name.
const OptionRow kAspect = {
    .name = "--aspect",
    .value = "ASPECT",
    .help =
        "square (the default) or dos: the DOS screen's tall pixels, the picture at 4:3 "
        "(720 x 540 or 640 x 480).",
};
// Has no .value, unlike --font and --aspect, so PictureStyleOf reads it with Has rather than
// Value. A screen's SAUCE record does not change it: the bright backgrounds come from this option
// alone.
const OptionRow kIce = {
    .name = "--ice",
    .help =
        "draws the attribute's top bit as a bright background (iCE colours) instead of "
        "blinking, as the artist meant; the shell itself still blinks.",
};

// The option names here are the very strings the bodies look up, so renaming one means changing
// its row and its body together. PictureStyleOf also searches a row's options, so listing kFont,
// kAspect and kIce is what lets a command's pictures take them. --force has a row of its own in
// each command because it means different things: unpack writes into a filled folder, while build
// and web go on despite errors the checks find. The help texts are held by address, so they need
// not be initialised before this table.
const CommandRow kCommands[] = {
    {.name = "list",
     .summary = "show the directory and the key definitions",
     .arguments = {{.name = "ARCHIVE"}},
     .help = &tools::kListHelp,
     .run = tools::RunList},
    {.name = "unpack",
     .summary = "write DIR/archive.toml and one source file per entry",
     .arguments = {{.name = "ARCHIVE"}, {.name = "DIR"}},
     .options = {kQuiet,
                 {.name = "--force",
                  .help = "unpacks into a DIR that holds files, replacing those of the names it "
                          "writes."},
                 {.name = "--sync",
                  .help = "makes sure the files are on the disk before it ends, also in a new "
                          "or empty DIR (files it replaces always are before they go)."}},
     .help = &tools::kUnpackHelp,
     .run = tools::RunUnpack},
    {.name = "export",
     .summary = "write one entry as ANSI or binary art, text or PNG",
     .arguments = {{.name = "ARCHIVE"}, {.name = "ENTRY"}, {.name = "OUT"}},
     .options = {kQuietDrawn, kFont, kAspect, kIce},
     .help = &tools::kExportHelp,
     .run = tools::RunExport},
    {.name = "new",
     .summary = "make a starter archive's sources in a new folder",
     .arguments = {{.name = "FOLDER"}},
     .help = &tools::kNewHelp,
     .run = tools::RunNew},
    {.name = "build",
     .summary = "make an archive from a manifest",
     .arguments = {{.name = "MANIFEST", .optional = true}, {.name = "OUTPUT", .optional = true}},
     .options = {{.name = "--verbose",
                  .alias = "-v",
                  .help = "also prints, for each picture imported from ANSI or binary art, the "
                          "title, artist and group its SAUCE record names, its height and the "
                          "rows each of its screens shows."},
                 kQuiet,
                 {.name = "--force",
                  .help = "builds even when the checks find errors, telling them as warnings: "
                          "for an archive taken apart by unpack, whatever it holds."}},
     .help = &tools::kBuildHelp,
     .run = tools::RunBuild},
    {.name = "check",
     .summary = "tell what would fail or surprise when the archive plays",
     .arguments = {{.name = "ARCHIVE|MANIFEST", .optional = true}},
     .options = {{.name = "--web",
                  .help = "also tells what a web page of the archive (wadpack web) does not do: "
                          "the programs it does not run."},
                 {.name = "--quiet",
                  .alias = "-q",
                  .help = "prints only the findings: nothing when there is none (else \"no "
                          "findings\")."}},
     .help = &tools::kCheckHelp,
     .run = tools::RunCheck},
    {.name = "dev",
     .summary = "play the archive, building it again on every save",
     .arguments = {{.name = "MANIFEST", .optional = true}},
     .help = &tools::kDevHelp,
     .run = tools::RunDev},
    {.name = "render",
     .summary = "draw a screen entry as OUTPUT.png and OUTPUT.html",
     .arguments = {{.name = "ARCHIVE"}, {.name = "ENTRY"}, {.name = "OUTPUT"}},
     .options = {kQuietDrawn, kFont, kAspect, kIce},
     .help = &tools::kRenderHelp,
     .run = tools::RunRender},
    {.name = "web",
     .summary = "make one web page that plays the archive",
     .arguments = {{.name = "ARCHIVE"}, {.name = "OUTPUT.html"}},
     .options = {kQuiet,
                 {.name = "--title", .value = "TITLE", .help = "the page's title."},
                 {.name = "--separate",
                  .help = "writes the style, script, WebAssembly, archive and icon into files "
                          "beside the page."},
                 {.name = "--force",
                  .help = "makes the page even when the checks of \"wadpack check\" find "
                          "errors in the archive (they are told; without it, no page)."},
                 {.name = "--attract",
                  .value = "TAPE",
                  .help = "plays the key tape in a loop until the visitor's first key or tap, "
                          "which a fresh run then answers (for kiosks and front pages)."},
                 kFont,
                 kAspect,
                 kIce},
     .help = &tools::kWebHelp,
     .run = tools::RunWeb},
    {.name = "play",
     .summary = "play a key tape without a terminal: screens, .cast, GIF",
     .arguments = {{.name = "ARCHIVE"}, {.name = "TAPE"}},
     .options = {{.name = "--screens",
                  .value = "DIR",
                  .help = "writes the screen after each line as DIR/NNNNN.bin (4000 bytes of "
                          "character and attribute pairs) and DIR/NNNNN.txt (its rows as text), "
                          "NNNNN the tape's line; 00000 is the screen before it"},
                 {.name = "--compare",
                  .value = "DIR",
                  .help = "compares the screen after each line with DIR/NNNNN.bin of an "
                          "earlier --screens DIR, failing at the first that differs"},
                 {.name = "--cast",
                  .value = "FILE",
                  .help = "writes the run as an asciicast v2 recording, 80 x 25, in direct "
                          "colour: the bytes wadshell would write to such a terminal, at the "
                          "moments of the run, with the tape's keys as input and its ## "
                          "sections as markers"},
                 {.name = "--title",
                  .value = "TITLE",
                  .help = "the recording's title (by default ARCHIVE: TAPE, file names)"},
                 {.name = "--gif",
                  .value = "FILE",
                  .help = "writes the run as an animated GIF, 640 x 400, with the glyphs and "
                          "colours of \"wadpack render\""},
                 {.name = "--wav",
                  .value = "FILE",
                  .help = "writes the run's sound as a WAV file (16-bit stereo, 44100 Hz): the "
                          "tunes PlayMusic plays and the speaker's tones, at their moments"},
                 kFont,
                 kAspect,
                 kIce,
                 {.name = "--baud",
                  .value = "N",
                  .help = "paces the --cast recording as a modem of N bits a second (300 to "
                          "115200): N/10 bytes a second, each screen drawn as its bytes "
                          "arrive"}},
     .help = &tools::kPlayHelp,
     .run = tools::RunPlay},
};

// The one place where exceptions become exit statuses. Parsing is inside the try as well, so a
// UsageError from the parser and one thrown later by a body, such as an output clash, are told in
// the same way.
int Run(const CommandRow& row, const std::vector<std::string>& args) {
  try {
    tools::CommandLine line = tools::ParseCommandLine(row, args);
    // Asked for help, the command ends here with status 0, before its body can read or write a
    // file.
    if (line.wants_help()) {
      std::cout << tools::CommandHelpText(row);
      return 0;
    }
    // The body's own status is passed on, since not every failure is thrown: RunWeb returns 1 when
    // it declines to make a page.
    return row.run(line);
  } catch (const tools::UsageError& e) {
    // Handlers are tried in the order written, so the specific types stand before std::exception,
    // which would otherwise take anything derived from it. The row goes along so the message can
    // be about this command.
    std::cerr << tools::UsageMessage(row, e.what());
    return kUsageError;
  } catch (const tools::ToolError& e) {
    // Printed without the "wadpack: " prefix, as these messages already begin with the file they
    // are about.
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    // For whatever the libraries throw, such as a filesystem error. Its text may quote a file
    // name, so control characters are escaped before they reach the terminal.
    std::cerr << "wadpack: " << console::EscapedControls(e.what()) << "\n";
    return 1;
  }
}

}  // namespace

// Picks the command from the first word and hands the rest to Run. Help and version requests are
// answered here, before any row is searched.
int main(int argc, char** argv) {
  // A stop signal removes what is half made; a write beyond the file size
  // limit (ulimit -f) fails as the error it is rather than killing.
  posix::EndOnStopSignals();
  posix::IgnoreFileSizeSignal();
  // Made up front because three paths print it: no command, a request for help and an unknown
  // command.
  const std::string overview = tools::CommandOverview(kCommands);
  std::vector<std::string> args(argv + 1, argv + argc);
  // Has to come before args[0] is read. The overview goes to standard error with status 2 here,
  // but to standard output with status 0 when it was asked for.
  if (args.empty()) {
    std::cerr << "wadpack: no command given\n\n" << overview;
    return kUsageError;
  }
  // A copy, not a reference: the erase below moves the next argument into this place.
  const std::string command = args[0];
  // Dropping the command's name makes the numbering start at its own arguments: after "render
  // A.WAD TITLE out", argument(0) is A.WAD and argument(2) is out.
  args.erase(args.begin());
  // Looks at the first word alone: "wadpack help render" prints this overview, while "wadpack
  // render --help" goes on to Run and gets that command's help.
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << overview;
    return 0;
  }
  if (command == "--version") {
    std::cout << "wadpack " << kWadshellVersion << "\n";
    return 0;
  }
  // The whole name has to match, case included, so "Render" or "rend" falls through to the error
  // below.
  for (const CommandRow& row : kCommands)
    if (command == row.name) return Run(row, args);
  // The word is repeated as typed except for control characters, which are escaped so the terminal
  // does not act on them.
  std::cerr << "wadpack: unknown command \"" << console::EscapedControls(command) << "\"\n\n"
            << overview;
  return kUsageError;
}
