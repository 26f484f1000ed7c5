/*
 * Foretells what the shell would do with a finished archive and reports it as findings, without
 * running anything from it. CheckArchive hands the bytes and the parsed contents to a Checker,
 * which first tests what start-up needs, then turns each key record into a Definition, checks it
 * alone, and at last compares the definitions with one another, with the entries and with the
 * screens. The single checks leave matched slots, run-ending Errorlevels and written files behind
 * for the later passes, so the order of the passes matters. CheckArchiveFile does the whole job
 * from raw bytes, a refused archive included, and gives printable lines.
 */
#include "tools/make/check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "archive/argument_values.h"
#include "archive/event_commands.h"
#include "archive/key_table.h"
#include "archive/reader.h"
#include "archive/wad_format.h"
#include "archive/writer.h"
#include "console/music.h"
#include "model/cp437.h"
#include "model/file_name_rules.h"
#include "model/keys.h"
#include "model/runtime_error.h"
#include "model/screen.h"
#include "model/utf8.h"
#include "tools/make/names.h"
#include "tools/make/screen_sources.h"

namespace tools {

namespace {

using archive::ArgumentKind;
using archive::EventCommandRow;

// What the shell's error trap would say, for a message.
std::string Stops(int errorlevel) {
  return "the shell stops with Errorlevel " + std::to_string(errorlevel) + " (" +
         console::ErrorMeaningOf(errorlevel) + ")";
}

// A text of the archive (code page 437) as an author writes it: quoted UTF-8.
std::string Shown(std::string_view cp437) { return TomlString(cp437); }

std::string Range(const archive::ArgumentRule& rule) {
  return std::to_string(rule.minimum) + ".." + std::to_string(rule.maximum);
}

// The Errorlevel the shell raises loading these bytes as a screen, 0 for none.
int ScreenLoadError(std::string_view data) {
  // Loads into a scratch screen; the number of the error raised is the answer, so the rules for a
  // loadable image stay in one place.
  console::Screen screen;
  try {
    screen.LoadMemoryImage(data);
  } catch (const console::RuntimeError& e) {
    return e.number();
  }
  return 0;
}

// The cells a screen image shows over a blank screen.
std::string ScreenCellsOf(std::string_view image) {
  // The direct reading is tried first, and only when it gives nothing is the image loaded as the
  // shell would. An image that does not load gives an empty string, which FindMentions turns away
  // by its size test.
  std::string cells = archive::ScreenCells(image);
  if (!cells.empty()) return cells;
  console::Screen screen;
  try {
    screen.LoadMemoryImage(image);
  } catch (const console::RuntimeError&) {
    return "";
  }
  return screen.CellBytes();
}

// Words /bin/sh runs itself, without looking on the PATH.
bool ShellsOwnWord(std::string_view word) {
  static const std::set<std::string_view> kWords = {
      ".",      ":",     "!",       "{",       "}",        "[",    "alias",    "bg",
      "break",  "case",  "cd",      "command", "continue", "do",   "done",     "echo",
      "elif",   "else",  "esac",    "eval",    "exec",     "exit", "export",   "false",
      "fc",     "fg",    "fi",      "for",     "getopts",  "hash", "if",       "in",
      "jobs",   "kill",  "local",   "printf",  "pwd",      "read", "readonly", "return",
      "set",    "shift", "test",    "then",    "times",    "trap", "true",     "type",
      "ulimit", "umask", "unalias", "unset",   "until",    "wait", "while"};
  return kWords.count(word) != 0;
}

// The program a command line starts when /bin/sh looks for it on the PATH:
// its first word, after NAME=value assignments. Nothing when that cannot be
// told without running the line (quotes, expansions) or when the word is a
// path or a word of the shell itself.
std::optional<std::string> ProgramOf(std::string_view line) {
  std::size_t i = 0;
  // Each turn takes one word. "A=1 play x" gives "A=1" first, an assignment, so the scan moves on
  // to "play" and returns that.
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // With only blanks left, i equals the line's size, so the word comes out empty and does not
    // throw.
    std::size_t end = line.find_first_of(" \t;&|<>()\n", i);
    std::string word(line.substr(i, end == std::string_view::npos ? end : end - i));
    // The word is also empty when an operator such as ( or < stands first, and then the program
    // cannot be told either.
    if (word.empty() || word.find_first_of("\"'`$\\*?[~") != std::string::npos) return std::nullopt;
    std::size_t equals = word.find('=');
    // npos is greater than every position, so a word with no slash passes the last test.
    // "A=/tmp/x" is an assignment, its slash coming after the equals sign; "./a=b" is not and
    // falls through to the path test below.
    if (equals != std::string::npos && equals > 0 && word.find('/') > equals) {
      // Assignments with nothing behind them start no program.
      if (end == std::string_view::npos) return std::nullopt;
      i = end;
      continue;  // an assignment for the command that follows
    }
    if (word.find('/') != std::string::npos || ShellsOwnWord(word)) return std::nullopt;
    return word;
  }
}

// Walks the colon-separated folders in order and stops at the first that holds the program.
bool OnPath(const std::string& program, const std::string& path) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find(':', start);
    std::string folder = path.substr(start, end == std::string::npos ? end : end - start);
    // An empty part of a PATH, as in "/bin::/usr/bin" or after a final colon, means the current
    // folder.
    std::string file = (folder.empty() ? "." : folder) + "/" + program;
    struct stat st;
    // The regular-file test is needed because a folder usually has its execute bit set too and
    // would pass access alone.
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0)
      return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// Whether a key press runs the definitions of this code (the start-up's 0 is none).
