// What "wadpack check" finds in an archive, looking at every key definition
// and entry as the shell would run them: arguments by the rows of
// archive/event_commands.h and read by the shell's own readers (argument
// values, file names, screen images), so the checks and the shell cannot
// disagree about a command.
//
// An error is what the shell refuses at start-up, a definition that ends the
// run with an Errorlevel (the finding names it), or one that names an entry
// it cannot work on. A warning is what runs but is probably not what was
// meant. The checks read nothing but the archive's bytes and the PATH they
// are given, and take time in proportion to entries times definitions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/make/archive_reader.h"

namespace tools {

enum class Severity { kError, kWarning };

enum class FindingKind {
  // errors
  kStartUp,       // the shell refuses the archive at start-up
  kOutOfRange,    // a whole number the command stops the run for
  kBadTarget,     // an extraction target the shell refuses
  kNoSuchEntry,   // an entry name no entry answers
  kWrongKind,     // an entry of another kind than the command works on
  kDamagedEntry,  // an entry whose directory record cannot be followed
  kFixedScreen,   // a user or exit screen that is no screen image
  // warnings
  kDoesNothing,       // a whole number the command then does nothing for
  kNoNumber,          // a number argument holding none, read as 0
  kUnusedArgument,    // a value in an argument its command never reads
  kNoCommand,         // a command number that names no command
  kNeverPressed,      // a key code no key press gives
  kAfterTheEnd,       // definitions after one that ends the run, in its chain
  kLastConfirm,       // a Confirm with nothing after it to stop
  kUnreachable,       // an entry nothing reaches
  kCaseTargets,       // one file written under two spellings
  kTargetFolder,      // a target in a folder the audience must have
  kKeyNotDefined,     // a key a screen shows in brackets that has no definition
  kKeyNotShown,       // a defined letter key no screen shows
  kNoUserScreen,      // no user screen
  kNotOnPath,         // a program not found on the PATH
  kNotInBrowser,      // a command line a web page does not run
  kPastTheEnd,        // an entry whose bytes lie beyond the end of the file
  kFieldOverrun,      // a length byte beyond its field
  kTuneNotExtracted,  // a tune that no ExtractFile before it writes
};

struct Finding {
  Severity severity = Severity::kError;
  FindingKind kind = FindingKind::kStartUp;
  int entry = 0;        // the slot (1-based) it is about, or 0
  int definition = 0;   // the key definition (1-based) it is about, or 0
  std::string message;  // without place and severity
  // The Errorlevel the shell would raise for it, or 0; for a warning, the
  // one it raises when what the warning is about comes true (a folder the
  // audience lacks).
  int errorlevel = 0;
};

struct CheckOptions {
  std::string path;  // the PATH the programs are looked for on
  bool web = false;  // also tell what a web page of the archive does not do
};

// How a message names another definition ("key X (definition 5)", or in a
// manifest the line of its [[key]]).
class Citations {
 public:
  virtual ~Citations() = default;
  virtual std::string Definition(int definition) const = 0;
};

// Every finding, errors and warnings in the order the checks make them;
// `bytes` is the whole archive `contents` was read from (the viewer reads a
// text's line count at the entry's position, whatever its size).
std::vector<Finding> CheckArchive(std::string_view bytes, const ArchiveContents& contents,
                                  const CheckOptions& options, const Citations& citations);

// Citations in an archive: "key K (definition N)" and "entry NAME".
class ArchiveCitations : public Citations {
 public:
  explicit ArchiveCitations(const ArchiveContents& contents) : contents_(contents) {}
  std::string Definition(int definition) const override;
  std::string Entry(int slot) const;

 private:
  const ArchiveContents& contents_;
};

// "FILE: key K (definition N): error: message", "FILE: entry NAME: warning:
// message", or "FILE: error: message" for the archive as a whole.
std::string ArchiveFindingLine(const std::string& file, const ArchiveCitations& citations,
                               const Finding& finding);

// The whole check of an archive file's bytes: what ReadArchive refuses is a
// start-up error, else CheckArchive's findings, one line each.
struct CheckReport {
  std::vector<std::string> lines;
  bool errors = false;
};
CheckReport CheckArchiveFile(std::string_view bytes, const std::string& file,
                             const CheckOptions& options);

// The key a message names: "startup", a name or character, else its number.
std::string KeyText(int code);

}  // namespace tools
