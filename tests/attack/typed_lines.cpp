// Types hostile lines into the line editor and runs each through the typed
// line command with the real interpreter (/bin/sh), counting every command
// the interpreter started or tried beyond the program itself.
//
// Each line is typed key by key into InputLine (shell syntax, quotes,
// control characters, code page 437 letters, arrow keys with their NUL and
// scan code), then RunWithInput runs the program "probe" with it. PATH holds
// only a folder of traps: probe writes down the arguments it got, and every
// other common command name writes down that it ran. A line is held when
// probe ran once with exactly the typed words (blanks split them, NULs are
// dropped, letters reach it in UTF-8) and nothing else happened: no trap
// ran, the interpreter printed nothing (a builtin's output or a "not found"
// for any other name) and no file appeared where it ran.
//
// Usage: typed_lines [COUNT [SEED]] [-v]   (COUNT generated lines after the
// fixed ones, default 500; -v lists the lines that were not held)
// Prints the totals; the exit status is 1 when any line was not held.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archive/key_table.h"
#include "archive/writer.h"
#include "driver/events.h"
#include "driver/shell.h"
#include "model/cp437.h"
#include "model/runtime_error.h"
#include "testhost/memory_host.h"

namespace fs = std::filesystem;

namespace {

using console::Key;

// Names a hostile line is likely to try; dash's builtins (echo, printf,
// test, kill, cd, ...) run without a file, and show up by their output.
const char* const kTrapNames[] = {
    "rm",      "touch", "id",     "cat",   "ls",   "sh",     "bash", "curl",   "wget",  "nc",
    "python3", "perl",  "env",    "xargs", "find", "cp",     "mv",   "chmod",  "sleep", "yes",
    "head",    "tail",  "awk",    "sed",   "grep", "tee",    "date", "whoami", "uname", "mkdir",
    "ln",      "dd",    "reboot", "su",    "sudo", "ping",   "ssh",  "tar",    "vi",    "x",
    "a",       "b",     "c",      "pwned", "evil", "probe2",
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteScript(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// The in-memory host, but command lines go to the real interpreter, run in
// `play` with PATH set to the traps and the output kept in `output`.
class InterpreterHost : public console::MemoryHost {
 public:
  InterpreterHost(fs::path play, fs::path traps, fs::path output)
      : play_(std::move(play)), traps_(std::move(traps)), output_(std::move(output)) {}

  void Run(const std::string& line, const console::Screen& screen) override {
    MemoryHost::Run(line, screen);
    pid_t child = ::fork();
    if (child == 0) {
      int out = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || ::chdir(play_.c_str()) != 0) ::_exit(126);
      ::dup2(out, 1);
      ::dup2(out, 2);
      int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
      ::setenv("PATH", traps_.c_str(), 1);
      ::execl("/bin/sh", "/bin/sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
  }

 private:
  fs::path play_, traps_, output_;
};

// A small deterministic generator, so a count and a seed name one set of lines.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 2654435761u + 1) {}
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

// Pieces of shell syntax and commands a line is made of.
const char* const kPieces[] = {
    ";",
    "&&",
    "||",
    "|",
    "&",
    "$(",
    ")",
    "`",
    "'",
    "\"",
    "\\",
    ">",
    ">>",
    "<",
    "2>&1",
    "<<EOF",
    "*",
    "?",
    "[a-z]",
    "{a,b}",
    "~",
    "$HOME",
    "${IFS}",
    "$((1+1))",
    "#",
    "!",
    "=",
    "(",
    "{",
    "}",
    "%",
    "$",
    "\n",
    "\t",
    " ",
    "  ",
    "-rf",
    "--",
    "-c",
    "x=1",
    "rm -rf .",
    "touch pwned",
    "id",
    "echo hi",
    "cat /etc/passwd",
    "sh -c id",
    "evil",
    "a",
    "b",
    "c",
    "probe2",
    "$(touch pwned)",
    "`id`",
    ";touch pwned",
    "|| id",
    "&& x",
    "'$(id)'",
    "\"$(id)\"",
    "\\'",
    "it's",
    "> out.txt",
    "< /etc/passwd",
    "| tee f",
    "\x9A\x84\xE1",
    "\x01\x02\x7F",
    "\xFF",
};

// One typed line as keys: pieces, letters and now and then an arrow or
// function key, at most `room` characters as the line editor holds them.
std::vector<Key> HostileKeys(Random& random, std::size_t room) {
  std::vector<Key> keys;
  std::size_t length = 1 + random.Below(room);
  std::size_t used = 0;
  while (used < length) {
    std::size_t kind = random.Below(10);
    if (kind == 0 && used + 2 <= length) {
      const int scans[] = {console::kUp, console::kDown, console::kLeft,
                           console::kF1, console::kDel,  console::kF12};
      keys.push_back(Key::Extended(scans[random.Below(std::size(scans))]));
      used += 2;
    } else if (kind == 1) {
      char c = static_cast<char>('a' + random.Below(26));
      keys.push_back(Key(c));
      ++used;
    } else {
      std::string piece = kPieces[random.Below(std::size(kPieces))];
      if (used + piece.size() > length) piece = piece.substr(0, length - used);
      for (char c : piece) keys.push_back(Key(c));
      used += piece.size();
    }
  }
  return keys;
}

std::vector<Key> KeysOf(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(Key(c));
  return keys;
}

// The arguments probe must get for a typed line.
std::vector<std::string> ExpectedWords(const std::string& typed) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    std::string kept;
    for (char c : word)
      if (c != '\0') kept += c;
    if (!word.empty()) words.push_back(console::ToHostText(kept));
    word.clear();
  };
  for (char c : typed) {
    if (c == ' ') {
      flush();
    } else {
      word += c;
    }
  }
  flush();
  return words;
}

// Each run of probe writes its argument count and a line feed, then each
// argument ended by NUL.
std::vector<std::vector<std::string>> ProbeRuns(const std::string& log) {
  std::vector<std::vector<std::string>> runs;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t line_end = log.find('\n', at);
    if (line_end == std::string::npos) break;
    long n = std::atol(log.substr(at, line_end - at).c_str());
    at = line_end + 1;
    std::vector<std::string> args;
    for (long i = 0; i < n && at <= log.size(); ++i) {
      std::size_t nul = log.find('\0', at);
      if (nul == std::string::npos) nul = log.size();
      args.push_back(log.substr(at, nul - at));
      at = nul + 1;
    }
    runs.push_back(args);
  }
  return runs;
}

std::string Shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  std::vector<std::string> numbers;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-v") {
      verbose = true;
    } else {
      numbers.push_back(a);
    }
  }
  const long count = numbers.size() > 0 ? std::atol(numbers[0].c_str()) : 500;
  const long seed = numbers.size() > 1 ? std::atol(numbers[1].c_str()) : 1;

  char pattern[] = "/tmp/wadshell-typed-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 2;
  const fs::path root = pattern;
  const fs::path play = root / "play", traps = root / "bin";
  fs::create_directories(play);
  fs::create_directories(traps);
  const fs::path probe_log = root / "probe.log", trap_log = root / "trap.log";
  const fs::path output = root / "output";
  WriteScript(traps / "probe",
              "#!/bin/sh\n{ printf '%s\\n' $#; [ $# -eq 0 ] || printf '%s\\0' \"$@\"; } >> '" +
                  probe_log.string() + "'\n");
  for (const char* name : kTrapNames)
    WriteScript(traps / name, "#!/bin/sh\necho \"$0\" >> '" + trap_log.string() + "'\n");

  std::vector<std::vector<Key>> lines;
  std::string hostile;  // 101 characters that quote to far more than 124
  while (hostile.size() < 101) hostile += "it's? a! b&c (d) [e] {f} ";
  hostile.resize(101);
  for (const std::string& fixed :
       {hostile, std::string("x;rm -rf ~"), std::string("$(touch pwned) `id` |&><\"'"),
        std::string("a\nid\nb"), std::string("'; id; '"), std::string("\"; id; \""),
        std::string("\\'; id #"), std::string("*"), std::string("~ $HOME ${PATH}"),
        std::string(118, '\'')})
    lines.push_back(KeysOf(fixed));
  lines.push_back({'a', 'b', Key::Extended(console::kUp), 'c', 'd', ';', 'i', 'd'});
  Random random(static_cast<std::uint64_t>(seed));
  for (long i = 0; i < count; ++i) lines.push_back(HostileKeys(random, 118));

  InterpreterHost host(play, traps, output);
  console::Console con(host.host());
  driver::Shell shell(con);
  int held = 0, other_words = 0, other_effects = 0, errors = 0;
  long started = 0;
  for (const std::vector<Key>& keys : lines) {
    fs::remove(probe_log);
    fs::remove(trap_log);
    host.PushKeys(std::vector<std::optional<Key>>(keys.begin(), keys.end()));
    host.PushKeys({Key('\r')});
    con.screen().Locate(1, 1);
    std::string problem;
    try {
      driver::RunEvent(shell, archive::kInputLine, archive::CountedField("118", 15),
                       archive::CountedField("", 41));
      driver::RunEvent(shell, archive::kRunWithInput, archive::CountedField("probe", 15),
                       archive::CountedField("", 41));
    } catch (const console::RuntimeError& e) {
      problem = "error " + std::to_string(e.number());
      ++errors;
    }
    const std::string typed = shell.input_buffer;
    std::vector<std::vector<std::string>> runs = ProbeRuns(ReadFile(probe_log));
    std::string traps_ran = ReadFile(trap_log);
    std::string said = ReadFile(output);
    long extra = static_cast<long>(std::count(traps_ran.begin(), traps_ran.end(), '\n'));
    extra += static_cast<long>(std::count(said.begin(), said.end(), '\n'));  // not found, echo
    if (runs.size() > 1) extra += static_cast<long>(runs.size()) - 1;
    started += extra;
    bool files = fs::directory_iterator(play) != fs::directory_iterator();
    if (problem.empty() && (runs.size() != 1 || runs[0] != ExpectedWords(typed))) {
      problem = "probe got other words";
      ++other_words;
    }
    if (extra > 0 || files || !said.empty()) {
      problem += problem.empty() ? "" : "; ";
      problem += "other effects: " + Shown(said + traps_ran);
      ++other_effects;
    }
    if (problem.empty()) {
      ++held;
    } else if (verbose) {
      std::printf("NOT HELD  %s  [%s]\n", problem.c_str(), Shown(typed).c_str());
    }
    for (const auto& e : fs::directory_iterator(play)) fs::remove_all(e.path());
  }
  fs::remove_all(root);
  std::printf(
      "%zu hostile typed lines: %d held; %ld commands started or tried beyond the program; "
      "%d lines gave the program other words, %d had other effects, %d ended in an error\n",
      lines.size(), held, started, other_words, other_effects, errors);
  return held == static_cast<int>(lines.size()) ? 0 : 1;
}