bool Pressable(int code) {
  // A code can be pressed when the translation made on a key press gives the same code back. 'a'
  // (97) becomes 65, so 97 itself is never looked up.
  return code >= 1 && code <= 255 &&
         console::DefinitionKeyCode(static_cast<unsigned char>(code)) == code;
}

// Where a screen shows a key in brackets.
struct Mention {
  int entry = 0;  // 0: not shown
  int row = 0;
  std::string shown;  // as the screen shows it, brackets included, in UTF-8
};
using Mentions = std::array<Mention, 256>;  // by the code a press of the key gives

// The keys a screen's cells show as "[K]" or "<K>": one character or a key
// name (Esc, Enter, Space, Ctrl-Q...), each by its first mention.
void FindMentions(std::string_view cells, int entry, Mentions& mentions) {
  // A cell takes two bytes, so a full screen is 25 * 80 * 2 = 4000 bytes and anything shorter is
  // passed over. kLongest is the most characters allowed between the brackets.
  constexpr std::size_t kColumns = 80, kLongest = 12;
  if (cells.size() < 25 * kColumns * 2) return;
  auto at = [&](std::size_t row, std::size_t column) {
    // Picks the first byte of a cell, its character: row 1, column 2 is at (80 + 2) * 2 = 164. The
    // caller must keep column below 80, or the next row is read.
    return cells[(row * kColumns + column) * 2];
  };
  for (std::size_t row = 0; row < 25; ++row)
    for (std::size_t open = 0; open + 2 < kColumns; ++open) {
      const char opening = at(row, open);
      const char closing = opening == '[' ? ']' : opening == '<' ? '>' : '\0';
      if (!closing) continue;
      std::string inside;
      std::size_t close = open + 1;
      // A space ends the search, so "[ OK ]" or a bracketed phrase is not taken for a key. The
      // bracket must also close on its own row.
      for (; close < kColumns && close - open <= kLongest; ++close) {
        const char c = at(row, close);
        if (c == closing || c == ' ') break;
        inside += c;
      }
      // The column test has to come first: at column 80 the read would land in the next row, or
      // beyond the cells on the last one.
      if (close == kColumns || at(row, close) != closing || inside.empty()) continue;
      std::optional<int> code;
      if (inside.size() == 1)
        code = console::DefinitionKeyCode(static_cast<unsigned char>(inside[0]));
      else if (inside.size() >= 3)
        code = KeyCode(inside);  // the names are ASCII
      // The range test guards the index into mentions, so it must stay before it. A key that
      // already has an entry keeps its first mention.
      if (!code || *code <= 0 || *code > 255 || mentions[*code].entry) continue;
      mentions[*code] = {entry, static_cast<int>(row) + 1,
                         console::Cp437ToUtf8(std::string(1, opening) + inside + closing)};
    }
}

// Serves for one Run: the lists are only ever added to, and the findings are moved out at the end.
// It keeps a view of the bytes and references to the other arguments, so the caller's objects must
// outlive it.
class Checker {
 public:
  Checker(std::string_view bytes, const ArchiveContents& contents, const CheckOptions& options,
          const Citations& citations)
      : bytes_(bytes), contents_(contents), options_(options), citations_(citations) {}

  std::vector<Finding> Run() {
    // An archive refused at start-up runs nothing: that is all there is to tell.
    if (!StartUp()) return std::move(findings_);
    ReadDefinitions();
    // TargetFile keeps pointers to these elements, so definitions_ must be complete before this
    // loop and must not grow after it.
    for (Definition& d : definitions_) CheckDefinition(d);
    // Must come before Reach and Tunes: it clears runs on definitions behind an ended run, and
    // both passes leave those out.
    Chains();
    Reach();
    Targets();
    Tunes();
    KeysOnScreens();
    for (const ArchiveEntry& e : contents_.entries)
      if (e.readable && e.past_end > 0)
        Add(Severity::kWarning, FindingKind::kPastTheEnd, e.slot, 0,
            std::to_string(e.past_end) + " of its " + std::to_string(e.directory.size) +
                " bytes lie beyond the end of the file; the shell reads them as zeros");
    // A member is not moved by a plain return, so the move is spelled out to save copying the
    // list.
    return std::move(findings_);
  }

