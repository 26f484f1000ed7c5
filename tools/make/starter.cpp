/*
 * Makes a small working project in a new or empty folder: a manifest, a menu screen, a text for
 * the viewer and a file to hand out. The contents are string constants, which StarterFiles pairs
 * with their file names and WriteStarter writes out once the folder has passed its checks. The
 * four texts refer to one another by file name, entry name, key and screen row, so a change to one
 * often needs a matching change in the others.
 */
#include "tools/make/starter.h"

#include <system_error>

#include "tools/atomic_output.h"
#include "tools/make/names.h"

namespace tools {

namespace {

// Each `source` here must be a name in StarterFiles, and each arg1 that names an entry, GUIDE for
// V and NOTES for H, must match an entry's `name`. The messages of H and Esc go to rows 12 and 13,
// which kMenu leaves empty. The text starts right after the opening parenthesis so that the file
// has no blank first line, and it must not contain a closing parenthesis followed by a quote,
// which would end the literal.
constexpr std::string_view kManifest =
    R"(# A starter archive, made by "wadpack new". Change anything here, then
#   wadpack build       makes ZOK_P1.WAD in this folder from this manifest,
#   wadshell            plays it;
# or "wadpack dev archive.toml" plays it and builds it again on every save.
# wadpack-manifest(5) describes every field, docs/authoring.md tells more.
#
# The entries come first, in the order of the archive's directory. Then the
# key definitions: when a key is pressed, the shell runs every definition of
# that key, one after another, in the order they stand here.

[[entry]]
type = "keys"                 # the key table, made from the [[key]] tables below

[[entry]]
name = "USERSCRN"             # the user screen: shown while the shell waits for a key
type = "screen"
source = "menu.txt"           # text with ~ colour codes, at most 25 rows of 80 columns

[[entry]]
name = "GUIDE"                # names: up to eight characters, in upper case
type = "text"                 # a text for the viewer, one line per line
source = "guide.txt"
header = "starter guide"

[[entry]]
name = "NOTES"
type = "file"                 # copied in as it is, handed out by ExtractFile
source = "notes.txt"

# An entry named EXITSCRN would be shown when the run ends.

# --- V: the guide in the text viewer (Esc comes back to the menu) ----------

[[key]]
key = "V"
command = "ViewText"
arg1 = "GUIDE"

# --- H: hand out a file ----------------------------------------------------
# What a key prints lasts while its definitions run: the menu comes back as
# soon as they are done, so the last one waits for a key.

[[key]]
key = "H"
command = "ExtractFile"
arg1 = "NOTES"
arg2 = "HANDOUT.TXT"          # its name in the folder the shell plays in; not
                              # notes.txt, which names are matched to whatever their case

[[key]]
key = "H"
command = "GotoXY"
arg1 = 6                      # column
arg2 = 12                     # row

[[key]]
key = "H"
command = "PrintText"
arg2 = "~CHANDOUT.TXT is in this folder now."

[[key]]
key = "H"
command = "GotoXY"
arg1 = 6
arg2 = 13

[[key]]
key = "H"
command = "PrintText"
arg2 = "~GAny key goes on."

[[key]]
key = "H"
command = "WaitKey"

# --- Esc: a goodbye, then the run ends (Ctrl-Q and Ctrl-X end it too) ------

[[key]]
key = "Esc"
command = "GotoXY"
arg1 = 6
arg2 = 12

[[key]]
key = "Esc"
command = "PrintText"
arg2 = "~DGoodbye!"

[[key]]
key = "Esc"
command = "Pause"
arg1 = 8                      # tenths of a second
)";

constexpr std::string_view kMenu =
    R"(~H~m                                   MY ARCHIVE                                   
~0
~0   Press a key:
~0
~0     ~B[~DV~B]~H    Read the guide in the text viewer ~G(Esc comes back)
~0     ~B[~DH~B]~H    Hand out a file: HANDOUT.TXT lands in this folder
~0     ~B[~DEsc~B]~H  Leave ~G(Ctrl-Q and Ctrl-X leave too)
~0
~0   ~E──────────────────────────────────────────────────────────────────────────
~0
~0
~0
~0
~0
~0
~0
~0   ~E──────────────────────────────────────────────────────────────────────────
~0
~0   ~G~~D yellow, ~~H white, ~~C light green, ~~m a blue background, ~~0 grey on black
~0
~0   ~GThis screen is menu.txt: change it, then run ~Dwadpack build~G and ~Dwadshell
~0   ~Gagain, or let ~Dwadpack dev~G do both on every save.
)";

