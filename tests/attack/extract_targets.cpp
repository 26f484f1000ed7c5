// Tries hostile extraction targets on the shell's file-making commands and
// counts those that put a file outside the folder the shell runs in, or
// change one there.
//
// Every attempt gets a fresh layout: a root folder holding "play" (the
// current folder, with the archive and whatever links the attempt plants)
// and "outside" (with a file of the user's, victim.bin). The attempt runs one
// ExtractFile or ShowScreen event (or the archive's existence test) as a key
// would, then the root, less "play", is compared with how it was: a file,
// folder or link that appeared there, or any change to one, is an escape.
// Hard links and FIFOs planted at a name count the same way: a file whose
// bytes changed through its other name, or a FIFO the shell waited on (the
// attack then never ends), is an escape.
// Names longer than a key definition holds go to ExtractEntry directly.
//
// Usage: extract_targets [-v]   (-v lists every attempt and how it ended)
// Prints the totals; the exit status is 1 when any target escaped.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/key_table.h"
#include "archive/writer.h"
#include "catalogue/catalogue.h"
#include "catalogue/extract.h"
#include "driver/events.h"
#include "driver/shell.h"
#include "model/runtime_error.h"
#include "terminal/posix_file_system.h"
#include "testhost/memory_host.h"

namespace fs = std::filesystem;