 private:
  // A key definition as the shell runs it.
  struct Definition {
    int number = 0;  // 1-based, in table order
    int key = 0;
    int command = 0;
    const EventCommandRow* row = nullptr;  // null: the number names no command
    std::array<std::string, 2> fields;     // as stored
    // Worked out once in ReadDefinitions; the checks go by these, while fields is kept for the raw
    // length byte.
    std::array<std::string, 2> values;     // what the command reads
    // Slots, filled by EntryName and read by Reach to tell which entries are used.
    std::vector<int> matches;              // the entries its entry name answers
    // The first Errorlevel found is kept, so trouble in the first argument wins over trouble in
    // the second.
    int ends_run = 0;                      // the Errorlevel it always raises, or 0
    // Cleared by Chains only; until that has run it is true for every definition.
    bool runs = true;                      // not after a definition that ends the run
  };

  // An entry or definition of 0 means the finding is not about one, and ArchiveFindingLine chooses
  // what to cite by that.
  void Add(Severity severity, FindingKind kind, int entry, int definition, std::string message,
           int errorlevel = 0) {
    findings_.push_back({severity, kind, entry, definition, std::move(message), errorlevel});
  }

  // The last entry of that name, as the shell's catalogue takes it; 0 for none.
  int LastNamed(std::string_view name) const {
    // Goes through all entries without stopping, so a later entry of the same name replaces an
    // earlier one.
    int found = 0;
    for (const ArchiveEntry& e : contents_.entries)
      if (e.directory.TrimmedName() == name) found = e.slot;
    return found;
  }

  // Slots count from 1 and the vector from 0. Slot 0, used for "no such entry", must be ruled out
  // by the caller.
  const ArchiveEntry& EntryAt(int slot) const { return contents_.entries[slot - 1]; }

  // False when the shell refuses the archive at start-up.
  bool StartUp() {
    if (contents_.key_table_slot == 0) {
      Add(Severity::kError, FindingKind::kStartUp, 0, 0,
          "there is no KEYDEF entry, so the shell stops at start-up (\"Key definition entry not "
          "found--cannot continue!\")");
      return false;
    }
    // The shell reads every KEYDEF entry's definitions, and stops at the
    // first that lists too many.
    archive::BytesSource source(bytes_);
    // Looks at each entry named KEYDEF, not just the one at key_table_slot, since one that goes
    // unused can still stop the shell.
    for (const ArchiveEntry& e : contents_.entries) {
      if (e.directory.TrimmedName() != archive::kKeyTableName || e.directory.position < 1) continue;
      // The count is a signed 16-bit number at the start of the entry. Exactly kMaxKeys passes;
      // one more refuses the archive.
      const int listed = archive::ReadInt16(source.ReadAt(e.directory.position, 2), 0);
      if (listed <= archive::kMaxKeys) continue;
      Add(Severity::kError, FindingKind::kStartUp, e.slot, 0,
          "the key table lists " + std::to_string(listed) +
              " definitions; the shell stops at start-up for more than " +
              std::to_string(archive::kMaxKeys));
      return false;
    }
    // Kept as members because Reach later counts both screens as reached.
    user_screen_ = LastNamed(archive::kUserScreenName);
    exit_screen_ = LastNamed(archive::kExitScreenName);
    if (user_screen_ == 0)
      Add(Severity::kWarning, FindingKind::kNoUserScreen, 0, 0,
          "there is no USERSCRN entry, so the shell leaves its start-up report on the screen "
          "while it waits for keys");
    for (auto [slot, when] :
         {std::pair{user_screen_, "at start-up"}, {exit_screen_, "at the end"}}) {
      // A missing exit screen is passed over without a word; a missing user screen has had its
      // warning above.
      if (slot == 0) continue;
      const ArchiveEntry& e = EntryAt(slot);
      if (e.kind == EntryKind::kScreenImage && e.readable) continue;
      int errorlevel = EntryScreenError(e);
      // An error, but not a refusal: StartUp still returns true, so the definitions are checked as
      // well and the author sees all findings at once. The Errorlevel is left out when the odd
      // entry would load all the same.
      Add(Severity::kError, FindingKind::kFixedScreen, slot, 0,
          "is " + Article(KindName(e.kind)) + ", not a screen image, and the shell shows it " +
              when + (errorlevel ? ": " + Stops(errorlevel) : ""),
          errorlevel);
    }
    return true;
  }

  // Copies the parsed key records in table order, so a definition's number is its index plus one,
  // which is what the citations count by.
  void ReadDefinitions() {
    for (std::size_t i = 0; i < contents_.keys.size(); ++i) {
      const archive::KeyDefinition& k = contents_.keys[i];
      Definition d;
      d.number = static_cast<int>(i) + 1;
      d.key = k.key_code;
      d.command = k.command;
      d.row = archive::FindEventCommand(k.command);
      d.fields = {k.Argument1Text(), k.Argument2Text()};
      // Arguments of start-up definitions (key 0) go through StartupArgumentText before the length
      // byte is applied; those of other keys are taken as stored.
      for (int a = 0; a < 2; ++a)
        d.values[a] = archive::CountedValue(d.key == 0 ? archive::StartupArgumentText(d.fields[a])
                                                       : d.fields[a]);
      definitions_.push_back(std::move(d));
    }
  }