// Becomes a text entry through ReadText, which refuses an overlong line instead of wrapping it, so
// the lines are broken by hand. The keys, file names and colour codes it explains are those of
// kManifest and kMenu and must change with them.
constexpr std::string_view kGuide = R"(The starter archive
===================

This text is guide.txt, a text entry that the V key shows in the viewer.
Up and Down, PgUp and PgDn, Home and End move through it; Esc leaves.

What is here
------------

archive.toml   the manifest: the entries and the key definitions
menu.txt       the user screen, shown while the shell waits for a key
guide.txt      this text
notes.txt      the file that the H key hands out as HANDOUT.TXT

Making changes
--------------

1. Edit the files. A screen is text with ~ colour codes: ~D is yellow,
   ~H white, ~m puts a blue background under what follows, ~0 goes back
   to light grey on black, and ~~ is a ~ itself.
2. Run "wadpack build" in this folder: it makes ZOK_P1.WAD from
   archive.toml, or names the file and the line of each mistake.
3. Run "wadshell" to play it: answer the sound-card question with a
   digit, then press the keys the menu offers.

"wadpack dev archive.toml" does steps 2 and 3 on every save: it plays
the archive and, each time one of its files is saved, builds it again
and brings you back to the screen, or the line of this text, you were
at. A mistake shows over the screen as its file and line until the next
good save. Ctrl-C ends it.

Adding a screen
---------------

Add an [[entry]] with a name, type = "screen" and a source, and keys
that show it:

    [[key]]
    key = "A"
    command = "ShowScreen"
    arg1 = "ABOUT"

    [[key]]
    key = "A"
    command = "WaitKey"

Then put the key on the menu, so the audience finds it.

More
----

wadpack-manifest(5) describes every entry type and every command, and
"wadpack --help" lists what wadpack does.
)";

// As an entry of type "file" it passes through ReadFile byte for byte, without the change to code
// page 437 that the menu and the guide go through. Plain ASCII reads the same either way.
constexpr std::string_view kNotes =
    R"(These notes came out of the archive: the H key's ExtractFile copied the
entry NOTES into this folder as HANDOUT.TXT.

Any file can be an entry of type "file" (a program, a picture, a text)
and be handed out the same way.
)";

}  // namespace

// The list is built at the first call and lives until the program ends, so the reference stays
// good. The views point into string literals, which last as long.
const std::vector<std::pair<std::string, std::string_view>>& StarterFiles() {
  static const std::vector<std::pair<std::string, std::string_view>> files = {
      {"archive.toml", kManifest},
      {"menu.txt", kMenu},
      {"guide.txt", kGuide},
      {"notes.txt", kNotes},
  };
  return files;
}

void WriteStarter(const std::filesystem::path& folder) {
  std::error_code ec;
  const std::string name = folder.string();
  // If the folder cannot be examined, this form of exists returns false instead of throwing, and
  // control goes on to create_directories, which sets `ec` anew and so reports its own failure.
  if (std::filesystem::exists(folder, ec)) {
    if (!std::filesystem::is_directory(folder, ec))
      throw ToolError(name, 0, "is a file; new makes a starter in a new or empty folder");
    // On an error is_empty returns false, so a folder that cannot be listed is refused with the
    // same message as one that holds something.
    if (!std::filesystem::is_empty(folder, ec) || ec)
      throw ToolError(name, 0,
                      "is not empty; new makes a starter only in a new or empty folder, so "
                      "nothing there is replaced");
  } else if (!std::filesystem::create_directories(folder, ec) || ec) {
    // create_directories also makes missing parents, so a failure at any level of the path ends
    // here, told under the whole path as it was given.
    throw ToolError(name, 0, "cannot be made: " + ec.message());
  }
  // Reached only with a folder that was found empty or has just been made, so the four names
  // should meet no existing file.
  WriteFilesAtomically(folder, StarterFiles());
}

}  // namespace tools