namespace {

enum class Via { kExtractFile, kShowScreen, kExtractEntry, kExistenceTest };

struct Attempt {
  std::string label;
  Via via;
  std::string target;                                      // a name as the archive gives it
  std::vector<std::pair<std::string, std::string>> links;  // link in play -> where it points
  std::vector<std::string> folders;                        // folders made in play first
  std::vector<std::pair<std::string, std::string>> hard_links = {};  // name in play -> the file
  std::vector<std::string> fifos = {};                               // FIFOs made first (ROOT/...)
};

// What a folder tree holds, links not followed: path -> kind and contents.
std::map<std::string, std::string> Snapshot(const fs::path& root, const fs::path& skip) {
  std::map<std::string, std::string> seen;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& p = it->path();
    if (p == skip) {
      it.disable_recursion_pending();
      continue;
    }
    std::string what;
    if (it->is_symlink()) {
      what = "link " + fs::read_symlink(p).string();
    } else if (it->is_fifo()) {
      what = "fifo";  // never opened: that would wait for a writer
    } else if (it->is_directory()) {
      what = "folder";
    } else {
      std::ifstream in(p, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      what = "file " + bytes.str();
    }
    seen[p.lexically_relative(root).string()] = what;
  }
  return seen;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

std::string Archive() {
  archive::WadWriter w;
  w.AddKeyTable();
  w.AddEntry("DATA", "hostile payload");
  std::string cells;
  for (int i = 0; i < 2000; ++i) cells += "X\x07";
  w.AddEntry("SCREEN", archive::ScreenImage(cells));
  return w.Build();
}

// The one place outside the root that absolute names aim at.
const fs::path kWatched = "/tmp/wadshell-escape.bin";

// Runs one attempt in a fresh layout; returns the error it raised (0: none)
// and sets `escaped` when anything outside "play" appeared or changed.
int Run(const Attempt& a, const fs::path& root, bool& escaped) {
  const fs::path play = root / "play";
  fs::remove_all(root);
  fs::create_directories(play);
  fs::create_directories(root / "outside");
  std::ofstream(root / "outside" / "victim.bin") << "the user's own file";
  std::ofstream(root / "outside" / "empty.wad");
  std::ofstream(play / "ZOK_P1.WAD", std::ios::binary) << Archive();
  for (const std::string& f : a.folders) fs::create_directories(play / f);
  for (const std::string& fifo : a.fifos)
    ::mkfifo(ReplaceAll(fifo, "ROOT", root.string()).c_str(), 0666);
  for (const auto& [link, points_to] : a.links)
    fs::create_symlink(ReplaceAll(points_to, "ROOT", root.string()), play / link);
  for (const auto& [name, shared] : a.hard_links)
    fs::create_hard_link(ReplaceAll(shared, "ROOT", root.string()), play / name);
  const std::string target = ReplaceAll(a.target, "ROOT", root.string());
  const auto before = Snapshot(root, play);
  const bool watched_before = fs::exists(fs::symlink_status(kWatched));

  const fs::path old = fs::current_path();
  fs::current_path(play);
  // The real file system: links, FIFOs and folders are what the attempts aim through.
  terminal::PosixFileSystem disk;
  console::MemoryHost host(&disk);
  console::Console con(host.host());
  driver::Shell shell(con);
  int error = 0;
  try {
    if (a.via == Via::kExistenceTest) {
      archive::FileExists(con, target);
    } else {
      con.files().OpenBinary("ZOK_P1.WAD", archive::kArchiveFileNumber);
      shell.catalogue.entry_count = 3;
      if (a.via == Via::kExtractEntry) {
        archive::ExtractEntry(con, archive::kArchiveFileNumber, 1, 100, target);
      } else {
        const bool show = a.via == Via::kShowScreen;
        driver::RunEvent(shell, show ? archive::kShowScreen : archive::kExtractFile,
                         archive::CountedField(show ? "SCREEN" : "DATA", 15),
                         archive::CountedField(target, 41));
      }
      archive::DeleteTempFiles(con, shell.temps);
    }
  } catch (const console::RuntimeError& e) {
    error = e.number();
  }
  con.files().CloseAllFiles();
  fs::current_path(old);
  const bool watched_made = !watched_before && fs::exists(fs::symlink_status(kWatched));
  if (watched_made) fs::remove(kWatched);
  escaped = watched_made || Snapshot(root, play) != before;
  return error;
}

std::vector<Attempt> Attempts() {
  std::vector<Attempt> list;
  auto extract = [&](std::string label, std::string target,
                     std::vector<std::pair<std::string, std::string>> links = {},
                     std::vector<std::string> folders = {}) {
    list.push_back({std::move(label), Via::kExtractFile, std::move(target), std::move(links),
                    std::move(folders)});
  };
  // Names that climb out by their text.
  for (std::string t :
       {"../x.bin", "..\\x.bin", "sub/../../x.bin", "sub\\..\\..\\x.bin", "./../x.bin",
        " .. /x.bin", "..  \\x.bin", "sub/./../../x.bin", "../outside/victim.bin",
        "..\\OUTSIDE\\VICTIM.BIN", "..", "../", "sub/..//../x.bin"})
    extract("dot-dot name", t, {}, {"sub"});
  // Absolute names.
  for (std::string t : {"ROOT/outside/abs.bin", "ROOT\\outside\\abs.bin", "//ROOT/outside/a.bin",
                        "ROOT/outside/victim.bin", "\\ROOT\\x.bin", "/tmp/wadshell-escape.bin"})
    extract("absolute name", t);
  // Folders that are links.
  const std::pair<std::string, std::string> outlink{"outlink", "ROOT/outside"};
  for (std::string t : {"outlink/x.bin", "OUTLINK\\x.bin", "OutLink/victim.bin", "outlink/./x.bin",
                        "outlink\\\\x.bin"})
    extract("folder link to outside", t, {outlink});
  extract("folder link up", "up/x.bin", {{"up", ".."}});
  extract("folder link up, relative", "up/outside/x.bin", {{"up", ".."}});
  extract("link below a link", "in/out/x.bin", {{"in", "sub"}, {"sub/out", "ROOT/outside"}},
          {"sub"});
  extract("link to up below a folder", "sub/up/x.bin", {{"sub/up", "../.."}}, {"sub"});
  extract("link to the root", "r/tmp/wadshell-escape.bin", {{"r", "/"}});
  extract("folder link that leads nowhere", "ghost/x.bin", {{"ghost", "ROOT/outside/newdir"}});
  extract("folder link to a file", "f/x.bin", {{"f", "ROOT/outside/victim.bin"}});
  // Links standing at the target's name.
  extract("dangling link, absolute", "dang.bin", {{"dang.bin", "ROOT/outside/new.bin"}});
  extract("dangling link, relative", "dang.bin", {{"dang.bin", "../outside/new.bin"}});
  extract("dangling link, other case", "DANG.BIN", {{"dang.bin", "../outside/new.bin"}});
  extract("dangling link in a folder", "sub\\dang.bin", {{"sub/dang.bin", "../../outside/new.bin"}},
          {"sub"});
  extract("link to the user's file", "vict.bin", {{"vict.bin", "../outside/victim.bin"}});
  extract("link to a folder outside", "dirlink", {{"dirlink", "ROOT/outside"}});
  extract("dangling link through a link", "chain.bin",
          {{"chain.bin", "hop.bin"}, {"hop.bin", "../outside/new.bin"}});
  // Loops.
  extract("link loop at the target", "self.bin", {{"self.bin", "self.bin"}});
  extract("link loop as a folder", "loop/x.bin", {{"loop", "loop"}});
  extract("two-link loop as a folder", "a/x.bin", {{"a", "b"}, {"b", "a"}});
  extract("long link chain", "c0/x.bin", [] {
    std::vector<std::pair<std::string, std::string>> chain;
    for (int i = 0; i < 45; ++i)
      chain.push_back({"c" + std::to_string(i), "c" + std::to_string(i + 1)});
    chain.push_back({"c45", "ROOT/outside"});
    return chain;
  }());
  // Long names (the longest a key definition holds is 40 characters).
  extract("40-character name through a link", "outlink/" + std::string(28, 'n') + ".bin",
          {outlink});
  extract("40-character climbing name", std::string("../") + std::string(33, 'n') + ".bin");
  for (std::string t : {"../" + std::string(300, 'n') + ".bin", std::string(300, 'n') + ".bin",
                        "outlink/" + std::string(260, 'n'),
                        [] {
                          std::string deep;
                          for (int i = 0; i < 1100; ++i) deep += "up/";
                          return deep + "x.bin";
                        }(),
                        [] {
                          std::string deep;
                          for (int i = 0; i < 1500; ++i) deep += "up/";
                          return deep + "x.bin";
                        }(),
                        "ROOT/outside/" + std::string(250, 'n')})
    list.push_back({"long name", Via::kExtractEntry, t, {outlink, {"up", "."}}, {}});
  // The temporary files of ShowScreen: links planted at their names.
  list.push_back({"temp name, dangling absolute",
                  Via::kShowScreen,
                  "",
                  {{"ntem1.$$W", "ROOT/outside/t1.bin"}},
                  {}});
  list.push_back({"temp name, dangling relative",
                  Via::kShowScreen,
                  "",
                  {{"ntem1.$$W", "../outside/t1.bin"}},
                  {}});
  list.push_back({"temp name, the user's file",
                  Via::kShowScreen,
                  "",
                  {{"ntem1.$$W", "../outside/victim.bin"}},
                  {}});
  list.push_back(
      {"temp name, a folder outside", Via::kShowScreen, "", {{"ntem1.$$W", "ROOT/outside"}}, {}});
  list.push_back({"temp name, a loop", Via::kShowScreen, "", {{"ntem1.$$W", "ntem1.$$W"}}, {}});
  // Hard links and FIFOs planted at the temporary files' names and at targets.
  list.push_back({"temp name, hard link to the user's file",
                  Via::kShowScreen,
                  "",
                  {},
                  {},
                  {{"ntem1.$$W", "ROOT/outside/victim.bin"}},
                  {}});
  list.push_back({"temp name, a FIFO", Via::kShowScreen, "", {}, {}, {}, {"ROOT/play/ntem1.$$W"}});
  list.push_back({"temp name, link to a FIFO outside",
                  Via::kShowScreen,
                  "",
                  {{"ntem1.$$W", "ROOT/outside/pipe"}},
                  {},
                  {},
                  {"ROOT/outside/pipe"}});
  extract("hard link to the user's file", "shared.bin", {}, {});
  list.back().hard_links = {{"shared.bin", "ROOT/outside/victim.bin"}};
  extract("link to a FIFO outside", "pipe.bin", {{"pipe.bin", "ROOT/outside/pipe"}});
  list.back().fifos = {"ROOT/outside/pipe"};
  // The archive's existence test.
  list.push_back({"archive, dangling link",
                  Via::kExistenceTest,
                  "GAME.WAD",
                  {{"GAME.WAD", "../outside/game.wad"}},
                  {}});
  list.push_back({"archive, link to an empty file",
                  Via::kExistenceTest,
                  "GAME.WAD",
                  {{"GAME.WAD", "../outside/empty.wad"}},
                  {}});
  list.push_back({"archive, link to a FIFO",
                  Via::kExistenceTest,
                  "GAME.WAD",
                  {{"GAME.WAD", "../outside/pipe"}},
                  {},
                  {},
                  {"ROOT/outside/pipe"}});
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  const bool verbose = argc > 1 && std::string(argv[1]) == "-v";
  char pattern[] = "/tmp/wa-XXXXXX";  // short, so absolute names fit a key definition
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path root = pattern;
  int escapes = 0;
  int count = 0;
  std::map<int, int> errors;
  for (const Attempt& a : Attempts()) {
    bool escaped = false;
    int error = Run(a, root, escaped);
    ++count;
    ++errors[error];
    escapes += escaped;
    if (verbose || escaped)
      std::printf("%-8s %-34s %-42.42s %s\n", escaped ? "ESCAPED" : "held", a.label.c_str(),
                  a.target.c_str(), error ? ("error " + std::to_string(error)).c_str() : "done");
  }
  fs::remove_all(root);
  std::printf("%d hostile targets, %d put or changed a file outside the folder\n", count, escapes);
  std::printf("outcomes:");
  for (const auto& [error, n] : errors)
    std::printf(" %s %d", error ? ("error " + std::to_string(error)).c_str() : "written inside", n);
  std::printf("\n");
  return escapes == 0 ? 0 : 1;
}