  // Warn and Fail cite the definition and leave the entry at 0, even when the trouble lies in an
  // entry the definition names.
  void Warn(const Definition& d, FindingKind kind, std::string message, int errorlevel = 0) {
    Add(Severity::kWarning, kind, 0, d.number, std::move(message), errorlevel);
  }
  void Fail(const Definition& d, FindingKind kind, std::string message, int errorlevel = 0) {
    Add(Severity::kError, kind, 0, d.number, std::move(message), errorlevel);
  }

  // Judges one definition by itself and fills in its matches and ends_run, from which the later
  // passes work.
  void CheckDefinition(Definition& d) {
    // Key 0 is the start-up and needs no press. For 113 ('q') the message offers 113 - 32 = 81
    // ('Q'). The arguments are checked all the same, since there is no return here.
    if (d.key != 0 && !Pressable(d.key))
      Warn(d, FindingKind::kNeverPressed,
           d.key >= 'a' && d.key <= 'z'
               ? "never runs: the shell upper-cases a key before it looks for its definitions, "
                 "so write " +
                     std::to_string(d.key - 32) + " (" +
                     std::string(1, static_cast<char>(d.key - 32)) + ") to run it for both cases"
               : "never runs: no key press gives the code " + std::to_string(d.key));
    if (!d.row) {
      Warn(d, FindingKind::kNoCommand,
           "command " + std::to_string(d.command) + " names no command (1.." +
               std::to_string(archive::kEventCommands.size()) +
               "), so the definition does nothing");
      // Without a row there are no argument rules to check by. The definition keeps ends_run at 0,
      // so the rest of its chain still counts as run.
      return;
    }
    const EventCommandRow& row = *d.row;
    for (int a = 0; a < 2; ++a) {
      const archive::ArgumentRule& rule = row.arguments[a];
      const std::string arg = a == 0 ? "arg1" : "arg2";
      const std::string& value = d.values[a];
      if (!rule.used()) {
        if (!value.empty())
          Warn(d, FindingKind::kUnusedArgument,
               std::string(row.name) + " does not read " + arg + ", so " + Shown(value) +
                   " there is never used");
        continue;
      }
      const int width = a == 0 ? archive::kArgument1Width : archive::kArgument2Width;
      // The field's first byte is its length, which leaves width - 1 for characters. The cast
      // keeps a length of 128 or more from turning negative where char is signed.
      const int length = static_cast<unsigned char>(d.fields[a][0]);
      if (length > width - 1)
        Warn(d, FindingKind::kFieldOverrun,
             arg + "'s length byte says " + std::to_string(length) +
                 " characters; the field holds " + std::to_string(width - 1) +
                 ", so the shell reads those");
      const std::string what = std::string(row.name) + "'s " + std::string(rule.label);
      switch (rule.kind) {
        case ArgumentKind::kWholeNumber:
          WholeNumber(d, rule, what, value);
          break;
        case ArgumentKind::kAnswer:
          // An empty answer is let through without a warning; only text that holds no number is
          // told.
          if (!value.empty() && !archive::HoldsNumber(value))
            Warn(d, FindingKind::kNoNumber,
                 what + " " + Shown(value) + " holds no number, so the shell reads it as 0 (no)");
          break;
        case ArgumentKind::kEntryName:
          EntryName(d, rule, value);
          break;
        case ArgumentKind::kTargetFile:
          TargetFile(d, rule, value);
          break;
        case ArgumentKind::kProgram:
          Program(d, a);
          break;
        // These kinds get no check here: nothing is reported about their values.
        case ArgumentKind::kUnused:
        case ArgumentKind::kParameters:
        case ArgumentKind::kMarkup:
          break;
      }
    }
    // The page plays music itself; every other program is not run there.
    if (options_.web && row.runs_command_line && row.number != archive::kPlayMusic)
      Warn(d, FindingKind::kNotInBrowser,
           std::string(row.name) +
               " does not run in the browser page: the page shows its command line instead");
  }

