// wadshell: plays the archive ZOK_P1.WAD of the current folder on the terminal.
// --help (-h) and --version answer before the terminal is touched; --dev FILE
// is the run that "wadpack dev" starts (terminal/dev_run.h).
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/console.h"
#include "driver/shell.h"
#include "model/utf8.h"
#include "terminal/dev_run.h"
#include "terminal/terminal_host.h"
#include "wadshell_version.h"

namespace {

constexpr int kUsageError = 2;

const char kHelp[] =
    "Usage: wadshell [--record FILE.cast | --dev FILE | -h | --help | --version]\n"
    "\n"
    "Plays the archive ZOK_P1.WAD of the current folder (its name in any case) on\n"
    "the terminal, which must be at least 80 x 25. Answer the sound-card question\n"
    "with a digit, then press the keys the archive's menu offers; Esc, Ctrl-Q or\n"
    "Ctrl-X end the run. The archive's programs run through the interpreter that\n"
    "COMSPEC names, or /bin/sh.\n"
    "\n"
    "  --record FILE.cast  also record the run's screens as asciicast v2 (80 x 25,\n"
    "                      real times, keys not recorded), written as it goes\n"
    "  --dev FILE          the run \"wadpack dev\" starts: begin where FILE says,\n"
    "                      without the sound-card question once FILE has its\n"
    "                      answer, keep in FILE where the run has come, show FILE's\n"
    "                      notice over the screen; Ctrl-C ends the run\n"
    "  -h, --help          print this help and exit\n"
    "  --version           print the version and exit\n"
    "\n"
    "wadshell(1) tells more; wadpack(1) makes archives.\n";

const char kUsage[] = "usage: wadshell [--record FILE.cast | --dev FILE | -h | --help | --version]";

// Answers --help or --version, refuses anything else; -1 when there is nothing
// to answer and the run goes ahead, recording into `record` or with the state
// file `dev` when asked.
int AnswerArguments(int argc, char** argv, std::string* record, std::string* dev) {
  if (argc < 2) return -1;
  std::string_view first = argv[1];
  if (first == "--record" || first == "--dev") {
    const bool recording = first == "--record";
    if (argc == 3 && argv[2][0] != '\0') {
      *(recording ? record : dev) = argv[2];
      return -1;
    }
    std::fprintf(stderr, "wadshell: %s; %s\n",
                 argc > 3    ? "too many arguments"
                 : recording ? "--record needs the file to record into"
                             : "--dev needs the file of the run's state",
                 kUsage);
    return kUsageError;
  }
  bool help = first == "--help" || first == "-h";
  bool option = help || first == "--version";
  if (option && argc == 2) {
    if (help)
      std::fputs(kHelp, stdout);
    else
      std::printf("wadshell %s\n", kWadshellVersion);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::fprintf(stderr, "wadshell: unexpected argument \"%s\"; %s\n",
               console::EscapedControls(option ? argv[2] : argv[1]).c_str(), kUsage);
  return kUsageError;
}

// After a run that found no archive (once the terminal is handed back, so
// the line stays below the screen): where the shell looked, and how to get
// the demo, from beside this program (installed, or the build tree).
void HintMissingArchive() {
  std::error_code ignored;
  std::filesystem::path folder = std::filesystem::current_path(ignored);
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
  std::string how = "the README tells how to build and play the demo";
  if (!self.empty()) {
    for (const std::filesystem::path& demo :
         {self.parent_path() / "demo" / "ZOK_P1.WAD",
          self.parent_path().parent_path() / "share/doc/wadshell/demo/ZOK_P1.WAD"}) {
      if (std::filesystem::is_regular_file(demo, ignored)) {
        how = "to play the demo: cp " + demo.lexically_normal().string() + " . && wadshell";
        break;
      }
    }
  }
  std::fprintf(stderr, "wadshell: no ZOK_P1.WAD in %s; %s\n",
               console::EscapedControls(folder.string()).c_str(),
               console::EscapedControls(how).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string record, dev_file;
  if (int status = AnswerArguments(argc, argv, &record, &dev_file); status >= 0) return status;
  std::string error;
  // The state is read before the terminal is taken, so a bad one is a plain line.
  std::optional<console::RunState> dev_state;
  if (!dev_file.empty() && !(dev_state = terminal::ReadRunStateFile(dev_file, &error))) {
    std::fprintf(stderr, "wadshell: %s\n", console::EscapedControls(error).c_str());
    return 1;
  }
  std::unique_ptr<terminal::TerminalHost> host = terminal::TerminalHost::Open(&error);
  if (host && !record.empty() && !host->Record(record, &error)) host.reset();
  if (!host) {
    std::fprintf(stderr, "wadshell: %s\n", console::EscapedControls(error).c_str());
    return 1;
  }
  std::optional<terminal::DevRun> dev;
  driver::Settings settings;
  if (!dev_file.empty()) {
    dev.emplace(dev_file, *dev_state, host->host());
    settings.sound_card_answer = dev->start().sound_card;
    settings.resume = dev->start().place;
  }
  console::Console con(dev ? dev->host() : host->host());
  driver::Shell shell(con, settings);
  shell.Run();
  const std::string recording_problem = host->EndRecording();
  const std::vector<std::string> music_problems = host->MusicProblems();
  host.reset();
  if (shell.archive_missing) HintMissingArchive();
  // Said once the terminal is back, so the line stays below the screen.
  for (const std::string& line : music_problems)
    std::fprintf(stderr, "wadshell: %s\n", line.c_str());
  if (!recording_problem.empty())
    std::fprintf(stderr, "wadshell: the recording %s stopped before the run ended: %s\n",
                 console::EscapedControls(record).c_str(),
                 console::EscapedControls(recording_problem).c_str());
  return 0;
}
