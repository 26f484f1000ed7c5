// wadpack check: one defect fixture per kind of finding, each giving exactly
// its findings (manifests written here, archives by the archive writer), and
// the demo giving none.
#include "tools/make/check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/event_commands.h"
#include "archive/wad_format.h"
#include "archive/writer.h"
#include "test_support.h"
#include "tools/make/archive_reader.h"
#include "tools/make/build.h"
#include "tools/make/starter.h"
#include "tools/media/play.h"
#include "tools/media/tape.h"

namespace tools {
namespace {

using testing_support::ScratchFolder;
using K = FindingKind;

// The start of every manifest fixture: the key table and a user screen that
// shows no key in brackets (lines 1 to 6), so a [[key]] begins at line 7.
const char kKeysFirst[] = "[[entry]]\ntype = \"keys\"\n";
// The screen's source, menu.txt, is not part of the fixture folder's set-up: a test writes it from
// ManifestCase::menu before it builds.
const std::string kBase =
    std::string(kKeysFirst) +
    "[[entry]]\nname = \"USERSCRN\"\ntype = \"screen\"\nsource = \"menu.txt\"\n";

// The command and arguments go in as raw TOML, so the caller supplies the quotes: "\"GotoXY\"" is
// a string, "13" a number. An argument of "\"\"" is written as an empty string, while a C++ empty
// string leaves the line out. The key is quoted here, so cases with a numeric key code write their
// table by hand. A table takes 3 lines plus one for each argument, which the expected line numbers
// depend on.
std::string Key(const std::string& key, const std::string& command, const std::string& arg1 = "",
                const std::string& arg2 = "") {
  std::string table = "[[key]]\nkey = \"" + key + "\"\ncommand = " + command + "\n";
  if (!arg1.empty()) table += "arg1 = " + arg1 + "\n";
  if (!arg2.empty()) table += "arg2 = " + arg2 + "\n";
  return table;
}
std::string Entry(const std::string& name, const std::string& type, const std::string& source) {
  return "[[entry]]\nname = \"" + name + "\"\ntype = \"" + type + "\"\nsource = \"" + source +
         "\"\n";
}

// What a fixture must give: each finding's kind, the line it stands at (in
// a manifest) and a piece of its message.
struct Expected {
  // The kind, severity and Errorlevel must match exactly, but the message only has to contain the
  // given piece.
  FindingKind kind;
  Severity severity;
  int line;
  std::string says;
  // 0 means that check predicts no Errorlevel for this finding, even where the finding is an
  // error.
  int errorlevel = 0;
};

struct ManifestCase {
  std::string name;
  std::string manifest;  // after kBase unless it starts with its own key table
  std::vector<Expected> findings;
  // Asks for the checks of an archive meant for the browser page, where some commands do not run.
  bool web = false;
  // The default shows no key in brackets, so a case gets no finding about keys shown but not
  // defined unless it brings its own menu.
  std::string menu = "A menu without keys\n";
};

class Check : public ScratchFolder {
 protected:
  // The base set-up comes first because the files below belong in the folder it prepares. The
  // sources cover what the cases need: plain files, a text, and tiny.dat, whose 3 bytes are far
  // too few for a screen image.
  void SetUp() override {
    ScratchFolder::SetUp();
    WriteFile("gift.txt", "a gift\n");
    WriteFile("notes.txt", "some notes\n");
    WriteFile("tiny.dat", "abc");
    std::filesystem::create_directory("bin");
    // The chmod that follows makes the tool executable, so the PATH lookup has one program to
    // find.
    WriteFile("bin/tool", "#!/bin/sh\n");
    ::chmod("bin/tool", 0755);
  }
  // The search path is the fixture's own bin folder and nothing else, so whether a program is
  // found does not depend on the machine running the tests.
  CheckOptions Options(bool web = false) const {
    CheckOptions options;
    options.path = (folder_ / "bin").string();
    options.web = web;
    return options;
  }
};

void ExpectFindings(const std::vector<Finding>& got, const std::vector<int>& lines,
                    const std::vector<Expected>& wanted) {
  // Findings are compared by position, so their order counts as well as their number. The fatal
  // assertion leaves this helper on a mismatch, before the loop could index past the end of got.
  ASSERT_EQ(got.size(), wanted.size()) << (got.empty() ? "none" : got[0].message);
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    SCOPED_TRACE(got[i].message);
    EXPECT_EQ(got[i].kind, wanted[i].kind);
    EXPECT_EQ(got[i].severity, wanted[i].severity);
    // Findings from an archive have no manifest line; their caller passes an empty list and the
    // comparison is skipped.
    if (!lines.empty()) {
      EXPECT_EQ(lines[i], wanted[i].line);
    }
    EXPECT_NE(got[i].message.find(wanted[i].says), std::string::npos) << wanted[i].says;
    EXPECT_EQ(got[i].errorlevel, wanted[i].errorlevel);
  }
}

// One defect manifest per kind of finding a manifest can give (after kBase
// unless it begins with its own key table; its files are those of Check).
std::vector<ManifestCase> ManifestCases() {
  // Several cases pin how the shell turns text into numbers. "0.4" becomes 0 and falls outside
  // 1..80, while "80.5" becomes 80 and passes; "&H19" is hexadecimal for 25, the last row; " 1 0"
  // reads as 10, since blanks are skipped. "40000" does not fit 16 bits and becomes -32768, not
  // the -25536 that plain wrapping would give.
  const Severity E = Severity::kError, W = Severity::kWarning;
  const std::string gift = Entry("GIFT", "file", "gift.txt");  // lines 7 to 10
  const std::string notes = Entry("NOTES", "text", "notes.txt");
  // Expected lines follow from the table lengths. In "one file under two spellings" gift takes 7
  // to 10, the first key with two arguments 11 to 15, so the second key stands at 16. In "steps
  // after the end of the run" GotoXY takes 7 to 11 and the first WaitKey is reported at 12; the
  // second gives no further finding. Cases with an empty list matter as much as the others: they
  // hold values just inside a limit, and any finding there fails the test.
  return {
      {"a row outside the screen",
       Key("1", "\"GotoXY\"", "1", "26"),
       {{K::kOutOfRange, E, 7,
         "GotoXY's row is 26, outside 1..25: the shell stops with "
         "Errorlevel 5 (an argument out of range)",
         5}}},
      {"a column read as the shell reads it",
       Key("1", "\"GotoXY\"", "\"0.4\"", "1"),
       {{K::kOutOfRange, E, 7, "GotoXY's column is 0, outside 1..80", 5}}},
      {"numbers at the ends of their ranges",
       Key("1", "\"GotoXY\"", "\"80.5\"", "\"&H19\"") + Key("1", "\"InputLine\"", "32767") +
           Key("1", "\"Pause\"", "\" 1 0\""),
       {}},
      {"a line length below 0",
       Key("1", "\"InputLine\"", "\"-1\""),
       {{K::kOutOfRange, E, 7, "InputLine's maximum length is -1, outside 0..32767", 5}}},
      {"a target outside the folder",
       gift + Key("1", "\"ExtractFile\"", "\"GIFT\"", "\"../x\""),
       {{K::kBadTarget, E, 11,
         "\"../x\" leaves the current folder: the shell stops with "
         "Errorlevel 64 (bad file name)",
         64}}},
      {"a target the file table refuses",
       gift + Key("1", "\"ExtractFile\"", "\"GIFT\"", "\"a:b.txt\""),
       {{K::kBadTarget, E, 11, "\"a:b.txt\" is not a name the shell takes", 64}}},
      {"a screen no entry is",
       Key("1", "\"ShowScreen\"", "\"NOPE\""),
       {{K::kNoSuchEntry, E, 7,
         "ShowScreen names \"NOPE\", but no entry is stored under that "
         "name in upper case"}}},
      {"a text shown as a screen",
       notes + Key("1", "\"ShowScreen\"", "\"NOTES\""),
       {{K::kWrongKind, E, 11, "which is a text entry, not a screen image"}}},
      {"a file too short for a screen",
       Entry("TINY", "file", "tiny.dat") + Key("1", "\"ShowScreen\"", "\"TINY\""),
       {{K::kWrongKind, E, 11,
         "which is other data, not a screen image: the shell stops with "
         "Errorlevel 54 (bad file mode)",
         54}}},
      {"a screen in the viewer",
       Key("1", "\"ViewText\"", "\"userscrn\""),
       {{K::kWrongKind, E, 7,
         "which is a screen image, not a text entry: the shell stops with "
         "Errorlevel 9",
         9}}},
      {"a user screen that is a text",
       "[[entry]]\ntype = \"keys\"\n" + Entry("USERSCRN", "text", "notes.txt"),
       {{K::kFixedScreen, E, 3,
         "is a text entry, not a screen image, and the shell shows it at "
         "start-up"}}},
      {"a pause that does nothing",
       Key("1", "\"Pause\"", "\"-3\""),
       {{K::kDoesNothing, W, 7,
         "Pause's tenths of a second is -3, outside 1..2147483647, so "
         "Pause does nothing"}}},
      {"a pause of nothing",
       Key("1", "\"Pause\"", "\"0\"") + Key("2", "\"Pause\"", "\"\""),
       {{K::kDoesNothing, W, 7,
         "Pause's tenths of a second is 0, outside 1..2147483647, so Pause does nothing"},
        {K::kDoesNothing, W, 11,
         "Pause's tenths of a second \"\" holds no number, so it reads as 0, outside "
         "1..2147483647, so Pause does nothing"}}},
      {"a length beyond a 16-bit number, as written",
       Key("1", "\"InputLine\"", "\"40000\""),
       {{K::kOutOfRange, E, 7,
         "InputLine's maximum length is 40000, beyond a 16-bit number, which the shell reads "
         "as -32768, outside 0..32767",
         5}}},
      {"a length without a number",
       Key("1", "\"InputLine\"", "\"abc\""),
       {{K::kNoNumber, W, 7, "\"abc\" holds no number, so it reads as 0"}}},
      {"an answer without a number",
       Key("1", "\"Confirm\"", "\"yes\"") + Key("1", "\"WaitKey\""),
       {{K::kNoNumber, W, 7,
         "Confirm's the answer that stops \"yes\" holds no number, so the "
         "shell reads it as 0 (no)"}}},
      {"a text where PrintText does not read",
       Key("1", "\"PrintText\"", "\"Hello\""),
       {{K::kUnusedArgument, W, 7,
         "PrintText does not read arg1, so \"Hello\" there is never "
         "used"}}},
      {"a command number without a command",
       Key("1", "13"),
       {{K::kNoCommand, W, 7, "command 13 names no command (1..12)"}}},
      {"a lower-case key code",
       "[[key]]\nkey = 97\ncommand = \"WaitKey\"\n",
       {{K::kNeverPressed, W, 7, "write 65 (A) to run it for both cases"}}},
      {"steps after the end of the run",
       Key("1", "\"GotoXY\"", "0", "0") + Key("1", "\"WaitKey\"") + Key("1", "\"WaitKey\""),
       {{K::kOutOfRange, E, 7, "GotoXY's column is 0", 5},
        {K::kOutOfRange, E, 7, "GotoXY's row is 0", 5},
        {K::kAfterTheEnd, W, 12,
         "never runs, nor what follows it in key 1's definitions: the run "
         "ends at the [[key]] at line 7 with Errorlevel 5"}}},
      {"a Confirm with nothing after it",
       Key("1", "\"Confirm\"", "1"),
       {{K::kLastConfirm, W, 7, "Confirm is the last of key 1's definitions"}}},
      {"an entry nothing reaches",
       notes,
       {{K::kUnreachable, W, 7, "nothing reaches it: no key definition that runs names it"}}},
      {"an entry only a key that never runs names",
       notes + "[[key]]\nkey = 118\ncommand = \"ViewText\"\narg1 = \"NOTES\"\n",
       {{K::kUnreachable, W, 7, "nothing reaches it"}, {K::kNeverPressed, W, 11, "never runs"}}},
      {"one file under two spellings",
       gift + Key("1", "\"ExtractFile\"", "\"GIFT\"", "\"gift.txt\"") +
           Key("2", "\"ExtractFile\"", "\"GIFT\"", "\"GIFT.TXTS\""),
       {{K::kCaseTargets, W, 16,
         "ExtractFile writes \"GIFT.TXTS\", the same file as "
         "\"gift.txt\" of the [[key]] at line 11"}}},
      {"one file under one spelling, twice",
       gift + Key("1", "\"ExtractFile\"", "\"GIFT\"", "\"GIFT.TXT\"") +
           Key("2", "\"ExtractFile\"", "\"gift\"", "\"GIFT.TXT\""),
       {}},
      {"a target inside a folder",
       gift + Key("1", "\"ExtractFile\"", "\"GIFT\"", "\"sub\\\\gift.txt\""),
       {{K::kTargetFolder, W, 11,
         "writes into the folder \"sub\", which must already stand in "
         "the audience's folder, else the shell stops with Errorlevel 76",
         76}}},
      {"a key the menu shows and no definition is for",
       Key("1", "\"WaitKey\""),
       {{K::kKeyNotDefined, W, 3, "row 2 shows <Enter>, but no key definition is for Enter"}},
       false,
       "Press [Esc] to leave, [1] to go\n<Enter> to begin\n"},
      {"a letter key no screen shows",
       Key("Q", "\"WaitKey\""),
       {{K::kKeyNotShown, W, 7, "no screen shows [Q] or <Q>, so the audience may never press Q"}}},
      {"keys the menu shows, in either case",
       Key("Q", "\"WaitKey\"") + Key("1", "\"WaitKey\""),
       {},
       false,
       "[q] quits, <1> waits, [Ctrl-X] leaves\n"},
      {"no user screen",
       "[[entry]]\ntype = \"keys\"\n",
       {{K::kNoUserScreen, W, 0, "there is no USERSCRN entry"}}},
      {"a program not on the PATH",
       Key("1", "\"RunProgram\"", "\"nosuchtool\"", "\"-x\""),
       {{K::kNotOnPath, W, 7,
         "RunProgram runs \"nosuchtool\", which is not found on this PATH "
         "(the audience's PATH may differ)"}}},
      {"programs the PATH has, the shell's own words and paths",
       Key("1", "\"RunProgram\"", "\"X=1 tool\"") + Key("1", "\"RunProgram\"", "\"cd /; tool\"") +
           Key("1", "\"RunWithInput\"", "\"./mine\""),
       {}},
      {"a tune no extraction writes before it",
       Key("1", "\"PlayMusic\"", "\"A.MOD\""),
       {{K::kTuneNotExtracted, W, 7,
         "PlayMusic plays \"A.MOD\", which no ExtractFile before it writes (in the start-up "
         "events or earlier in its key's chain), so the tune must already stand in the "
         "audience's folder"}}},
      {"a tune its key extracts first, whatever the case, and a stop",
       gift + Key("1", "\"ExtractFile\"", "\"GIFT\"", "\"a.mod\"") +
           Key("1", "\"PlayMusic\"", "\"A.MOD\"") + Key("2", "\"PlayMusic\"", "\"\"", "\"/S\""),
       {}},
      {"what a page does not run",
       Key("1", "\"RunWithInput\"", "\"tool\""),
       {{K::kNotInBrowser, W, 7, "RunWithInput does not run in the browser page"}},
       true},
      {"a page plays music itself",
       gift + Key("1", "\"ExtractFile\"", "\"GIFT\"", "\"A.MOD\"") +
           Key("1", "\"PlayMusic\"", "\"A.MOD\""),
       {},
       true},
  };
}

TEST_F(Check, EachDefectManifestGivesExactlyItsFindings) {
  const Severity E = Severity::kError;
  const std::vector<ManifestCase> cases = ManifestCases();
  for (const ManifestCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is written anew for each case, so a menu from the case before cannot add findings.
    WriteFile("menu.txt", c.menu);
    // A manifest that opens with its own key table is used as it stands; putting kBase in front
    // would give it a second key table and a user screen it means to lack or replace.
    WriteFile("m.toml", c.manifest.rfind(kKeysFirst, 0) == 0 ? c.manifest : kBase + c.manifest);
    BuildOptions options;
    options.check = Options(c.web);
    BuildResult r = BuildFromManifest("m.toml", options);
    // Errors without findings mean the fixture could not be built at all, for example because of a
    // mistake in its TOML, so comparing findings would tell nothing.
    ASSERT_TRUE(r.errors.empty() || !r.findings.empty()) << r.errors[0];
    // The lines of the findings, as the report tells them.
    std::vector<int> lines;
    // The 7 characters skipped are "m.toml:", after which the line number stands; another manifest
    // name would need another offset. Where no number follows, atoi gives 0, the line expected for
    // a finding about the archive as a whole. The list runs parallel to r.findings.
    for (const std::string& line : r.report) lines.push_back(std::atoi(line.c_str() + 7));
    ExpectFindings(r.findings, lines, c.findings);
    bool errors = false;
    for (const Expected& e : c.findings) errors |= e.severity == E;
    // Warnings alone leave the build good; a single error makes it fail.
    EXPECT_EQ(r.ok(), !errors);
  }
}

// An archive with a key table and a blank user screen, to which each case adds.
struct ArchiveCase {
  // The case's function gets the prepared writer and may add to it, alter its counts or replace it
  // completely. It is a plain function pointer, so the lambdas below cannot capture anything.
  std::string name;
  void (*make)(archive::WadWriter&);
  std::vector<Expected> findings;
};

// One defect archive per kind of finding only an archive can give.
std::vector<ArchiveCase> ArchiveCases() {
  const Severity E = Severity::kError, W = Severity::kWarning;
  // KEYDEF holds slot 1 and the blank USERSCRN slot 2, so the first entry a case adds is slot 3,
  // the number the messages quote. Expected lines are 0 throughout and are not compared.
  return {
      {"the sound archive", [](archive::WadWriter&) {}, {}},
      {"no key table",
       [](archive::WadWriter& w) {
         // Starting over drops the prepared KEYDEF. The user screen is then added again, so that
         // its absence does not become a second finding.
         w = archive::WadWriter();
         w.AddEntry("USERSCRN", archive::ScreenImage(std::string(4000, '\0')));
       },
       {{K::kStartUp, E, 0, "there is no KEYDEF entry, so the shell stops at start-up"}}},
      {"a key table listing too many",
       [](archive::WadWriter& w) { w.key_count = 120; },
       {{K::kStartUp, E, 0,
         "the key table lists 120 definitions; the shell stops at start-up "
         "for more than 99"}}},
      {"a screen of negative size",
       [](archive::WadWriter& w) {
         // AddEntry returns the slot number, which SetSize uses to overwrite the listed size while
         // the 10 stored bytes stay. The key definition makes the entry reachable, leaving the
         // size as the only fault to report.
         w.SetSize(w.AddEntry("BROKEN", "0123456789"), -5);
         w.AddKey('1', archive::kShowScreen, "BROKEN");
       },
       {{K::kDamagedEntry, E, 0, "whose directory record (slot 3) gives size -5", 5}}},
      {"a screen so negative that nothing is copied",
       [](archive::WadWriter& w) {
         // The degree of damage decides the outcome: ShowScreen on size -5 is expected to end with
         // Errorlevel 5, on -40000 with 54.
         w.SetSize(w.AddEntry("BROKEN", "0123456789"), -40000);
         w.AddKey('1', archive::kShowScreen, "BROKEN");
       },
       {{K::kDamagedEntry, E, 0, "gives size -40000 at position", 54}}},
      {"a damaged entry in the viewer, which reads in place",
       [](archive::WadWriter& w) {
         // The same damage as in the first case, but through ViewText, which ends with Errorlevel
         // 9 instead. The lower-case name still reaches BROKEN.
         w.SetSize(w.AddEntry("BROKEN", "0123456789"), -5);
         w.AddKey('1', archive::kViewText, "broken");
       },
       {{K::kWrongKind, E, 0,
         "which is other data, not a text entry: the shell stops with "
         "Errorlevel 9",
         9}}},
      {"an entry past the end of the file",
       [](archive::WadWriter& w) {
         // 10 bytes are stored and 100 listed, so 90 are missing at the end of the file. This is a
         // warning without an Errorlevel: the extraction still runs through.
         w.SetSize(w.AddEntry("GIFT", "0123456789"), 100);
         w.AddKey('1', archive::kExtractFile, "gift", "gift.txt");
       },
       {{K::kPastTheEnd, W, 0, "90 of its 100 bytes lie beyond the end of the file"}}},
      {"a length byte beyond its field",
       [](archive::WadWriter& w) {
         // The definition is put together by hand because its length byte must disagree with its
         // field. An argument field starts with a count: 20 is claimed here, 6 more than the 14
         // characters that fit.
         archive::KeyDefinition raw;
         raw.key_code = '1';
         raw.command = archive::kGotoXY;
         raw.argument1.fill(' ');
         raw.argument1[0] = 20;
         raw.argument1[1] = '9';
         // The second argument is well formed, a count followed by "5", so only the first one is
         // reported.
         const std::string row = archive::CountedField("5", archive::kArgument2Width);
         std::copy(row.begin(), row.end(), raw.argument2.begin());
         w.AddRawKey(raw);
       },
       {{K::kFieldOverrun, W, 0, "arg1's length byte says 20 characters; the field holds 14"}}},
      {"an earlier user screen",
       [](archive::WadWriter& w) {
         // With two USERSCRN entries the last one is used. The finding therefore belongs to the
         // prepared entry in slot 2, and its message points to slot 3.
         w.AddEntry("USERSCRN", archive::ScreenImage(std::string(4000, '\0')));
       },
       {{K::kUnreachable, W, 0, "the shell takes the last USERSCRN entry (slot 3), not this one"}}},
  };
}

// The archive of an ArchiveCase: a key table and a blank user screen, and what the case adds.
std::string ArchiveOf(const ArchiveCase& c) {
  // The order fixes the slots that the cases count on. A screen image is built from 4000 bytes, 80
  // * 25 cells of a character and an attribute each.
  archive::WadWriter w;
  w.AddKeyTable();
  w.AddEntry("USERSCRN", archive::ScreenImage(std::string(4000, '\0')));
  c.make(w);
  return w.Build();
}

TEST_F(Check, EachDefectArchiveGivesExactlyItsFindings) {
  const std::vector<ArchiveCase> cases = ArchiveCases();
  for (const ArchiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = ArchiveOf(c);
    const ArchiveContents contents = ReadArchive(bytes, "a.wad");
    const ArchiveCitations citations(contents);
    // CheckArchive is called directly to get findings with their kinds, which the finished report
    // lines of CheckArchiveFile no longer show apart.
    ExpectFindings(CheckArchive(bytes, contents, Options(), citations), {}, c.findings);
  }
}

TEST_F(Check, ArchiveLinesNameTheKeyOrTheEntry) {
  archive::WadWriter w;
  w.AddKeyTable();
  w.AddEntry("USERSCRN", archive::ScreenImage(std::string(4000, '\0')));
  w.AddEntry("NOTES", archive::TextEntry({"notes"}));
  // Code 27 is reported by its name, Esc, and the column 81 is one past the last. The row is
  // valid, so this definition gives a single finding.
  w.AddKey(27, archive::kGotoXY, "81", "1");
  const std::string bytes = w.Build();
  // The expected lines also pin the order: the finding on the key definition comes before the one
  // on the entry.
  CheckReport report = CheckArchiveFile(bytes, "a.wad", Options());
  EXPECT_TRUE(report.errors);
  EXPECT_EQ(report.lines,
            (std::vector<std::string>{
                "a.wad: key Esc (definition 1): error: GotoXY's column is 81, outside 1..80: the "
                "shell stops with Errorlevel 5 (an argument out of range)",
                "a.wad: entry NOTES: warning: nothing reaches it: no key definition that runs "
                "names it"}));
  // Bytes that are no archive give one report line in place of findings, so a caller need not test
  // the magic beforehand.
  report = CheckArchiveFile("UKOX", "b.wad", Options());
  EXPECT_EQ(report.lines,
            (std::vector<std::string>{"b.wad: error: is not a WAD archive (it does not begin with "
                                      "\"UKOR\"), so the shell stops at start-up"}));
}

// The demo and the starter of wadpack new, as manifest and as archive.
TEST_F(Check, TheDemoAndTheStarterGiveNone) {
  BuildOptions options;
  // Unlike the fixtures above, the demo and the starter are checked against the real PATH. getenv
  // gives null where the variable is not set, hence the fallback.
  const char* path = std::getenv("PATH");
  options.check.path = path ? path : "/usr/bin:/bin";
  WriteStarter("starter");
  // The demo comes from the source tree, while the starter is the copy just written into the
  // scratch folder.
  for (const std::filesystem::path& manifest :
       {std::filesystem::path(WADSHELL_SOURCE_DIR) / "demo/archive.toml",
        std::filesystem::path("starter/archive.toml")}) {
    SCOPED_TRACE(manifest.string());
    BuildResult r = BuildFromManifest(manifest, options);
    ASSERT_TRUE(r.ok()) << r.errors[0];
    EXPECT_TRUE(r.report.empty()) << r.report[0];
    // The built bytes are checked once more as an archive, because that way in starts from the
    // directory and not from the manifest; both must find nothing.
    CheckReport report = CheckArchiveFile(r.archive, "made.wad", options.check);
    EXPECT_FALSE(report.errors);
    EXPECT_TRUE(report.lines.empty()) << report.lines[0];
  }
}

// check is a second model of the shell; this holds the two together. Every
// defect fixture above is played through the real shell on the in-memory
// host (as wadpack play does): once without a key, and once for each key the
// key table defines, the run ending when the keys run out. Each run must end
// with exactly the Errorlevel check predicts for it, 0 where it predicts none.
//
// Check's prediction for a run: the first Errorlevel among, in the order the
// shell meets them, the user screen it shows at start-up, the start-up
// definitions, the definitions of the key pressed, each in table order.
// A definition's Errorlevel is that of its first finding naming one; a run
// plays in a folder that holds only the archive, so a warning's comes true.
int Predicted(const std::vector<Finding>& findings, const ArchiveContents& contents,
              std::optional<int> pressed) {
  // Definitions are numbered from 1 in table order. Findings with Errorlevel 0 are passed over, so
  // a mere warning does not hide a later one that stops the run.
  auto definition_error = [&](int definition) {
    for (const Finding& f : findings)
      if (f.definition == definition && f.errorlevel != 0) return f.errorlevel;
    return 0;
  };
  // The kind is tested first, so entries is indexed only for findings on a fixed screen. The name
  // test then leaves out fixed screens other than USERSCRN, which are not shown at start-up. Entry
  // numbers count from 1, hence the - 1.
  for (const Finding& f : findings)
    if (f.kind == FindingKind::kFixedScreen && f.errorlevel != 0 &&
        contents.entries[f.entry - 1].directory.TrimmedName() == archive::kUserScreenName)
      return f.errorlevel;
  // Key code 0 marks the start-up definitions, so they are looked through before those of the
  // pressed key. For GotoXY "1", "26" under key 1, the run without a key predicts 0 and the run
  // with key 1 predicts 5.
  for (std::optional<int> key : {std::optional<int>(0), pressed}) {
    if (!key) continue;
    for (std::size_t i = 0; i < contents.keys.size(); ++i)
      if (contents.keys[i].key_code == *key)
        if (int e = definition_error(static_cast<int>(i) + 1)) return e;
  }
  // Also the answer for archives the shell refuses at start-up: the fixtures without a usable key
  // table name no Errorlevel.
  return 0;
}

// Plays the archive for each run and compares the shell's Errorlevel with check's.
void ExpectTheShellAgrees(const std::string& name, const std::string& bytes,
                          const std::vector<Finding>& findings) {
  const ArchiveContents contents = ReadArchive(bytes, name);
  // The first run presses no key of the table, so it covers the user screen and the start-up
  // definitions alone.
  std::vector<std::optional<int>> runs = {std::nullopt};
  // Code 0 is left out because start-up definitions run without a key. A code with several
  // definitions is played once, since one press runs its whole chain.
  for (const archive::KeyDefinition& k : contents.keys)
    if (k.key_code >= 1 && k.key_code <= 255 &&
        std::find(runs.begin(), runs.end(), k.key_code) == runs.end())
      runs.push_back(k.key_code);
  for (std::optional<int> key : runs) {
    // The sound card's interrupt first, as a user answers it.
    std::vector<TapeStep> tape(1);
    tape[0].key = console::Key('5');
    tape[0].line = 1;
    if (key) {
      // The second step starts as a copy of the first, so its other fields stay the same and only
      // key and line change.
      tape.push_back(tape[0]);
      tape[1].key = console::Key(static_cast<char>(*key));
      tape[1].line = 2;
    }
    // The archive is played from its bytes, independent of the scratch folder the manifest was
    // built in.
    const PlayOutcome outcome = PlayTape(bytes, tape, {});
    EXPECT_EQ(outcome.error_number, Predicted(findings, contents, key))
        << name << ", " << (key ? "key " + KeyText(*key) : "no key");
  }
}

TEST_F(Check, EveryDefectFixtureEndsInTheShellAsCheckPredicts) {
  for (const ManifestCase& c : ManifestCases()) {
    WriteFile("menu.txt", c.menu);
    WriteFile("m.toml", c.manifest.rfind(kKeysFirst, 0) == 0 ? c.manifest : kBase + c.manifest);
    BuildOptions options;
    // The same options as in the findings test, so the predictions rest on the findings already
    // checked there.
    options.check = Options(c.web);
    options.force = true;  // what check finds is built all the same
    BuildResult r = BuildFromManifest("m.toml", options);
    // Without an archive there is nothing to play. The assertion names the case, as no trace is
    // set in this loop.
    ASSERT_FALSE(r.archive.empty()) << c.name;
    ExpectTheShellAgrees(c.name, r.archive, r.findings);
  }
  // These archives need no forcing: the writer stores the damage as told, and check only reads the
  // result.
  for (const ArchiveCase& c : ArchiveCases()) {
    const std::string bytes = ArchiveOf(c);
    const ArchiveContents contents = ReadArchive(bytes, "a.wad");
    ExpectTheShellAgrees(c.name, bytes,
                         CheckArchive(bytes, contents, Options(), ArchiveCitations(contents)));
  }
}

}  // namespace
}  // namespace tools