  void WholeNumber(Definition& d, const archive::ArgumentRule& rule, const std::string& what,
                   const std::string& value) {
    // This is the number as the shell ends up with it, while written below is the number as typed.
    // Both are needed to explain one that does not fit.
    const std::int64_t number = rule.WholeNumber(value);
    const bool holds = archive::HoldsNumber(value);
    std::string read = holds ? "is " + std::to_string(number)
                             : Shown(value) + " holds no number, so it reads as 0";
    // A number beyond the size is told as written, with what the shell makes of it.
    const double written = archive::NumericValue(value);
    // The lowest number is -top - 1, so for 16 bits -32768 still fits and 32768 does not.
    const double top = rule.bits == 32 ? 2147483647.0 : 32767.0;
    // Rounded before the comparison, as a fraction may fit or not: 32767.4 becomes 32767 and fits,
    // 32767.6 becomes 32768 and is beyond.
    const double rounded = std::nearbyint(written);
    if (holds && (rounded > top || rounded < -top - 1)) {
      char shown[32];
      std::snprintf(shown, sizeof shown, "%.15g", written);
      read = "is " + std::string(shown) + ", beyond a " + std::to_string(rule.bits) +
             "-bit number, which the shell reads as " + std::to_string(number);
    }
    // The range is tried on the number the shell reads, not on the one written.
    if (rule.Accepts(number)) {
      if (!value.empty() && !holds) Warn(d, FindingKind::kNoNumber, what + " " + read);
      return;
    }
    // A rule with an Errorlevel makes a bad number end the run, which is an error. Without one the
    // command is merely skipped, so it is a warning and the chain goes on.
    if (rule.errorlevel != 0) {
      Fail(d, FindingKind::kOutOfRange,
           what + " " + read + ", outside " + Range(rule) + ": " + Stops(rule.errorlevel),
           rule.errorlevel);
      d.ends_run = d.ends_run ? d.ends_run : rule.errorlevel;
    } else {
      Warn(d, FindingKind::kDoesNothing,
           what + " " + read + ", outside " + Range(rule) + ", so " + std::string(d.row->name) +
               " does nothing");
    }
  }

  // Finds every entry the name answers, then reports at most one error: the first matching entry
  // with trouble ends the check.
  void EntryName(Definition& d, const archive::ArgumentRule& rule, const std::string& value) {
    const std::string said = std::string(d.row->name) + " names " + Shown(value);
    for (const ArchiveEntry& e : contents_.entries)
      if (archive::NameMatches(rule.match, e.directory.TrimmedName(), value))
        d.matches.push_back(e.slot);
    // An unmatched name does not end the run, so ends_run stays 0 and later definitions of the key
    // still count.
    if (d.matches.empty()) {
      Fail(d, FindingKind::kNoSuchEntry,
           said + ", but no entry " +
               (rule.match == archive::NameMatch::kUpperArgument
                    ? "is stored under that name in upper case"
                    : "has that name") +
               ", so the definition does nothing");
      return;
    }
    const bool extracts =
        rule.wanted != archive::EntryWanted::kTextEntry;  // the viewer reads in place
    for (int slot : d.matches) {
      const ArchiveEntry& e = EntryAt(slot);
      if (!e.readable && extracts) {
        const int errorlevel =
            ExtractionError(e, rule.wanted == archive::EntryWanted::kScreenImage);
        Fail(d, FindingKind::kDamagedEntry,
             said + ", whose directory record (slot " + std::to_string(slot) + ") gives size " +
                 std::to_string(e.directory.size) + " at position " +
                 std::to_string(e.directory.position) +
                 (errorlevel ? ": " + Stops(errorlevel) : ""),
             errorlevel);
        d.ends_run = d.ends_run ? d.ends_run : errorlevel;
        return;
      }
      // Stays empty for a command that takes any kind of entry, and then no kind is wrong.
      std::optional<EntryKind> wanted;
      int errorlevel = 0;
      if (rule.wanted == archive::EntryWanted::kScreenImage) {
        wanted = EntryKind::kScreenImage;
        // An entry of another kind may still load without an error. The level is then 0, and the
        // finding says only that the kind is wrong.
        errorlevel = e.kind == *wanted ? 0 : EntryScreenError(e);
      } else if (rule.wanted == archive::EntryWanted::kTextEntry) {
        wanted = EntryKind::kTextEntry;
        errorlevel = e.kind == *wanted ? 0 : ViewerError(e);
      }
      if (!wanted || e.kind == *wanted) continue;
      Fail(d, FindingKind::kWrongKind,
           said + ", which is " + Article(KindName(e.kind)) + ", not " +
               Article(KindName(*wanted)) + (errorlevel ? ": " + Stops(errorlevel) : ""),
           errorlevel);
      d.ends_run = d.ends_run ? d.ends_run : errorlevel;
      return;
    }
  }

  // The Errorlevel copying an entry out raises (and, for a screen, loading
  // the copy), 0 for none.
  static int ExtractionError(const ArchiveEntry& e, bool screen) {
    // Goes through the cases in the order the copying meets them: the size first, then the
    // position, and the loading of the copy last, for a screen only.
    const std::int32_t size = e.directory.size;
    // A negative size raises the error only while it is above -kFullCopyPiece; from there down
    // nothing is copied and a screen load meets an empty file.
    if (size < 0 && size > -archive::kFullCopyPiece) return console::kIllegalFunctionCall;
    if (size < 0) return screen ? ScreenLoadError("") : 0;  // nothing copied
    // A position below 1 matters only when there is something to read; a size of 0 gets past this
    // test.
    if (e.directory.position < 1 && size > 0) return console::kBadRecordNumber;
    if (!e.readable) return 0;  // far beyond the end: zeros, at least a header's worth
    return screen ? ScreenLoadError(e.data) : 0;
  }
  static int EntryScreenError(const ArchiveEntry& e) { return ExtractionError(e, true); }

