// wadpack: the authoring tool for the shell's archives. Lists, unpacks,
// builds and renders archives; every mistake is one "file:line: message"
// line on standard error and a non-zero exit status.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "archive/event_commands.h"
#include "model/cp437.h"
#include "tools/atomic_output.h"
#include "tools/dev/dev_loop.h"
#include "tools/make/archive_reader.h"
#include "tools/make/build.h"
#include "tools/make/check.h"
#include "tools/make/list.h"
#include "tools/make/names.h"
#include "tools/make/starter.h"
#include "tools/make/unpack.h"
#include "tools/media/cast.h"
#include "tools/media/gif.h"
#include "tools/media/play.h"
#include "tools/media/render.h"
#include "tools/media/tape.h"
#include "tools/media/web_page.h"
#include "wadshell_version.h"

namespace {

constexpr int kUsageError = 2;

// One wadpack command: its name, the arguments and the line the overview
// gives it, the text of "wadpack NAME --help" (which begins with its usage
// line), and what runs it. The overview, the dispatch and the help all come
// from the rows of kCommands, so a new command is one row there.
struct Command {
  const char* name;
  const char* synopsis;  // its arguments, as the overview shows them
  const char* summary;   // one line for the overview
  const char* help;
  int (*run)(const Command& self, const std::vector<std::string>& args);
};

const char* const kListHelp =
    "Usage: wadpack list ARCHIVE\n"
    "\n"
    "Prints the archive's directory (slot, name, size, 1-based position and the\n"
    "kind of each entry as far as its bytes tell: key table, screen image, text\n"
    "entry or other data; for a screen taken from a taller picture, the rows it\n"
    "shows) and its key table (slot, key, command and the values of both\n"
    "arguments). Names and values are quoted, code page 437 in UTF-8; bytes that\n"
    "are not printable are shown as \\u escapes, as in a manifest.\n";

const char* const kUnpackHelp =
    "Usage: wadpack unpack [--quiet] ARCHIVE DIR\n"
    "\n"
    "Writes DIR/archive.toml and one source file per entry (DIR is made when\n"
    "missing; files of the same names are replaced). \"wadpack build\" on the\n"
    "manifest makes an archive with the same entries in the same order, the same\n"
    "bytes in every entry but the key table, and the same key definitions.\n"
    "\n"
    "Screens become 4000-byte cell dumps (.bin), or memory images (.img) when\n"
    "their header is unusual; text entries become UTF-8 text files (.txt), one\n"
    "line each, with their 17-byte header in the manifest; any other entry is\n"
    "copied as it is (.dat).\n"
    "\n"
    "--quiet, -q    prints nothing when it succeeds (else one line: what was\n"
    "               written, the entries, the keys and the bytes).\n";

const char* const kBuildHelp =
    "Usage: wadpack build [--verbose] [--quiet] [--force] [MANIFEST [OUTPUT]]\n"
    "\n"
    "Makes an archive from a TOML manifest: [[entry]] tables in directory order\n"
    "(type keys, screen, text or file, with a source file for all but the key\n"
    "table) and [[key]] tables for the key definitions. Sources are found\n"
    "relative to the manifest's folder. wadpack-manifest(5) and docs/authoring.md\n"
    "describe the manifest. MANIFEST is archive.toml when not given, and OUTPUT\n"
    "ZOK_P1.WAD in the manifest's folder.\n"
    "\n"
    "OUTPUT appears only when the build succeeds; an existing OUTPUT is left alone\n"
    "otherwise. The archive made is checked as \"wadpack check\" checks one, so what\n"
    "would fail in the shell is a mistake too. Each mistake is reported as\n"
    "\"file:line: message\"; what builds but probably does not do what was meant, as\n"
    "\"file:line: warning: message\" (a failed build tells only its mistakes).\n"
    "\n"
    "--verbose, -v  also prints, for each picture imported from ANSI or binary art,\n"
    "               the title, artist and group its SAUCE record names, its height\n"
    "               and the rows each of its screens shows.\n"
    "--quiet, -q    prints nothing when it succeeds (else one line: what was\n"
    "               written, the entries, the keys and the bytes).\n"
    "--force        builds even when the checks find errors, telling them as\n"
    "               warnings: for an archive taken apart by unpack, whatever it\n"
    "               holds.\n";

const char* const kCheckHelp =
    "Usage: wadpack check [--web] ARCHIVE|MANIFEST\n"
    "\n"
    "Looks at every key definition and entry as the shell would run them, without\n"
    "running anything, and prints one line per finding: for a manifest (a file\n"
    "ending in .toml, which is built in memory first)\n"
    "  FILE:LINE: error: message    FILE:LINE: warning: message\n"
    "and for an archive\n"
    "  ARCHIVE: key K (definition N): error: message\n"
    "  ARCHIVE: entry NAME: warning: message\n"
    "An error is what the shell refuses at start-up, a definition that ends the run\n"
    "with an Errorlevel (named in the message: wadshell(1) lists them all), or one\n"
    "that names an entry that is missing or of the wrong kind. A warning is what\n"
    "runs but is probably not meant: entries nothing reaches, definitions that never\n"
    "run, one file extracted under two spellings, keys a screen shows in brackets\n"
    "that have no definition and letter keys no screen shows, programs not found\n"
    "on this PATH (the audience's may differ). Exits with 0 when there is no\n"
    "error, with 1 when there is one.\n"
    "\n"
    "--web          also tells what a web page of the archive (wadpack web) does\n"
    "               not do: the programs it does not run.\n";

const char* const kRenderHelp =
    "Usage: wadpack render [--quiet] ARCHIVE ENTRY OUTPUT\n"
    "\n"
    "Draws a screen entry as the shell would show it. ENTRY is an entry name\n"
    "(case ignored; with several entries of that name, the last, as ShowScreen\n"
    "leaves it) or a slot number written #N.\n"
    "\n"
    "OUTPUT ending in .png writes only a PNG (640 x 400, through libansilove);\n"
    "ending in .html, only an HTML page with the CGA colours, the code page 437\n"
    "glyphs and blinking cells; any other OUTPUT writes both OUTPUT.png and\n"
    "OUTPUT.html.\n"
    "\n"
    "--quiet, -q    prints nothing when it succeeds (else one line: what was\n"
    "               written, from which entry, and the bytes).\n";

const char* const kWebHelp =
    "Usage: wadpack web [--quiet] [--force] ARCHIVE OUTPUT.html [--title TITLE] [--separate]\n"
    "                   [--attract TAPE]\n"
    "\n"
    "Writes one self-contained web page that plays the archive in a browser: the\n"
    "player, its glyphs and the archive are all inside, so the page plays when\n"
    "opened from the disk as well as from any web server. The title is TITLE, or\n"
    "else the title the archive holds (the manifest's title), or else the name of\n"
    "the archive's folder. Programs the archive runs are not run in the\n"
    "browser; the page shows their command lines (\"wadpack check --web\" tells each\n"
    "definition the page does not run), and extracted files are offered for saving,\n"
    "each by a button.\n"
    "\n"
    "With --separate, the page's style, script, WebAssembly, archive and icon go\n"
    "into files beside it, named after OUTPUT (NAME.css, NAME.js, NAME.wasm,\n"
    "NAME.wad, NAME.svg), so a server may forbid inline scripts and styles:\n"
    "  Content-Security-Policy: default-src 'self'; script-src 'self' 'wasm-unsafe-eval'\n"
    "Such a page plays only from a web server, which serves all six files.\n"
    "\n"
    "--quiet, -q    prints nothing when it succeeds (else one line: what was\n"
    "               written, the entries, the keys and the bytes).\n"
    "--force        makes the page even when the checks of \"wadpack check\" find\n"
    "               errors in the archive (they are told; without it, no page).\n"
    "--attract TAPE plays the key tape in a loop until the visitor's first key or\n"
    "               tap, which a fresh run then answers (for kiosks and front pages).\n"
    "\n"
    "Needs a wadpack built with Emscripten installed, which builds the player.\n";

const char* const kPlayHelp =
    "Usage: wadpack play [--screens DIR] [--cast OUT.cast] [--gif OUT.gif] ARCHIVE TAPE\n"
    "\n"
    "Plays the archive as wadshell would, with the keys of TAPE instead of a\n"
    "keyboard, on a clock of its own: a wait or a Pause takes no time. TAPE has\n"
    "one step a line: a key (5, V, Enter, Esc, PgDn, Down, Ctrl-Q, Alt-X, F1...),\n"
    "\"type TEXT\" (each character a key), \"wait 500ms\" or \"wait 2s\"; lines\n"
    "beginning with # are comments. The run ends when the archive ends it or the\n"
    "tape runs out. Programs the archive runs are not run; files it extracts are\n"
    "not kept.\n"
    "\n"
    "--screens DIR  writes the screen after each step as DIR/NNNNN.bin (4000 bytes\n"
    "               of character and attribute pairs; 00000 is the screen before\n"
    "               the first step)\n"
    "--cast FILE    writes the run as an asciicast v2 recording, 80 x 25: the bytes\n"
    "               wadshell would write to a terminal, at the moments of the run\n"
    "--gif FILE     writes the run as an animated GIF, 640 x 400, with the glyphs\n"
    "               and colours of \"wadpack render\"\n"
    "\n"
    "The exit status is 1 when the run reported an Errorlevel, so a tape can test\n"
    "an archive.\n";

bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

int Usage(const std::string& help, const std::string& problem) {
  std::cerr << "wadpack: " << problem << "\n\n" << help;
  return kUsageError;
}

int Usage(const Command& self, const std::string& problem) { return Usage(self.help, problem); }

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Takes the flags a command knows out of its arguments; false for an unknown one.
bool TakeFlags(std::vector<std::string>& args,
               std::initializer_list<std::pair<std::initializer_list<const char*>, bool*>> flags,
               std::string* unknown) {
  std::vector<std::string> rest;
  for (const std::string& a : args) {
    bool known = false;
    for (const auto& [names, flag] : flags)
      for (const char* name : names)
        if (a == name) known = *flag = true;
    if (known) continue;
    if (a.size() > 1 && a[0] == '-') {
      *unknown = a;
      return false;
    }
    rest.push_back(a);
  }
  args = std::move(rest);
  return true;
}

std::string Counted(std::int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::int64_t FileBytes(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// "N entries, K keys, B bytes" of an archive's bytes.
std::string ArchiveSummary(const std::string& bytes, const std::string& file) {
  tools::ArchiveContents contents = tools::ReadArchive(bytes, file);
  return Counted(static_cast<std::int64_t>(contents.entries.size()), "entry", "entries") + ", " +
         Counted(static_cast<std::int64_t>(contents.keys.size()), "key", "keys") + ", " +
         Counted(static_cast<std::int64_t>(bytes.size()), "byte", "bytes");
}

tools::CheckOptions CheckOptionsHere() {
  tools::CheckOptions options;
  const char* path = std::getenv("PATH");
  options.path = path ? path : "";
  return options;
}

int List(const Command& self, const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage(self, "list takes one archive");
  std::cout << tools::ListArchive(tools::ReadWholeFile(args[0]), args[0]);
  return 0;
}

int Unpack(const Command& self, const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  bool quiet = false;
  std::string unknown;
  if (!TakeFlags(args, {{{"--quiet", "-q"}, &quiet}}, &unknown))
    return Usage(self, "unknown option " + unknown);
  if (args.size() != 2) return Usage(self, "unpack takes an archive and a folder");
  const std::string bytes = tools::ReadWholeFile(args[0]);
  const tools::UnpackedFiles files = tools::UnpackArchive(bytes, args[0]);
  tools::WriteUnpacked(files, args[1]);
  if (!quiet)
    std::cout << "wrote " << (std::filesystem::path(args[1]) / "archive.toml").string() << " and "
              << Counted(static_cast<std::int64_t>(files.size()) - 1, "source file", "source files")
              << ": " << ArchiveSummary(bytes, args[0]) << "\n";
  return 0;
}

int Build(const Command& self, const std::vector<std::string>& given) {
  std::vector<std::string> files = given;
  bool verbose = false, quiet = false;
  tools::BuildOptions options;
  options.check = CheckOptionsHere();
  std::string unknown;
  if (!TakeFlags(files,
                 {{{"--verbose", "-v"}, &verbose},
                  {{"--quiet", "-q"}, &quiet},
                  {{"--force"}, &options.force}},
                 &unknown))
    return Usage(self, "unknown option " + unknown);
  if (files.size() > 2) return Usage(self, "build takes a manifest and an output file");
  // By default the archive the shell plays, beside its manifest.
  if (files.empty()) files.push_back("archive.toml");
  if (files.size() == 1)
    files.push_back((std::filesystem::path(files[0]).parent_path() / "ZOK_P1.WAD").string());
  tools::BuildResult result = tools::BuildFromManifest(files[0], options);
  for (const std::string& w : result.warnings) std::cerr << w << "\n";
  for (const std::string& e : result.errors) std::cerr << e << "\n";
  if (!result.ok()) return 1;
  tools::WriteFileAtomically(files[1], result.archive);
  if (verbose)
    for (const std::string& n : result.notes) std::cout << n << "\n";
  if (!quiet)
    std::cout << "wrote " << files[1] << ": " << Counted(result.entries, "entry", "entries") << ", "
              << Counted(result.keys, "key", "keys") << ", "
              << Counted(static_cast<std::int64_t>(result.archive.size()), "byte", "bytes") << "\n";
  return 0;
}

int Check(const Command& self, const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  tools::CheckOptions options = CheckOptionsHere();
  std::string unknown;
  if (!TakeFlags(args, {{{"--web"}, &options.web}}, &unknown))
    return Usage(self, "unknown option " + unknown);
  if (args.size() != 1) return Usage(self, "check takes one archive or manifest");
  const std::string& file = args[0];
  std::string extension = std::filesystem::path(file).extension().string();
  for (char& c : extension) c = console::AsciiUpper(c);
  std::vector<std::string> lines;
  bool errors = false;
  if (extension == ".TOML") {
    tools::BuildOptions build;
    build.check = options;
    tools::BuildResult result = tools::BuildFromManifest(file, build);
    lines = result.report;
    errors = !result.ok();
  } else {
    tools::CheckReport report = tools::CheckArchiveFile(tools::ReadWholeFile(file), file, options);
    lines = report.lines;
    errors = report.errors;
  }
  for (const std::string& line : lines) std::cout << line << "\n";
  return errors ? 1 : 0;
}

int Render(const Command& self, const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  bool quiet = false;
  std::string unknown;
  if (!TakeFlags(args, {{{"--quiet", "-q"}, &quiet}}, &unknown))
    return Usage(self, "unknown option " + unknown);
  if (args.size() != 3) return Usage(self, "render takes an archive, an entry and an output");
  const std::string& file = args[0];
  tools::ArchiveContents contents = tools::ReadArchive(tools::ReadWholeFile(file), file);
  const tools::ArchiveEntry* chosen = nullptr;
  const std::string& wanted = args[1];
  if (!wanted.empty() && wanted[0] == '#') {
    int slot = std::atoi(wanted.c_str() + 1);
    if (slot >= 1 && slot <= static_cast<int>(contents.entries.size()))
      chosen = &contents.entries[slot - 1];
  } else {
    // Names are typed in UTF-8 and stored in code page 437.
    std::string name = tools::CodePageText(wanted).value_or(wanted);
    for (const tools::ArchiveEntry& e : contents.entries)
      if (archive::NameMatches(archive::NameMatch::kIgnoreCase, e.directory.TrimmedName(), name))
        chosen = &e;
  }
  if (!chosen) throw tools::ToolError(file, 0, "has no entry " + wanted);
  const std::string title = file + " " + console::Cp437ToUtf8(chosen->directory.TrimmedName());
  std::string cells = tools::ScreenEntryCells(*chosen, file);
  std::string out = args[2];
  bool png = !EndsWith(out, ".html") && !EndsWith(out, ".htm");
  bool html = !EndsWith(out, ".png");
  std::vector<std::string> written;
  if (png && html) {
    written = {out + ".png", out + ".html"};
    tools::WritePng(cells, written[0]);
    tools::WriteFileAtomically(written[1], tools::ScreenHtml(cells, title));
  } else if (png) {
    written = {out};
    tools::WritePng(cells, out);
  } else {
    written = {out};
    tools::WriteFileAtomically(out, tools::ScreenHtml(cells, title));
  }
  if (!quiet) {
    std::cout << "wrote ";
    for (std::size_t i = 0; i < written.size(); ++i)
      std::cout << (i ? " and " : "") << written[i] << " ("
                << Counted(FileBytes(written[i]), "byte", "bytes") << ")";
    std::cout << " from entry " << chosen->slot << " ("
              << console::Cp437ToUtf8(chosen->directory.TrimmedName()) << ")\n";
  }
  return 0;
}

// Whether a page may be made of the archive: the checks of "wadpack check"
// find no error in it, or `force` publishes it anyway. The errors are told
// either way, as build tells them.
bool PublishableArchive(const std::string& archive, const std::string& file, bool force) {
  tools::CheckReport report = tools::CheckArchiveFile(archive, file, CheckOptionsHere());
  if (!report.errors) return true;
  for (const std::string& line : report.lines)
    if (line.find(": error: ") != std::string::npos) std::cerr << line << "\n";
  if (force) {
    std::cerr << "wadpack: " << file << ": the page is made anyway (--force)\n";
    return true;
  }
  std::cerr << "wadpack: " << file
            << ": no page made, as the archive has errors (--force makes it anyway)\n";
  return false;
}

// The page's title when none is given: the one stored in the archive, else
// the name of the folder the archive is in.
std::string DefaultWebTitle(const std::string& archive, const std::string& file) {
  std::optional<std::string> stored = tools::StoredTitle(tools::ReadArchive(archive, file));
  if (stored) return *stored;
  std::error_code error;
  std::filesystem::path folder = std::filesystem::absolute(file, error).parent_path().filename();
  return folder.empty() ? std::filesystem::path(file).filename().string() : folder.string();
}

int Web(const Command& self, const std::vector<std::string>& given) {
  std::vector<std::string> files;
  std::string title;
  std::string tape_file;
  bool have_title = false, quiet = false, separate = false, force = false;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (given[i] == "--separate") {
      separate = true;
    } else if (given[i] == "--force") {
      force = true;
    } else if (given[i] == "--attract") {
      if (i + 1 == given.size()) return Usage(self, "--attract needs a key tape");
      tape_file = given[++i];
    } else if (given[i] == "--title") {
      if (i + 1 == given.size()) return Usage(self, "--title needs a title");
      title = given[++i];
      have_title = true;
    } else if (given[i] == "--quiet" || given[i] == "-q") {
      quiet = true;
    } else {
      files.push_back(given[i]);
    }
  }
  if (files.size() != 2) return Usage(self, "web takes an archive and an output page");
  std::filesystem::path player = tools::PlayerPagePath();
  if (player.empty()) {
    std::cerr << "wadpack: this wadpack was built without Emscripten, so it has no player for "
                 "web pages\n";
    return 1;
  }
  std::string archive = tools::ReadWholeFile(files[0]);
  tools::ReadArchive(archive, files[0]);  // refuses what the player could not load either
  if (!PublishableArchive(archive, files[0], force)) return 1;
  if (!have_title) title = DefaultWebTitle(archive, files[0]);
  const std::string attract =
      tape_file.empty()
          ? std::string()
          : tools::AttractScript(tools::ParseTape(tools::ReadWholeFile(tape_file), tape_file));
  const std::string player_page = tools::ReadWholeFile(player);
  std::int64_t bytes = 0;
  std::size_t beside = 0;
  if (!separate) {
    const std::string page =
        tools::MakeWebPage(player_page, player.string(), title, archive, attract);
    tools::WriteFileAtomically(files[1], page);
    bytes = static_cast<std::int64_t>(page.size());
  } else {
    const std::filesystem::path out(files[1]);
    tools::SeparatePage page = tools::MakeSeparatePage(player_page, player.string(), title, archive,
                                                       out.stem().string(), attract);
    // The page last, so it never stands without the files it loads.
    for (const auto& [name, content] : page.files) {
      tools::WriteFileAtomically((out.parent_path() / name).string(), content);
      bytes += static_cast<std::int64_t>(content.size());
    }
    tools::WriteFileAtomically(files[1], page.html);
    bytes += static_cast<std::int64_t>(page.html.size());
    beside = page.files.size();
  }
  if (!quiet)
    std::cout << "wrote " << files[1]
              << (beside ? " and " + Counted(static_cast<std::int64_t>(beside), "file", "files") +
                               " beside it"
                         : "")
              << " (" << Counted(bytes, "byte", "bytes")
              << "): " << ArchiveSummary(archive, files[0]) << "\n";
  return 0;
}

const char* const kNewHelp =
    "Usage: wadpack new FOLDER\n"
    "\n"
    "Makes FOLDER (or fills it when it is empty) with a starter that builds and\n"
    "plays at once: archive.toml, a manifest with comments; menu.txt, the menu\n"
    "screen in colour markup; guide.txt, a text for the viewer; notes.txt, a\n"
    "file to hand out; and keys for each, Esc among them. A folder that holds\n"
    "anything is refused and left as it is. Then, in FOLDER, \"wadpack build\"\n"
    "makes ZOK_P1.WAD and \"wadshell\" plays it.\n";

const char* const kDevHelp =
    "Usage: wadpack dev [MANIFEST]\n"
    "\n"
    "Builds the archive (MANIFEST is archive.toml when not given) and plays it on\n"
    "this terminal with wadshell, in a scratch folder of its own. Each time the\n"
    "manifest or one of its sources is saved it builds again and starts the run\n"
    "anew where you were: the same screen, or the same text and line in the\n"
    "viewer, without the sound-card question. A build that fails shows its\n"
    "file:line messages over the screen, and the run goes on with the last good\n"
    "archive until a save builds again. Ctrl-C ends it, as does the end of the\n"
    "run (Esc, Ctrl-Q, Ctrl-X). Needs wadshell beside wadpack or on the PATH.\n";

int New(const Command& self, const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage(self, "new takes one folder");
  tools::WriteStarter(args[0]);
  std::string names;
  for (const auto& [name, text] : tools::StarterFiles())
    names += (names.empty() ? "" : ", ") + name;
  std::cout << "wadpack: made the starter in " << args[0] << ": " << names
            << "\nNext, in that folder:\n"
               "  wadpack build    makes ZOK_P1.WAD from archive.toml\n"
               "  wadshell         plays it\n"
               "(or \"wadpack dev\", which plays it and builds it again on every save)\n";
  return 0;
}

int Dev(const Command& self, const std::vector<std::string>& args) {
  if (args.size() > 1) return Usage(self, "dev takes one manifest");
  return tools::RunDevLoop(args.empty() ? "archive.toml" : args[0], tools::WadshellBesideUs(),
                           std::cerr);
}

int Play(const Command& self, const std::vector<std::string>& args) {
  std::filesystem::path screens, cast, gif;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::filesystem::path* option = args[i] == "--screens" ? &screens
                                    : args[i] == "--cast"  ? &cast
                                    : args[i] == "--gif"   ? &gif
                                                           : nullptr;
    if (!option) {
      files.push_back(args[i]);
      continue;
    }
    if (i + 1 == args.size()) return Usage(self, args[i] + " needs a file name");
    // The run plays in a folder of its own: names are taken from here.
    *option = std::filesystem::absolute(args[++i]);
  }
  if (files.size() != 2) return Usage(self, "play takes an archive and a tape");
  std::string archive = tools::ReadWholeFile(files[0]);
  tools::ReadArchive(archive, files[0]);  // refuses what the shell could not load either
  std::vector<tools::TapeStep> steps = tools::ParseTape(tools::ReadWholeFile(files[1]), files[1]);
  std::vector<tools::PlayObserver*> observers;
  std::unique_ptr<tools::ScreenFiles> screen_files;
  if (!screens.empty()) {
    screen_files = std::make_unique<tools::ScreenFiles>(screens);
    observers.push_back(screen_files.get());
  }
  std::unique_ptr<tools::CastRecorder> cast_recorder;
  if (!cast.empty()) {
    cast_recorder = std::make_unique<tools::CastRecorder>();
    observers.push_back(cast_recorder.get());
  }
  // Only a GIF needs the glyphs, so only then is the picture plugin loaded.
  std::unique_ptr<tools::GlyphBitmaps> glyphs;
  std::unique_ptr<tools::GifRecorder> gif_recorder;
  if (!gif.empty()) {
    glyphs = std::make_unique<tools::GlyphBitmaps>(tools::LoadGlyphs(gif));
    gif_recorder = std::make_unique<tools::GifRecorder>(*glyphs);
    observers.push_back(gif_recorder.get());
  }
  tools::PlayOutcome outcome = tools::PlayTape(archive, steps, observers);
  if (cast_recorder) tools::WriteFileAtomically(cast, cast_recorder->bytes());
  if (gif_recorder) tools::WriteFileAtomically(gif, gif_recorder->bytes());
  if (outcome.unread_line != 0)
    std::cerr << tools::Located(files[1], outcome.unread_line,
                                "warning: the run ended before this key")
              << "\n";
  if (outcome.error_number != 0) {
    std::cerr << tools::Located(
                     files[1], 0,
                     "the run reported Errorlevel " + std::to_string(outcome.error_number))
              << "\n";
    return 1;
  }
  return 0;
}

const Command kCommands[] = {
    {"list", "ARCHIVE", "show the directory and the key definitions", kListHelp, List},
    {"unpack", "ARCHIVE DIR", "write DIR/archive.toml and one source file per entry", kUnpackHelp,
     Unpack},
    {"new", "FOLDER", "make a starter archive's sources in a new folder", kNewHelp, New},
    {"build", "[MANIFEST [OUTPUT]]", "make an archive from a manifest", kBuildHelp, Build},
    {"check", "ARCHIVE|MANIFEST", "tell what would fail or surprise when the archive plays",
     kCheckHelp, Check},
    {"dev", "[MANIFEST]", "play the archive, building it again on every save", kDevHelp, Dev},
    {"render", "ARCHIVE ENTRY OUT", "draw a screen entry as OUT.png and OUT.html", kRenderHelp,
     Render},
    {"web", "ARCHIVE OUT.html", "make one web page that plays the archive", kWebHelp, Web},
    {"play", "ARCHIVE TAPE", "play a key tape without a terminal: screens, .cast, GIF", kPlayHelp,
     Play},
};

// "wadpack --help": the commands in the order of kCommands, their summaries in one column.
std::string Overview() {
  std::size_t width = 0;
  for (const Command& c : kCommands)
    width = std::max(width, std::strlen(c.name) + 1 + std::strlen(c.synopsis));
  std::string text =
      "Usage: wadpack COMMAND ARGUMENTS...\n"
      "\n"
      "Makes and inspects the archives (WAD files) that wadshell plays.\n"
      "\n"
      "Commands:\n";
  for (const Command& c : kCommands) {
    std::string call = std::string(c.name) + " " + c.synopsis;
    text += "  " + call + std::string(width + 2 - call.size(), ' ') + c.summary + "\n";
  }
  return text +
         "\n"
         "\"wadpack COMMAND --help\" explains a command, \"wadpack --version\" prints the\n"
         "version; wadpack-manifest(5) and docs/authoring.md describe the manifest.\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage(Overview(), "no command given");
  std::string command = args[0];
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << Overview();
    return 0;
  }
  if (command == "--version") {
    std::cout << "wadpack " << kWadshellVersion << "\n";
    return 0;
  }
  for (const Command& c : kCommands) {
    if (command != c.name) continue;
    if (WantsHelp(args)) {
      std::cout << c.help;
      return 0;
    }
    try {
      return c.run(c, args);
    } catch (const tools::ToolError& e) {
      std::cerr << e.what() << "\n";
      return 1;
    } catch (const std::exception& e) {
      std::cerr << "wadpack: " << e.what() << "\n";
      return 1;
    }
  }
  return Usage(Overview(), "unknown command \"" + command + "\"");
}
