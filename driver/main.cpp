// wadshell: plays the archive ZOK_P1.WAD of the current folder on the terminal.
// --help (-h) and --version answer before the terminal is touched; --dev FILE
// is the run that "wadpack dev" starts (terminal/dev_run.h).
#include <cstdio>
#include <cstdlib>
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
    "Usage: wadshell [--record FILE.cast] [--record-tape FILE.tape] [--overwrite]\n"
    "                [--idle-limit SECONDS] | --dev FILE | -h | --help | --version\n"
    "\n"
    "Plays the archive ZOK_P1.WAD of the current folder (its name in any case) on\n"
    "the terminal, which must be at least 80 x 25. Answer the sound-card question\n"
    "with a digit, then press the keys the archive's menu offers; Esc, Ctrl-Q or\n"
    "Ctrl-X end the run. The archive's programs run through the interpreter that\n"
    "COMSPEC names, or /bin/sh.\n"
    "\n"
    "  --record FILE.cast  also record the screens as asciicast v2, as the run goes\n"
    "  --record-tape FILE  also record the keys as a key tape for \"wadpack play\"\n"
    "  --overwrite         record over an earlier recording (else it is refused)\n"
    "  --idle-limit S      cut every pause of the recordings to S seconds\n"
    "  --dev FILE          the run \"wadpack dev\" starts: begin where FILE says,\n"
    "                      without the sound-card question once FILE has its\n"
    "                      answer, keep in FILE where the run has come, show FILE's\n"
    "                      notice over the screen; Ctrl-C ends the run\n"
    "  -h, --help, --version  print this help or the version and exit\n"
    "\n"
    "wadshell(1) tells more; wadpack(1) makes archives.\n";

const char kUsage[] =
    "usage: wadshell [--record FILE.cast] [--record-tape FILE.tape] [--overwrite] "
    "[--idle-limit SECONDS] | --dev FILE | -h | --help | --version";

struct RunOptions {
  std::string record, record_tape, dev, idle_limit;
  bool overwrite = false;
};

// The options of a run: each with its value (and what is said when that is
// missing) or none.
struct OptionRow {
  const char* name;
  std::string RunOptions::*value;  // nullptr for a flag
  const char* missing;             // what is said without a value
};
const OptionRow kOptions[] = {
    {"--record", &RunOptions::record, "--record needs the file to record into"},
    {"--record-tape", &RunOptions::record_tape, "--record-tape needs the file to record into"},
    {"--idle-limit", &RunOptions::idle_limit, "--idle-limit needs the longest pause in seconds"},
    {"--dev", &RunOptions::dev, "--dev needs the file of the run's state"},
    {"--overwrite", nullptr, nullptr},
};

int Refused(const std::string& problem) {
  std::fprintf(stderr, "wadshell: %s; %s\n", problem.c_str(), kUsage);
  return kUsageError;
}

// Answers --help or --version, refuses anything else; -1 when there is nothing
// to answer and the run goes ahead with `run`.
int AnswerArguments(int argc, char** argv, RunOptions* run) {
  if (argc < 2) return -1;
  std::string_view first = argv[1];
  bool help = first == "--help" || first == "-h";
  if (help || first == "--version") {
    if (argc != 2)
      return Refused("unexpected argument \"" + console::EscapedControls(argv[2]) + "\"");
    if (help)
      std::fputs(kHelp, stdout);
    else
      std::printf("wadshell %s\n", kWadshellVersion);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // The run "wadpack dev" starts takes its file alone, and is never recorded.
  if (first == "--dev" && argc > 3) return Refused("too many arguments");
  for (int i = 1; i < argc; ++i) {
    const OptionRow* row = nullptr;
    for (const OptionRow& r : kOptions)
      if (argv[i] == std::string_view(r.name)) row = &r;
    if (!row) {
      // Words after a file given are one too many; anything else is unknown.
      if (i > 1 && argv[i][0] != '-') return Refused("too many arguments");
      return Refused("unexpected argument \"" + console::EscapedControls(argv[i]) + "\"");
    }
    if (!row->value) {
      run->overwrite = true;
      continue;
    }
    if (i + 1 == argc || argv[i + 1][0] == '\0') return Refused(row->missing);
    run->*row->value = argv[++i];
  }
  if (!run->dev.empty() && argc != 3) return Refused("too many arguments");
  if (!run->idle_limit.empty()) {
    char* end = nullptr;
    double seconds = std::strtod(run->idle_limit.c_str(), &end);
    if (*end != '\0' || !(seconds > 0) || seconds > 86400)
      return Refused("--idle-limit takes seconds (more than 0, at most a day), not \"" +
                     console::EscapedControls(run->idle_limit) + "\"");
  }
  return -1;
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
  RunOptions run;
  if (int status = AnswerArguments(argc, argv, &run); status >= 0) return status;
  const std::string& record = run.record;
  const std::string& dev_file = run.dev;
  terminal::RecordingOptions recording;
  recording.overwrite = run.overwrite;
  recording.idle_limit = run.idle_limit.empty() ? 0 : std::strtod(run.idle_limit.c_str(), nullptr);
  std::string error;
  // The state is read before the terminal is taken, so a bad one is a plain line.
  std::optional<console::RunState> dev_state;
  if (!dev_file.empty() && !(dev_state = terminal::ReadRunStateFile(dev_file, &error))) {
    std::fprintf(stderr, "wadshell: %s\n", console::EscapedControls(error).c_str());
    return 1;
  }
  std::unique_ptr<terminal::TerminalHost> host = terminal::TerminalHost::Open(&error);
  if (host && !record.empty() && !host->Record(record, &error, recording)) host.reset();
  if (host && !run.record_tape.empty() && !host->RecordTape(run.record_tape, recording, &error))
    host.reset();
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