  // The Errorlevel the viewer raises for an entry: the line count it reads
  // at the entry's position must be one a text entry may give.
  int ViewerError(const ArchiveEntry& e) const {
    // The place of the line count is derived from the entry's position, and it is this derived
    // place that must not fall below 1.
    const std::int64_t at = archive::TextCountPosition(e.directory.position);
    if (at < 1) return console::kBadRecordNumber;
    // Reads from the whole archive and not from the entry's data, because the viewer goes by
    // position alone and this must work for entries of any kind.
    archive::BytesSource source(bytes_);
    const std::int32_t count = archive::ReadInt32(source.ReadAt(at, archive::kTextCountSize), 0);
    return archive::IsTextLineCount(count) ? 0 : archive::kBadTextLineCount;
  }

  void TargetFile(Definition& d, const archive::ArgumentRule& rule, const std::string& value) {
    // Comes back empty for a name that cannot be split, so parts must be tested before the folder
    // is used.
    std::optional<console::FileNameParts> parts = console::SplitFileName(value);
    if (!archive::StaysInCurrentFolder(value) || !parts) {
      Fail(d, FindingKind::kBadTarget,
           std::string(d.row->name) + "'s " + std::string(rule.label) + " " + Shown(value) +
               (parts ? " leaves the current folder" : " is not a name the shell takes") + ": " +
               Stops(rule.errorlevel),
           rule.errorlevel);
      d.ends_run = d.ends_run ? d.ends_run : rule.errorlevel;
      return;
    }
    // Whether the folder exists cannot be known here, so this only warns and does not set
    // ends_run.
    if (!parts->folder.empty())
      Warn(d, FindingKind::kTargetFolder,
           std::string(d.row->name) + " writes into the folder " + Shown(parts->folder) +
               ", which must already stand in the audience's folder, else " +
               Stops(console::kPathNotFound),
           console::kPathNotFound);
    // The file's identity is its folder and base name, both through NameUpper. Tunes builds the
    // same key to find the writer of a tune, so the two must change together.
    targets_.push_back(
        {&d, value, console::NameUpper(parts->folder) + "/" + console::NameUpper(parts->base)});
  }

  void Program(const Definition& d, int argument) {
    // Only the first argument names a program, and an empty path option turns the lookup off.
    if (argument != 0 || options_.path.empty()) return;
    const bool plain = d.row->number == archive::kRunProgram;
    // Needed before the two values are joined: with a blank first value, the first word of the
    // second would be taken for the program.
    if (d.values[0].find_first_not_of(" \t") == std::string::npos) return;
    // kRunProgram keeps the program and its parameters in two values, joined here into one line;
    // other commands have the whole line in the first.
    std::optional<std::string> program =
        ProgramOf(plain ? d.values[0] + " " + d.values[1] : d.values[0]);
    if (!program) return;
    // Each program is looked up on the PATH once; try_emplace reports it as fresh only the first
    // time, and later definitions use the stored answer.
    auto [known, fresh] = on_path_.try_emplace(*program, false);
    if (fresh) known->second = OnPath(*program, options_.path);
    if (!known->second)
      Warn(d, FindingKind::kNotOnPath,
           std::string(d.row->name) + " runs " + Shown(*program) +
               ", which is not found on this PATH (the audience's PATH may differ)");
  }

  // Definitions of one key run in table order; one that always ends the run
  // leaves the rest of its chain unrun, and a Confirm at the end stops nothing.
  void Chains() {
    // Groups the definitions by key. They are added in table order, so each chain is in the order
    // it runs.
    std::map<int, std::vector<Definition*>> chains;
    for (Definition& d : definitions_) chains[d.key].push_back(&d);
    for (auto& [key, chain] : chains) {
      const std::string whose = key == 0 ? "the start-up's" : "key " + KeyText(key) + "'s";
      for (std::size_t i = 0; i < chain.size(); ++i) {
        // An ending definition in last place cuts nothing off. In a chain of definitions 2, 5 and
        // 9 where 5 ends the run, the warning goes to 9 and cites 5.
        if (!chain[i]->ends_run || i + 1 == chain.size()) continue;
        Warn(*chain[i + 1], FindingKind::kAfterTheEnd,
             "never runs, nor what follows it in " + whose + " definitions: the run ends at " +
                 citations_.Definition(chain[i]->number) + " with Errorlevel " +
                 std::to_string(chain[i]->ends_run));
        // Only the first definition cut off gets the warning; all behind it are marked, so that
        // Reach and Tunes leave them out.
        for (std::size_t j = i + 1; j < chain.size(); ++j) chain[j]->runs = false;
        break;
      }
      Definition& last = *chain.back();
      if (last.runs && last.row && last.row->may_stop)
        Warn(last, FindingKind::kLastConfirm,
             std::string(last.row->name) + " is the last of " + whose +
                 " definitions: whatever the answer, nothing follows it to stop");
    }
  }

  void Reach() {
    // One longer than the entries so that slots index it directly. Place 0 takes the mark of a
    // screen that does not exist and is never read.
    std::vector<bool> reached(contents_.entries.size() + 1, false);
    for (int slot : {user_screen_, exit_screen_, contents_.key_table_slot}) reached[slot] = true;
    for (const Definition& d : definitions_)
      if (d.runs && (d.key == 0 || Pressable(d.key)))
        for (int slot : d.matches) reached[slot] = true;
    for (const ArchiveEntry& e : contents_.entries) {
      if (reached[e.slot]) continue;
      const std::string name = e.directory.TrimmedName();
      // The default reason, replaced below for an entry that has one of the fixed names but is not
      // the one the shell takes.
      std::string why = "no key definition that runs names it";
      for (auto [fixed, last] : {std::pair{archive::kKeyTableName, contents_.key_table_slot},
                                 {archive::kUserScreenName, user_screen_},
                                 {archive::kExitScreenName, exit_screen_}})
        if (name == fixed)
          why = "the shell takes the last " + std::string(fixed) + " entry (slot " +
                std::to_string(last) + "), not this one";
      Add(Severity::kWarning, FindingKind::kUnreachable, e.slot, 0, "nothing reaches it: " + why);
    }
  }

  // Two spellings of one file: the shell finds names whatever their case,
  // and shortens them, so both write the same file.
  void Targets() {
    // Holds pointers into targets_, which has stopped growing by now.
    std::map<std::string, const Target*> first;
    for (const Target& t : targets_) {
      auto [at, fresh] = first.try_emplace(t.file, &t);
      // Repeating one spelling is no finding. For "a.txt", "a.txt" and "A.TXT" only the third is
      // told, against the first.
      if (fresh || at->second->spelled == t.spelled) continue;
      Warn(*t.definition, FindingKind::kCaseTargets,
           "ExtractFile writes " + Shown(t.spelled) + ", the same file as " +
               Shown(at->second->spelled) + " of " +
               citations_.Definition(at->second->definition->number) +
               ": the shell finds a file name whatever its case");
    }
  }

  // A tune the shell's own player looks for in the current folder: an
  // ExtractFile before it (in the start-up events, or earlier in its own
  // key's chain) should have put it there.
  void Tunes() {
    for (const Definition& d : definitions_) {
      if (!d.row || d.row->number != archive::kPlayMusic || !d.runs) continue;
      // The interrupt's digit is an option the player's line ignores.
      const console::PlayerLine read =
          console::ReadPlayerLine(console::MusicCommandLine('1', d.values[1], d.values[0]));
      if (read.stop) continue;
      std::optional<console::FileNameParts> parts = console::SplitFileName(read.tune);
      if (!parts) continue;
      const std::string file =
          console::NameUpper(parts->folder) + "/" + console::NameUpper(parts->base);
      bool written = false;
      for (const Target& t : targets_) {
        const Definition& by = *t.definition;
        // A definition of another key does not count, as nothing ensures that key was pressed
        // before this one.
        if (t.file == file && by.runs && (by.key == 0 || (by.key == d.key && by.number < d.number)))
          written = true;
      }
      if (!written)
        Warn(d, FindingKind::kTuneNotExtracted,
             "PlayMusic plays " + Shown(read.tune) +
                 ", which no ExtractFile before it writes (in the start-up events or earlier in "
                 "its key's chain), so the tune must already stand in the audience's folder");
    }
  }

  // Compares both ways: keys that a screen shows but no definition answers, and letters that are
  // defined but no screen shows.
  void KeysOnScreens() {
    std::array<bool, 256> defined{};
    for (const Definition& d : definitions_)
      if (Pressable(d.key)) defined[static_cast<std::size_t>(d.key)] = true;
    Mentions anywhere{};  // each key by its first mention in the archive
    for (const ArchiveEntry& e : contents_.entries) {
      if (e.kind != EntryKind::kScreenImage || !e.readable) continue;
      // Fresh for each screen, so a key without a definition is reported once on every screen that
      // shows it, while anywhere collects over all of them.
      Mentions here{};
      FindMentions(ScreenCellsOf(e.data), e.slot, here);
      for (int code = 1; code < 256; ++code) {
        const Mention& mention = here[static_cast<std::size_t>(code)];
        if (!mention.entry) continue;
        if (!anywhere[static_cast<std::size_t>(code)].entry)
          anywhere[static_cast<std::size_t>(code)] = mention;
        // A quit key needs no definition to do something, so showing one is fine.
        if (defined[static_cast<std::size_t>(code)] || console::IsQuitKey(code)) continue;
        Add(Severity::kWarning, FindingKind::kKeyNotDefined, e.slot, 0,
            "row " + std::to_string(mention.row) + " shows " + mention.shown +
                ", but no key definition is for " + KeyText(code));
      }
    }
    std::array<bool, 256> warned{};
    for (const Definition& d : definitions_) {
      // Only letters are looked for on the screens; a digit or a named key that goes unshown gives
      // no warning.
      if (d.key < 'A' || d.key > 'Z') continue;
      const auto code = static_cast<std::size_t>(d.key);
      // A letter with several definitions is reported once, at its first.
      if (anywhere[code].entry || warned[code]) continue;
      warned[code] = true;
      const std::string k(1, static_cast<char>(d.key));
      Warn(d, FindingKind::kKeyNotShown,
           "no screen shows [" + k + "] or <" + k + ">, so the audience may never press " + k);
    }
  }

  static std::string Article(const std::string& kind) {
    // Looks only at the first letter, so kind must not be empty.
    return (kind.front() == 'o' ? "" : "a ") + kind;  // "other data" takes none
  }

  // A file that an accepted ExtractFile target writes, noted by TargetFile and compared in Targets
  // and Tunes.
  struct Target {
    const Definition* definition;
    std::string spelled;
    std::string file;  // the file the shell takes it for, whatever its case
  };

  std::string_view bytes_;
  const ArchiveContents& contents_;
  const CheckOptions& options_;
  const Citations& citations_;
  std::vector<Definition> definitions_;
  std::vector<Target> targets_;
  // Answers of OnPath by program name, kept for the length of the run.
  std::map<std::string, bool> on_path_;
  std::vector<Finding> findings_;
  // Slots set by StartUp, 0 when the archive has no such entry.
  int user_screen_ = 0, exit_screen_ = 0;
};

}  // namespace

std::string KeyText(int code) {
  // Code 0 is no key but the start-up, so it is named before KeyName is asked; a code without a
  // name is given as its number.
  if (code == 0) return "startup";
  std::string name = KeyName(code);
  return name.empty() ? std::to_string(code) : name;
}

std::vector<Finding> CheckArchive(std::string_view bytes, const ArchiveContents& contents,
                                  const CheckOptions& options, const Citations& citations) {
  // The checker is a temporary that lives until Run has returned, so its references to the
  // arguments stay good throughout.
  return Checker(bytes, contents, options, citations).Run();
}

std::string ArchiveCitations::Definition(int definition) const {
  // The number counts from 1 and is not checked here, so it must lie within the key table. Key 0
  // as definition 3 gives "key startup (definition 3)".
  const archive::KeyDefinition& k = contents_.keys[static_cast<std::size_t>(definition) - 1];
  return "key " + KeyText(k.key_code) + " (definition " + std::to_string(definition) + ")";
}

std::string ArchiveCitations::Entry(int slot) const {
  const std::string name =
      contents_.entries[static_cast<std::size_t>(slot) - 1].directory.TrimmedName();
  bool plain = !name.empty();
  // A name with a blank, a control character or a quote in it, or an empty one, is shown quoted so
  // that its ends can be seen. The cast makes bytes from 128 up count as above 32 where char is
  // signed.
  for (char c : name) plain = plain && static_cast<unsigned char>(c) > 32 && c != '"';
  return "entry " + (plain ? console::Cp437ToUtf8(name) : TomlString(name));
}

std::string ArchiveFindingLine(const std::string& file, const ArchiveCitations& citations,
                               const Finding& finding) {
  std::string line = file + ": ";
  // The definition is cited before the entry; a finding with neither, such as a missing KEYDEF,
  // follows the file name directly.
  if (finding.definition != 0)
    line += citations.Definition(finding.definition) + ": ";
  else if (finding.entry != 0)
    line += citations.Entry(finding.entry) + ": ";
  // The whole line is escaped, not just the message, because the file name and the citation can
  // hold control characters too.
  return console::EscapedControls(
      line + (finding.severity == Severity::kError ? "error: " : "warning: ") + finding.message);
}

CheckReport CheckArchiveFile(std::string_view bytes, const std::string& file,
                             const CheckOptions& options) {
  CheckReport report;
  ArchiveContents contents;
  try {
    contents = ReadArchive(bytes, file);
  } catch (const ToolError& e) {
    // An archive that cannot be read has no contents to check, so this one line is the whole
    // report.
    report.lines.push_back(console::EscapedControls(file + ": error: " + e.message() +
                                                    ", so the shell stops at start-up"));
    report.errors = true;
    return report;
  }
  ArchiveCitations citations(contents);
  for (const Finding& f : CheckArchive(bytes, contents, options, citations)) {
    report.lines.push_back(ArchiveFindingLine(file, citations, f));
    // Stays set once any finding is an error; warnings alone leave it as it was.
    report.errors |= f.severity == Severity::kError;
  }
  // What the art says of itself, for the author to see it kept.
  for (const ArchiveEntry& e : contents.entries)
    if (std::optional<ScreenArt> art = ScreenArtOf(e.data); art && art->sauce)
      report.lines.push_back(file + ": " + citations.Entry(e.slot) +
                             ": SAUCE record: " + DescribeSauce(*art->sauce));
  // The SAUCE lines added above only inform and have no effect on errors.
  return report;
}

}  // namespace tools
