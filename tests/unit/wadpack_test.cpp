// The authoring tool's library: manifests, unpacking, screen sources and rendering.
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "archive/key_table.h"
#include "archive/wad_format.h"
#include "archive/writer.h"
#include "test_support.h"
#include "tools/atomic_output.h"
#include "tools/make/archive_reader.h"
#include "tools/make/build.h"
#include "tools/make/check.h"
#include "tools/make/export.h"
#include "tools/make/list.h"
#include "tools/make/names.h"
#include "tools/make/screen_sources.h"
#include "tools/make/unpack.h"
#include "tools/media/render.h"

namespace tools {
namespace {

using testing_support::ScratchFolder;

// The counter is an int because an 8-bit char cannot count to 256. Byte n sits at index n, so
// substr(240, 16) is exactly the bytes 0xF0 to 0xFF; the tests cut their pieces out on that
// footing.
std::string AllBytes() {
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  return bytes;
}

// Cells with every character code and attribute, so nothing is lost unseen.
std::string BusyCells() {
  // 2000 cells of two bytes make the 4000 bytes of one 80 x 25 screen.
  std::string cells;
  for (int i = 0; i < 2000; ++i) {
    cells += static_cast<char>(i % 256);
    // 7 shares no factor with 256, so i * 7 passes through all 256 attributes in every 256 cells,
    // in another order than the characters. A mix-up of the two bytes of a cell therefore shows in
    // a comparison.
    cells += static_cast<char>((i * 7) % 256);
  }
  return cells;
}

// Rows and columns count from 1 and cells run row by row, two bytes each. Row 25, column 80 gives
// (24 * 80 + 79) * 2 = 3998, the last cell of a 4000-byte screen. An offset beyond the end of the
// cells makes substr throw.
std::string CellAt(const std::string& cells, int row, int column) {
  return cells.substr(((row - 1) * 80 + (column - 1)) * 2, 2);
}
// The braces matter: they build a string of these two characters, while parentheses would take the
// first one as a repeat count. The attribute is an int so that values above 127 can be written
// plainly, such as 0x9C.
std::string Cell(char ch, int attr) { return std::string{ch, static_cast<char>(attr)}; }
// Picks the even bytes, the character codes, and drops the attributes. The result is 80 code page
// bytes, not UTF-8, so it compares directly with ASCII text only.
std::string RowText(const std::string& cells, int row) {
  std::string text;
  for (int column = 1; column <= 80; ++column) text += cells[((row - 1) * 80 + column - 1) * 2];
  return text;
}

// A SAUCE record as art editors append it.
struct SauceFields {
  // Designated initializers must follow the order of declaration, so a test that sets comments and
  // title has to name comments first. The defaults describe an ANSI file (data type 1, file type
  // 1) of 80 x 25.
  int data_type = 1, file_type = 1, width = 80, rows = 25, flags = 0, comments = 0;
  std::string title{}, artist{}, group{};
  std::string date = "20240101", font{};
};
// The record comes to 128 bytes: 7 for the mark and version, 35 + 20 + 20 + 8 for the texts, 4 for
// the file size, 2 for the types, 8 for four words, 2 for comment count and flags, and 22 for the
// font. A comment block or an end-of-file mark is not part of it; callers put those in front.
std::string Sauce(const SauceFields& f) {
  // resize also cuts, so a text longer than its field is shortened and cannot shift the fields
  // behind it.
  auto padded = [](std::string text, std::size_t size) {
    text.resize(size, ' ');
    return text;
  };
  // Little-endian, low byte first: 160 becomes 0xA0 0x00. Holds for 0 to 65535.
  auto word = [](int n) {
    return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)};
  };
  // The file size field is left at zero, so a reader that passes these tests cannot depend on it
  // to find where the art ends.
  std::string record = "SAUCE00" + padded(f.title, 35) + padded(f.artist, 20) +
                       padded(f.group, 20) + padded(f.date, 8) + std::string(4, '\0');
  // For binary art (data type 5) the file type holds half the width: 40 stands for 80 columns and
  // 80 for 160. The width word counts for ANSI files.
  record += static_cast<char>(f.data_type);
  record += static_cast<char>(f.file_type);
  record += word(f.width) + word(f.rows) + word(0) + word(0);
  // In the record the comment count comes before the flags, the reverse of the order in
  // SauceFields.
  record += static_cast<char>(f.comments);
  record += static_cast<char>(f.flags);
  std::string font = f.font;
  // The font is filled up with NULs, not with blanks like the texts before it, because a font name
  // ends at its first NUL.
  font.resize(22, '\0');
  return record + font;
}

// What a round trip must keep: names, reserved bytes and data of every entry
// but the key table, and each definition's code, command and argument values.
void ExpectSameArchive(const std::string& a, const std::string& b) {
  ArchiveContents x = ReadArchive(a, "a"), y = ReadArchive(b, "b");
  // An ASSERT in a helper returns from the helper alone; the calling test goes on. It is needed
  // here because the loop below indexes both lists with one counter.
  ASSERT_EQ(x.entries.size(), y.entries.size());
  for (std::size_t i = 0; i < x.entries.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i + 1));
    EXPECT_EQ(x.entries[i].directory.name, y.entries[i].directory.name);
    EXPECT_EQ(x.entries[i].directory.reserved, y.entries[i].directory.reserved);
    // key_table_slot counts from 1 and i from 0. The key table's raw bytes are left out because
    // the bytes of an argument field behind its counted length may differ between two equal
    // definitions; the loop over the keys compares what counts.
    if (static_cast<int>(i) + 1 != x.key_table_slot) {
      EXPECT_EQ(x.entries[i].data, y.entries[i].data);
    }
  }
  EXPECT_EQ(x.key_table_slot, y.key_table_slot);
  ASSERT_EQ(x.keys.size(), y.keys.size());
  for (std::size_t j = 0; j < x.keys.size(); ++j) {
    SCOPED_TRACE("key " + std::to_string(j + 1));
    EXPECT_EQ(x.keys[j].key_code, y.keys[j].key_code);
    EXPECT_EQ(x.keys[j].command, y.keys[j].command);
    // CountedValue reduces the field to the characters its length byte covers, so unused filler
    // does not make two arguments differ.
    EXPECT_EQ(archive::CountedValue(x.keys[j].Argument1Text()),
              archive::CountedValue(y.keys[j].Argument1Text()));
    EXPECT_EQ(archive::CountedValue(x.keys[j].Argument2Text()),
              archive::CountedValue(y.keys[j].Argument2Text()));
  }
}

// The build's own warnings, without those of the checks it runs (which
// tests/unit/check_test.cpp tests): in a build that succeeded every finding
// of theirs warns, after the build's own.
std::vector<std::string> OwnWarnings(const BuildResult& r) {
  // With three warnings and two findings, the first warning alone is returned. This needs a build
  // that succeeded: in a failed one the findings are not at the end of the warnings, and the
  // subtraction could reach before their start.
  return {r.warnings.begin(), r.warnings.end() - static_cast<std::ptrdiff_t>(r.findings.size())};
}

// RoundTrip and Build are the two ways the tests reach the builder: the first goes from archive
// bytes through a folder on disk and back with checks overruled, the second from manifest text
// with the checks in force.
class Wadpack : public ScratchFolder {
 protected:
  // Unpacks into a folder and builds the manifest again, whatever the checks find.
  static std::string RoundTrip(const std::string& archive, const std::string& folder) {
    // The name "in.wad" serves for messages alone; the archive comes from memory. A folder used
    // before is written over, and since the new manifest names its own sources, files left from an
    // earlier trip do not enter the build.
    WriteUnpacked(UnpackArchive(archive, "in.wad"), folder);
    BuildOptions forced;
    // The archives of these tests hold commands and names on purpose that the checks count as
    // mistakes. Without force such findings would fail the build and nothing could be compared.
    forced.force = true;
    BuildResult again = BuildFromManifest(folder + "/archive.toml", forced);
    EXPECT_TRUE(again.ok()) << (again.errors.empty() ? "" : again.errors[0]);
    // After a failed build this is an empty string, so the caller's comparison fails too, beside
    // the message from the expectation above.
    return again.archive;
  }
  static BuildResult Build(const std::string& manifest) {
    // The fixed name is why the expected messages start with "m.toml:" and a line of the text
    // passed in. Each call replaces the manifest of the call before.
    WriteFile("m.toml", manifest);
    return BuildFromManifest("m.toml");
  }
};

TEST_F(Wadpack, WriterArchiveSurvivesUnpackAndBuild) {
  archive::WadWriter w;
  // The length is given because the text holds a NUL: 11 letters and blank, the NUL and 0xFF make
  // 13. Without it the entry would end at "bytes".
  w.AddEntry("FIRST", std::string("plain bytes\0\xFF", 13));
  int keys = w.AddKeyTable();
  w.SetReserved(keys, "R\0\x01\xFE");
  w.AddEntry("SCREEN", archive::ScreenImage(BusyCells()));
  std::string odd_image = archive::ScreenImage(BusyCells());
  odd_image[0] = 'X';  // an unusual identification byte is kept
  w.AddEntry("ODDIMAGE", odd_image);
  w.AddEntry("NOTSCRN", std::string(4007, 'z'));  // the size of a screen, not its header
  // All 256 byte values do not fit into one text line, which holds at most 255, so they are split
  // into 200 and 56.
  std::vector<std::string> lines = {"", AllBytes().substr(0, 200), AllBytes().substr(200),
                                    "ends in blanks  ", "\r\n~"};
  // The count of 9 takes in the literal's own closing NUL, so the header ends in a NUL and holds
  // another in its middle.
  w.AddEntry("MANUAL", archive::TextEntry(lines, std::string("hd\0\x1F\xFF  x", 9)));
  w.AddEntry("ALMOST", archive::TextEntry({"a", "b"}) + "!");  // not quite a text entry
  int odd = w.AddEntry("x", "");
  // The raw name fills all eight bytes: blanks at both ends, a NUL inside, and a quote and a
  // backslash, which the manifest has to escape.
  w.SetRawName(odd, std::string(" lo\0w\"\\ ", 8));
  w.AddEntry("SAME", "1");
  w.AddEntry("SAME", "2");  // two entries of one name give two source files
  w.AddEntry("EMPTY", "");
  // A mix of codes that have a name (0 is startup, 13 Enter), a lower-case letter, which the
  // manifest accepts as a number but not as "a", and 300 and -1, which lie outside one byte.
  for (int code :
       {0, 8, 9, 13, 27, 32, int{'A'}, int{'a'}, int{'"'}, int{'~'}, 127, 200, 255, 300, -1})
    w.AddKey(code, 5, "", "code");
  // 1 and 12 are the first and last commands with a name; 0, 13 and -7 have none and must come
  // through the manifest as numbers.
  for (int command : {0, 1, 12, 13, -7}) w.AddKey('C', command, "first", "second");
  w.AddKey('B', 5, AllBytes().substr(0, 14), AllBytes().substr(240, 16) + "\"\\");
  // 14 and 40 bytes fill the two argument fields to their limits, so an off-by-one in either
  // length would cut a value here.
  w.AddKey('B', 5, AllBytes().substr(14, 14), AllBytes().substr(100, 40));
  // A length byte beyond the field reads the rest of the field; filler is garbage.
  archive::KeyDefinition raw;
  raw.key_code = 'R';
  raw.command = 2;
  raw.argument1.fill('\x07');
  raw.argument1[0] = static_cast<char>(200);
  raw.argument2.fill('\0');
  // The length 3 covers "ls " with its closing blank. The blank is part of the value and has to
  // survive, while the zeros behind it are filler.
  raw.argument2[0] = 3;
  raw.argument2[1] = 'l';
  raw.argument2[2] = 's';
  raw.argument2[3] = ' ';
  w.AddRawKey(raw);
  std::string original = w.Build();

  std::string rebuilt = RoundTrip(original, "out");
  // Compared by meaning and not by bytes: the garbage filler of the raw key above is not carried
  // through the manifest.
  ExpectSameArchive(original, rebuilt);
  // A rebuilt archive is in the tool's own form, so a second trip is byte for byte.
  EXPECT_EQ(RoundTrip(rebuilt, "out2"), rebuilt);
  // The source files are the forms an author edits.
  // A screen is binary art whose SAUCE record says 80 x 25, so art tools draw it as it is.
  const std::string screen = ReadFile("out/screen.bin");
  EXPECT_EQ(screen.substr(0, 4000), BusyCells());
  std::optional<SauceRecord> sauce = ReadSauce(screen);
  ASSERT_TRUE(sauce);
  // The art size takes in the end-of-file mark: 4000 bytes of cells and the mark at index 4000.
  EXPECT_EQ(sauce->art_size, 4001u);
  EXPECT_EQ(screen[4000], kEndOfFileMark);
  EXPECT_EQ(sauce->width, 80);
  EXPECT_EQ(sauce->info[0], 80);
  EXPECT_EQ(sauce->info[1], 25);
  EXPECT_EQ(ReadFile("out/oddimage.img"), odd_image);
  // It has the size of a screen image but not the header, so it is unpacked as plain data and not
  // stripped to cells.
  EXPECT_EQ(ReadFile("out/notscrn.dat"), std::string(4007, 'z'));
  EXPECT_TRUE(std::filesystem::exists("out/same.dat"));
  EXPECT_TRUE(std::filesystem::exists("out/same-2.dat"));
  std::string manual = ReadFile("out/manual.txt");
  // Blanks at a line's end stay. The bytes 13 and 10 inside a line are written as the signs the
  // code page shows for them, ♪ and ◙, so they do not split the line when the file is read again.
  EXPECT_TRUE(manual.ends_with("\nends in blanks  \n♪◙~\n")) << manual;
}

// Entries of one name are numbered on past every name already taken, by
// entries before them or by the numbering itself.
TEST(Unpack, SameNamedEntriesAreNumberedPastTakenNames) {
  archive::WadWriter w;
  w.AddKeyTable();
  // In order: A gets a.dat and A-2 gets a-2.dat; the second A finds a-2 taken and becomes a-3.dat,
  // the third a-4.dat. Now the first A-3 finds a-3.dat gone and becomes a-3-2.dat, the second
  // a-3-3.dat. ARCHIVE does not clash with the manifest, whose extension differs.
  for (const char* name : {"A", "A-2", "A", "A", "A-3", "A-3", "ARCHIVE"}) w.AddEntry(name, "x");
  w.AddEntry("A", archive::TextEntry({"a"}));  // another kind, its own extension
  std::vector<std::string> names;
  for (const auto& [name, bytes] : UnpackArchive(w.Build(), "in.wad")) names.push_back(name);
  // The names come sorted, not in archive order. A hyphen sorts before a dot, which puts
  // "a-3-2.dat" before "a-3.dat" and both before "a.dat".
  EXPECT_EQ(names,
            (std::vector<std::string>{"a-2.dat", "a-3-2.dat", "a-3-3.dat", "a-3.dat", "a-4.dat",
                                      "a.dat", "a.txt", "archive.dat", "archive.toml"}));
}

TEST_F(Wadpack, CodePageNamesShowInUtf8) {
  archive::WadWriter w;
  w.AddKeyTable();
  // Code page 437 bytes: 0x9A is Ü, 0x90 É, 0x9C £, and the last name is three box-drawing
  // characters. "A/B\x01" has two characters that cannot stay in a file name.
  for (const char* name : {"M\x9ASIK", "CAF\x90", "\x9C", "A/B\x01", "\xC9\xCD\xBB"})
    w.AddEntry(name, name);
  w.AddKey('M', 3, "M\x9ASIK", "M\x9ASIK.TXT");
  std::string original = w.Build();
  UnpackedFiles files = UnpackArchive(original, "in.wad");
  // File names are UTF-8 and in lower case beyond ASCII too: Ü becomes ü and É becomes é. The
  // slash and the control character each become an underscore.
  for (const char* file : {"m\xC3\xBCsik.dat", "caf\xC3\xA9.dat", "\xC2\xA3.dat", "a_b_.dat",
                           "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97.dat"})
    EXPECT_TRUE(files.count(file)) << file;
  // Equal to the byte, which shows that the changed file names do not reach the archive: the
  // manifest carries the stored names on their own.
  EXPECT_EQ(RoundTrip(original, "out"), original);
  std::string listing = ListArchive(original, "in.wad");
  // The listing keeps the stored upper case, Ü as 0xC3 0x9C, where the unpacked file name above
  // has ü as 0xC3 0xBC.
  EXPECT_NE(listing.find("\"M\xC3\x9CSIK\""), std::string::npos) << listing;
  EXPECT_NE(listing.find("\"M\xC3\x9CSIK.TXT\""), std::string::npos) << listing;
}

TEST_F(Wadpack, DamagedDirectoriesAreToldNotInvented) {
  // Builds a sound archive and then overrides the position and size that the directory states for
  // entry 2, leaving its three bytes of data as they are. The true position is 109: 8 bytes of
  // header, 2 * 20 of directory and 60 of an empty key table, counted from 1.
  auto archive_with = [](std::int32_t position, std::int32_t size) {
    archive::WadWriter w;
    w.AddKeyTable();
    w.AddEntry("DATA", "abc");
    w.SetPosition(2, position);
    w.SetSize(2, size);
    return w.Build();
  };
  // A few bytes past the end read as zero, as extraction reads them.
  std::string short_tail = archive_with(109, 13);
  EXPECT_NE(ListArchive(short_tail, "in.wad").find("other data (10 bytes past the end)"),
            std::string::npos);
  EXPECT_EQ(UnpackArchive(short_tail, "in.wad").at("data.dat"),
            std::string("abc") + std::string(10, '\0'));
  struct Case {
    std::string archive;
    std::string error;
  };
  archive::WadWriter many_keys;
  many_keys.AddKeyTable();
  // Sets the stated count alone; no definitions are added. The count has to be refused before
  // anything tries to read 150 of them.
  many_keys.key_count = 150;
  // Positions count from 1, which makes 0 as impossible as a negative size. 3 << 20 is 3145728,
  // and less the three bytes present it gives the 3145725 of the message. A short overrun is
  // filled with zeros, as tested above; this one is an error.
  const std::vector<Case> cases = {
      {archive_with(109, -1),
       "in.wad: entry 2 (DATA) has size -1 at position 109, which no file can hold"},
      {archive_with(0, 3),
       "in.wad: entry 2 (DATA) has size 3 at position 0, which no file can hold"},
      {archive_with(109, 3 << 20),
       "in.wad: entry 2 (DATA) reaches 3145725 bytes past the end of the archive"},
      {many_keys.Build(),
       "in.wad: its key table lists 150 definitions; the shell refuses more than 99"},
      {std::string("UKOR\0\0\0\0", 8), "in.wad: lists 0 entries; the shell takes 1 to 2000"},
  };
  // The try and catch compare the whole message, which EXPECT_THROW cannot do. ADD_FAILURE is
  // reached when nothing was thrown.
  for (const Case& c : cases) {
    try {
      UnpackArchive(c.archive, "in.wad");
      ADD_FAILURE() << "no error for " << c.error;
    } catch (const ToolError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

TEST_F(Wadpack, DemoSurvivesBuildUnpackBuild) {
  BuildResult demo =
      BuildFromManifest(std::filesystem::path(WADSHELL_SOURCE_DIR) / "demo/archive.toml");
  // What is streamed into an assertion is evaluated when it fails and not otherwise, so errors[0]
  // is not read from the empty list of a good build. The tests below use the same form.
  ASSERT_TRUE(demo.ok()) << demo.errors[0];
  EXPECT_TRUE(demo.warnings.empty()) << demo.warnings[0];
  EXPECT_EQ(RoundTrip(demo.archive, "demo"), demo.archive);
  // Its title rides in the key table header's spare bytes, which the shell never reads.
  ArchiveContents titled = ReadArchive(demo.archive, "demo");
  EXPECT_EQ(StoredTitle(titled), "wadshell demo");
  // The count stated in the key table must agree with the definitions actually read.
  EXPECT_EQ(titled.listed_keys, static_cast<int>(titled.keys.size()));
  // The demo uses at least ten of the twelve commands, start-up events among them.
  ArchiveContents c = ReadArchive(demo.archive, "demo");
  std::set<int> commands;
  bool startup = false;
  for (const archive::KeyDefinition& k : c.keys) {
    commands.insert(k.command);
    // Key code 0 marks a start-up event: no key is pressed for it.
    startup = startup || k.key_code == 0;
  }
  EXPECT_GE(commands.size(), 10u);
  EXPECT_TRUE(startup);
  for (const char* name : {"USERSCRN", "EXITSCRN"}) {
    // Both conditions must hold for the same entry: an entry of that name with other data does not
    // count as the screen.
    bool found = false;
    for (const ArchiveEntry& e : c.entries)
      found = found || (e.directory.TrimmedName() == name && e.kind == EntryKind::kScreenImage);
    EXPECT_TRUE(found) << name;
  }
}

TEST_F(Wadpack, ManifestBuildsEachKindOfSource) {
  WriteFile("cells.bin", BusyCells());
  WriteFile("image.img", archive::ScreenImage(BusyCells()));
  // 1;33 is bright yellow, attribute 0x0E on the default black.
  WriteFile("art.ans", "\x1b[1;33mHi");
  WriteFile("menu.txt", "~H~mTop\nSecond\n");
  WriteFile("notes.txt", "caf\xC3\xA9 \xE2\x95\x94\r\nline two\n");
  // Five bytes with a NUL first; the explicit length keeps them from becoming an empty string.
  WriteFile("blob", std::string("\0\x01raw", 5));
  // None of the four screens states a format, so the build has to tell bare cells, a memory image,
  // ANSI art and markup text apart by itself. The key table stands in the middle and without a
  // name, and the keys give commands and arguments both as words and as numbers.
  BuildResult r = Build(R"(
[[entry]]
name = "A"
type = "screen"
source = "cells.bin"
[[entry]]
name = "B"
type = "screen"
source = "image.img"
[[entry]]
name = "C"
type = "screen"
source = "art.ans"
[[entry]]
name = "D"
type = "screen"
source = "menu.txt"
colours = [14, 4]
[[entry]]
type = "keys"
reserved = "ab"
[[entry]]
name = "NOTES"
type = "text"
source = "notes.txt"
header = "Notes"
[[entry]]
name = "BLOB"
type = "file"
source = "blob"
[[key]]
key = "startup"
command = "ShowScreen"
arg1 = "A"
[[key]]
key = "Ctrl-Q"
command = 4
arg1 = 10
arg2 = "5"
[[key]]
key = 200
command = "confirm"
)");
  ASSERT_TRUE(r.ok()) << r.errors[0];
  ArchiveContents c = ReadArchive(r.archive, "out");
  ASSERT_EQ(c.entries.size(), 7u);
  EXPECT_EQ(c.entries[0].data, archive::ScreenImage(BusyCells()));
  EXPECT_EQ(c.entries[1].data, archive::ScreenImage(BusyCells()));
  std::string art = archive::ScreenCells(c.entries[2].data);
  EXPECT_EQ(CellAt(art, 1, 1), Cell('H', 0x0E));
  std::string menu = archive::ScreenCells(c.entries[3].data);
  // The markup's own codes replace the starting colours: 0x1F is bright white on blue.
  EXPECT_EQ(CellAt(menu, 1, 1), Cell('T', 0x1F));
  EXPECT_EQ(CellAt(menu, 2, 1), Cell('S', 0x1F));
  // colours = [14, 4] is foreground 14 on background 4, and 4 * 16 + 14 = 0x4E. Cells the text
  // does not reach keep it.
  EXPECT_EQ(CellAt(menu, 25, 80), Cell(' ', 0x4E));  // cleared in the colours given
  EXPECT_EQ(c.key_table_slot, 5);
  // Reserved text shorter than its field is followed by NULs.
  EXPECT_EQ(std::string(c.entries[4].directory.reserved.data(), 4), std::string("ab\0\0", 4));
  // The UTF-8 source is turned into code page bytes, é into 0x82 and ╔ into 0xC9, and the CR of a
  // CR LF line end does not become part of the line.
  EXPECT_EQ(c.entries[5].data, archive::TextEntry({"caf\x82 \xC9", "line two"}, "Notes"));
  EXPECT_EQ(c.entries[6].data, std::string("\0\x01raw", 5));
  ASSERT_EQ(c.keys.size(), 3u);
  EXPECT_EQ(c.keys[0].key_code, 0);
  EXPECT_EQ(c.keys[0].command, 1);
  // Q is the 17th letter, so Ctrl-Q is code 17.
  EXPECT_EQ(c.keys[1].key_code, 17);
  // A number given as an argument is stored as its decimal digits, just as if it had been quoted.
  EXPECT_EQ(archive::CountedValue(c.keys[1].Argument1Text()), "10");
  EXPECT_EQ(archive::CountedValue(c.keys[1].Argument2Text()), "5");
  EXPECT_EQ(c.keys[2].key_code, 200);
  // "confirm" in lower case is found as command 12: command names are read without regard to case.
  EXPECT_EQ(c.keys[2].command, 12);
}

TEST_F(Wadpack, ManifestMistakesAreOneLineEach) {
  // One byte short of a full screen, so the last row is incomplete. Several cases below also use
  // it simply as a source that exists.
  WriteFile("short.bin", std::string(3999, ' '));
  WriteFile("long.txt", "ok\n" + std::string(256, 'x') + "\n");
  // 25 line ends put the last text on row 26, one below the screen.
  WriteFile("tall.txt", std::string(25, '\n') + "row 26");
  WriteFile("latin1.txt", "caf\xE9");
  WriteFile("deep.ans", "\x1b[26;1Hx");
  WriteFile("euro.txt", "fine\nits \xE2\x82\xAC sign\n");
  WriteFile("overlong.txt", "a/\xC0\xAF");  // an overlong "/"
  WriteFile("wide.ans", "art\x1a" + Sauce({.data_type = 1, .file_type = 1, .width = 160}));
  // File type 80 means 160 columns. 320 bytes are whole rows at either width, so the size raises
  // no doubt and the record alone gives the width away.
  WriteFile("wide.bin", std::string(320, 'x') + "\x1a" + Sauce({.data_type = 5, .file_type = 80}));
  const std::string keys = "[[entry]]\ntype = \"keys\"\n";
  struct Case {
    std::string manifest;
    std::string error;
  };
  // Each manifest is meant to hold a single mistake, as the loop demands exactly one error. The
  // expected text may be just the beginning of the message, which is what lets one case give
  // "m.toml:3: " alone.
  std::vector<Case> cases = {
      {keys + "[[key]]\nkey = \"A\"\ncommand = \"Jump\"\n",
       "m.toml:5: unknown command \"Jump\" (ShowScreen, RunProgram, ExtractFile, GotoXY, "
       "PrintText, InputLine, RunWithInput, Pause, WaitKey, ViewText, PlayMusic, Confirm, or a "
       "number)"},
      {keys + "[[key]]\nkey = \"F1\"\ncommand = \"WaitKey\"\n",
       "m.toml:4: unknown key \"F1\" (one character, Enter, Esc, Tab, Backspace, Space, "
       "Ctrl-A..Ctrl-Z, startup, or a number)"},
      {keys + "[[key]]\nkey = \"a\"\ncommand = \"WaitKey\"\n",
       "m.toml:4: key \"a\" never runs: the shell upper-cases keys before matching; write \"A\" "
       "(it runs for both cases)"},
      {keys + "[[key]]\nkey = \"A\"\ncommand = \"ShowScreen\"\narg1 = \"FIFTEEN_LETTERS\"\n",
       "m.toml:6: arg1 is 15 characters long; the field holds 14"},
      {keys + "[[key]]\nkey = \"A\"\ncommand = \"PrintText\"\narg2 = \"" + std::string(41, 'x') +
           "\"\n",
       "m.toml:6: arg2 is 41 characters long; the field holds 40"},
      {keys + "[[entry]]\nname = \"T\"\ntype = \"text\"\nsource = \"long.txt\"\n",
       "long.txt:2: line of 256 characters; a text entry line holds at most 255"},
      {keys + "[[entry]]\nname = \"S\"\ntype = \"screen\"\nsource = \"short.bin\"\n",
       "short.bin: holds 3999 bytes of cells; binary art is whole rows of 160 bytes (80 cells of "
       "2 bytes)"},
      {keys + "[[entry]]\nname = \"S\"\ntype = \"screen\"\nsource = \"tall.txt\"\n",
       "tall.txt:26: a screen has 25 rows; this line would scroll it"},
      {keys + "[[entry]]\nname = \"S\"\ntype = \"screen\"\nsource = \"deep.ans\"\n",
       "deep.ans: the art is 26 rows tall; a screen shows 25: choose them with rows = [first, "
       "first + 24], or make a screen of every 25 with pages = \"NAME\" instead of name"},
      {keys + "[[entry]]\nname = \"S\"\ntype = \"screen\"\nsource = \"deep.ans\"\nrows = [2, 25]\n",
       "m.toml:7: \"rows\" must be [first, first + 24]: the 25 rows of the picture a screen shows, "
       "counted from 1"},
      {keys + "[[entry]]\nname = \"S\"\ntype = \"screen\"\nsource = \"deep.ans\"\nrows = [3, 27]\n",
       "m.toml:7: rows = [3, 27] go below the art, which is 26 rows tall: the last 25 are [2, 26]"},
      {keys + "[[entry]]\nname = \"S\"\ntype = \"screen\"\nsource = \"tall.txt\"\nrows = [1, 25]\n",
       "m.toml:7: \"rows\" belongs to ansi and cells screens"},
      {keys + "[[entry]]\nname = \"S\"\ntype = \"file\"\nsource = \"deep.ans\"\npages = \"P\"\n",
       "m.toml:7: \"pages\" belongs to screen entries"},
      {keys + "[[entry]]\nname = \"S\"\ntype = \"screen\"\nsource = \"deep.ans\"\npages = \"P\"\n",
       "m.toml:7: an entry with \"pages\" has no \"name\": its screens are named P1, P2 and so "
       "on"},
      {keys + "[[entry]]\ntype = \"screen\"\nsource = \"deep.ans\"\npages = \"PICTURES\"\n",
       "m.toml:6: pages = \"PICTURES\" names screen 1 \"PICTURES1\", 9 characters; a name holds 8"},
      {keys +
           "[[entry]]\ntype = \"screen\"\nsource = \"deep.ans\"\npages = \"P\"\nrows = [1, 25]\n",
       "m.toml:7: \"rows\" and \"pages\" exclude each other: rows takes one screen of the picture, "
       "pages all of them"},
      {keys +
           "[[entry]]\ntype = \"screen\"\nsource = \"deep.ans\"\npages = \"P\"\nreserved = \"x\"\n",
       "m.toml:7: \"reserved\" cannot go with \"rows\" or \"pages\" on a picture taller than a "
       "screen: its screens keep there which rows they show"},
      {keys + "[[entry]]\nname = \"S\"\ntype = \"screen\"\nsource = \"wide.ans\"\n",
       "wide.ans: its SAUCE record says the art is 160 columns wide; a screen shows 80"},
      {keys + "[[entry]]\nname = \"S\"\ntype = \"screen\"\nsource = \"wide.bin\"\n",
       "wide.bin: its SAUCE record says the art is 160 columns wide; a screen shows 80"},
      {keys + "[[entry]]\nname = \"S\"\ntype = \"screen\"\nformat = \"image\"\nsource = "
              "\"short.bin\"\n",
       "short.bin: is not a memory image of the text screen (4007 bytes: a 7-byte header for "
       "B800:0000 with length 4000, then the cells); it holds 3999 bytes"},
      {keys + "[[entry]]\nname = \"T\"\ntype = \"text\"\nsource = \"latin1.txt\"\n",
       "latin1.txt:1: column 4: byte 0xE9 is not UTF-8"},
      {keys + "[[entry]]\nname = \"T\"\ntype = \"text\"\nsource = \"euro.txt\"\n",
       "euro.txt:2: column 5: \"\xE2\x82\xAC\" (U+20AC) is not in code page 437"},
      {keys + "[[entry]]\nname = \"T\"\ntype = \"text\"\nsource = \"overlong.txt\"\n",
       "overlong.txt:1: column 3: byte 0xC0 is not UTF-8"},
      {keys +
           "[[key]]\nkey = \"A\"\ncommand = \"PrintText\"\narg2 = \"\xE2\x95\x94 \xE2\x82\xAC\"\n",
       "m.toml:6: arg2, character 3: \"\xE2\x82\xAC\" (U+20AC) is not in code page 437"},
      {keys + "[[entry]]\nname = \"GONE\"\ntype = \"file\"\nsource = \"gone.dat\"\n",
       "m.toml:6: source file \"gone.dat\" not found (looked for gone.dat)"},
      {keys + "[[entry]]\nname = \"NINE_CHAR\"\ntype = \"file\"\nsource = \"short.bin\"\n",
       "m.toml:4: the entry name is 9 characters long; the field holds 8"},
      {keys + "[[entry]]\nname = \"X\"\ntype = \"movie\"\n",
       "m.toml:5: unknown entry type \"movie\" (keys, screen, text or file)"},
      {keys + "[[entry]]\nname = \"X\"\ntype = \"file\"\nsorce = \"a\"\n",
       "m.toml:6: unknown field \"sorce\" in [[entry]] (fields: name, type, source, format, "
       "colours, header, reserved, rows, pages, sauce, font, aspect, ice)"},
      {keys + keys, "m.toml:3: a second key table; the first is at line 1"},
      {"[[entry]]\ntype = \"keys\"\nname = \"KEYS\"\n",
       "m.toml:3: the key table must be named KEYDEF, not \"KEYS\""},
      {"[[key]]\nkey = \"A\"\ncommand = \"WaitKey\"\n",
       "m.toml:1: key definitions but no entry of type \"keys\" to hold them"},
      {"[[entry]]\nname = \"X\"\ntype = \"file\"\nsource = \"short.bin\"\n",
       "m.toml:1: no key table: the shell needs an entry of type \"keys\" (named KEYDEF)"},
      {keys + "[[entry]]\nname = \"KEYDEF\"\ntype = \"file\"\nsource = \"short.bin\"\n",
       "m.toml:3: only the key table may be named KEYDEF after it: the shell loads the last "
       "KEYDEF entry as its key table"},
      {"titel = \"x\"\n" + keys,
       "m.toml:1: unknown setting \"titel\" (a manifest holds a title, [[entry]] and [[key]] "
       "tables)"},
      {"title = 3\n" + keys, "m.toml:1: the title must be a text"},
      {"title = \"\"\n" + keys, "m.toml:1: the title is empty (leave it out for none)"},
      {"title = \"" + std::string(54, 'x') + "\"\n" + keys,
       "m.toml:1: the title is 54 characters long; the field holds 53"},
      // The TOML parser's mistakes, in an author's words.
      {keys + "[[key]]\nkey = \"A\"\ncommand = \"WaitKey\"\narg1 = \"unterminated\n",
       "m.toml:6: a string that does not end on its line: add the closing \""},
      {keys + "[[key]]\nkey = \"A\"\ncommand = 'WaitKey\n",
       "m.toml:5: a string that does not end on its line: add the closing '"},
      {keys + "[[key]]\nkey = \"A\"\ncommand = \"Wait\x01Key\"\n",
       "m.toml:5: a control character in a string: write it as an escape such as \\u0007"},
      {keys + "[[key]]\nkey = \"A\"\ncommand = WaitKey\n",
       "m.toml:5: a value that is neither a \"string\" in quotes, a number, nor true or false"},
      {keys + "[[key]\nkey = \"A\"\n", "m.toml:3: a table header that does not end"},
      {keys + "[[key]]\nkey = \"A\"\nkey = \"B\"\n",
       "m.toml:5: \"key\" is given twice in the same table"},
      {keys + "[[key]]\nkey =\n", "m.toml:4: a setting without a value after ="},
      {keys + "[[key]]\nkey = \"\\q\"\n", "m.toml:4: \"\\q\" is no escape in a \"string\""},
      {keys + "[[key]]\nkey = \"A\" B\n", "m.toml:4: something follows the value on its line"},
      {keys + "[[key]]\nthe key = \"A\"\n", "m.toml:4: a line that is no setting"},
      {keys + "[entry]\n", "m.toml:3: [entry] after [[entry]]: write each one as [[entry]]"},
      {keys + "[[key]]\nkey = \"A\"\ncommand = \"Pause\"\narg1 = 2.5\n",
       "m.toml:6: arg1 must be a whole number or a text"},
      // Characters beyond ASCII only in comments and values (the parser misreads some).
      {keys + "[[key]]\nkey = \"A\"\ncommand = \"WaitKey\"\n\xCC\xA0"
              "arg2 = \"x\"\n",
       "m.toml:6: a character beyond ASCII outside comments and values written as name = \"text\""},
      {keys + "[[key]]\nkey = \"A\"\ncommand = \"PrintText\"\narg2 = \"a\\\xC3\xA9\"\n",
       "m.toml:6: a character beyond ASCII right after a backslash; write it as \\uXXXX"},
      {keys + "[[key]]\nkey = \"A\"\ncommand = \"PrintText\"\narg2 = \"\"\"a\\\n  \xC3\xA9\"\"\"\n",
       "m.toml:7: a character beyond ASCII first after a line-ending backslash"},
      {keys + "[[key]]\nkey = \"A\"\n'\xC3\xA9' = 1\n",
       "m.toml:5: a character beyond ASCII outside comments and values written as name = \"text\""},
      {keys + "[[key]]\nkey = \"A\"\ncommand = \"PrintText\"\narg2 = [\"\xC3\xA9\"]\n",
       "m.toml:6: a character beyond ASCII outside comments and values written as name = \"text\""},
      {keys + "[[key]]\nkey = 0\"\xC3\xA9\"\n",  // no string: the parser reads the word on
       "m.toml:4: a character beyond ASCII outside comments and values written as name = \"text\""},
      // Table headers without a name, on which the parser asserts (a Debug build aborted).
      {"[\n", "m.toml:1: a table header needs a name: [name] or [[name]]"},
      {keys + "  [\r\n", "m.toml:3: a table header needs a name: [name] or [[name]]"},
      {keys + "[[ =]]\n", "m.toml:3: a table header needs a name: [name] or [[name]]"},
      {keys + "[[[x]]]\n", "m.toml:3: a table header needs a name: [name] or [[name]]"},
      {keys + "[#]\n", "m.toml:3: a table header needs a name: [name] or [[name]]"},
      // A } where an array needs a value, on which the parser asserts too.
      {keys + "x = [}]\n", "m.toml:3: a } where the array needs a value or its closing ]"},
      {keys + "x = [1, # one\n  }]\n",
       "m.toml:4: a } where the array needs a value or its closing ]"},
      {keys + "x = {a = [}]}\n", "m.toml:3: a } where the array needs a value or its closing ]"},
      {keys + "x = [{a = 1,}]\n", "m.toml:3: "},  // the parser tells a dangling comma itself
      // What the parser refuses itself, and brackets that begin no header.
      {keys + "[ [x]]\n", "m.toml:3: table header: [[array-of-table]] brackets must be contiguous"},
      {keys + "[]\n", "m.toml:3: table header: tables with blank bare keys"},
      {keys + "[", "m.toml:3: the manifest ends in the middle of a setting"},
      {keys + "[[key]]\nkey = \"A\"\ncommand = \"PrintText\"\narg2 = '''\n[\n'''\nx = [\n[\n",
       "m.toml:10: the manifest ends in the middle of a setting"},
  };
  std::string many_entries = keys;
  for (int i = 0; i < 2000; ++i)
    many_entries += "[[entry]]\nname = \"E\"\ntype = \"file\"\nsource = \"short.bin\"\n";
  cases.push_back(
      {many_entries, "m.toml:7999: more than 2000 entries; the directory holds at most 2000"});
  std::string many_keys = keys;
  for (int i = 0; i < 100; ++i) many_keys += "[[key]]\nkey = \"A\"\ncommand = \"WaitKey\"\n";
  cases.push_back(
      {many_keys, "m.toml:300: more than 99 key definitions; the key table holds at most 99"});

  for (const Case& c : cases) {
    // Cut to 200 characters, since the manifest with 2001 entries would otherwise bury the message
    // of a failure.
    SCOPED_TRACE(c.manifest.substr(0, 200));
    BuildResult r = Build(c.manifest);
    // The message reads errors[1] when there are at least two errors and falls back to fixed text
    // when there are none, so neither case reads past the list.
    ASSERT_EQ(r.errors.size(), 1u) << (r.errors.empty() ? "no error" : r.errors[1]);
    EXPECT_EQ(r.errors[0].substr(0, c.error.size()), c.error);
    // A failed build hands out no partial archive.
    EXPECT_TRUE(r.archive.empty());
  }
}

TEST_F(Wadpack, CharactersBeyondAsciiInValuesAndComments) {
  // One way of writing a text for each key: a basic string with escapes, a literal string ending
  // in a backslash, a literal over two lines, and a multi-line basic string. The lone quote and
  // apostrophe in the first comments must not be taken for the start of a string, or the lines
  // after them would be misread.
  BuildResult r = Build(
      "# caf\xC3\xA9 \xC2\xA1 \"\n[[entry]] # \xC2\xA1 '\ntype = \"keys\"\n"
      "[[key]]\nkey = \"A\"\ncommand = \"PrintText\"\narg2 = \"\\\"\xC3\xA9\\\\\" # \xC3\xA9\n"
      "[[key]]\nkey = \"B\"\ncommand = \"PrintText\"\narg2 = '\xC3\xBC\\'\n"
      "[[key]]\nkey = \"C\"\ncommand = \"PrintText\"\narg2 = '''\xC3\xA4\n\xC3\xA4'''\n"
      "[[key]]\nkey = \"D\"\ncommand = \"PrintText\"\narg2 = \"\"\"\"\xC3\xA9\\\n  x\"\"\"\"\n");
  ASSERT_TRUE(r.ok()) << r.errors[0];
  ArchiveContents c = ReadArchive(r.archive, "built");
  ASSERT_EQ(c.keys.size(), 4u);
  // In the fourth value the backslash at the line's end swallows the line break and the blanks
  // before x, so é and x meet. The extra quote at each end belongs to the value, not to the
  // delimiters.
  const char* values[] = {"\"\x82\\", "\x81\\", "\x84\n\x84", "\"\x82x\""};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(archive::CountedValue(c.keys[i].Argument2Text()), values[i]) << i;
}

TEST_F(Wadpack, SurprisesWarnButBuildAndFailuresTellOnlyErrors) {
  WriteFile("x.bin", BusyCells());
  WriteFile("notes.txt", "a text\n");
  WriteFile("menu.txt", "~G\xE2\x95\x94" + std::string(78, '=') + "~G\xE2\x95\x97\n" + "~Bshort~!" +
                            std::string(81, '-') + "\n~H" + std::string(80, '.') + "\n");
  const std::string entries =
      "[[entry]]\ntype = \"keys\"\n"
      "[[entry]]\nname = \"Logo\"\ntype = \"screen\"\nsource = \"x.bin\"\n"
      "[[entry]]\nname = \"NOTES\"\ntype = \"text\"\nsource = \"notes.txt\"\n"
      "[[entry]]\nname = \"MENU\"\ntype = \"screen\"\nsource = \"menu.txt\"\n";
  const std::string keys =
      "[[key]]\nkey = \"A\"\ncommand = \"ShowScreen\"\narg1 = \"Logo\"\n"   // line 15
      "[[key]]\nkey = \"B\"\ncommand = \"ViewText\"\narg1 = \"logo\"\n"     // line 19
      "[[key]]\nkey = \"C\"\ncommand = \"ShowScreen\"\narg1 = \"notes\"\n"  // line 23
      "[[key]]\nkey = \"D\"\ncommand = \"ViewText\"\narg1 = \"Notes\"\n";   // fine
  // What the shell cannot show is a mistake of the build, as wadpack check
  // finds it; ShowScreen compares with stored names exactly after
  // upper-casing its argument.
  BuildResult r = Build(entries + keys);
  const std::vector<std::string> errors = {
      "m.toml:15: ShowScreen names \"Logo\", but no entry is stored under that name in upper "
      "case, so the definition does nothing",
      "m.toml:19: ViewText names \"logo\", which is a screen image, not a text entry: the shell "
      "stops with Errorlevel 9 (subscript out of range)",
      "m.toml:23: ShowScreen names \"notes\", which is a text entry, not a screen image"};
  EXPECT_EQ(r.errors, errors);
  // The failed build reports its errors and holds back the warning about the wide line in
  // menu.txt, so an author sees first what must change.
  EXPECT_TRUE(r.archive.empty());
  EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];

  // Forced, they only warn, beside the build's own warnings.
  BuildOptions forced;
  forced.force = true;
  // Build takes no options, so the manifest is written by hand to build it with force.
  WriteFile("m.toml", entries + keys);
  r = BuildFromManifest("m.toml", forced);
  ASSERT_TRUE(r.ok()) << r.errors[0];
  EXPECT_EQ(OwnWarnings(r),
            std::vector<std::string>{"menu.txt:2: warning: this line is 81 cells wide; a row holds "
                                     "80, so it wraps onto the next row"});
  for (const std::string& e : errors) {
    // "m.toml:15:" is 10 characters long, and the word goes in right behind it. This works because
    // all three errors have line numbers of two digits.
    const std::string warned = e.substr(0, 10) + " warning:" + e.substr(10);
    EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(), warned), r.warnings.end()) << warned;
  }

  // A misnamed source is the one thing told, not the keys that name its entry.
  std::string misnamed = entries;
  misnamed.replace(misnamed.find("notes.txt"), 9, "note.txt");
  r = Build(misnamed + keys);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].substr(0, 37), "m.toml:10: source file \"note.txt\" not");
  EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];
}

TEST_F(Wadpack, FailedBuildLeavesTheOutputAlone) {
  WriteFile("old.wad", "previous");
  // A text entry without name or source, in a manifest without a key table: enough to fail. The
  // build works in memory, and the output is written by a separate step, so old.wad must still
  // hold its old text.
  BuildResult r = Build("[[entry]]\ntype = \"text\"\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(ReadFile("old.wad"), "previous");
  WriteFileAtomically("old.wad", "new");
  EXPECT_EQ(ReadFile("old.wad"), "new");
  // A folder in the way is refused and stays where it is.
  std::filesystem::create_directory("folder.wad");
  EXPECT_THROW(WriteFileAtomically("folder.wad", "new"), ToolError);
  EXPECT_TRUE(std::filesystem::is_directory("folder.wad"));
  int leftovers = 0;
  // A file written beside its place starts with a dot and the target's name. rfind from position 0
  // tests for that beginning, and each hit adds 1.
  for (const auto& e : std::filesystem::directory_iterator("."))
    leftovers += e.path().filename().string().rfind(".old.wad", 0) == 0;
  EXPECT_EQ(leftovers, 0);
}

// Every name in a folder, hidden ones (a file written beside its place) too.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.insert(e.path().filename().string());
  return names;
}

// A file made as a run goes (a recording) replaces the old one only once it
// is whole; one given up on leaves the old one and nothing hidden behind.
TEST_F(Wadpack, AStreamedFileAppearsWholeOnCommitOnly) {
  WriteFile("run.cast", "old");
  std::string big(200000, 'x');  // more than the stream holds back at once
  {
    // The inner block ends the object's life before the file is read again, so the result does not
    // depend on anything done while it is still open.
    StreamedFile file("run.cast");
    file.Write("head ");
    file.Write(big);
    file.Write(" tail");
    // Even with more written than the stream buffers, a reader still sees the old file before
    // Commit.
    EXPECT_EQ(ReadFile("run.cast"), "old");
    file.Commit();
  }
  EXPECT_EQ(ReadFile("run.cast"), "head " + big + " tail");
  {
    StreamedFile file("run.cast");
    file.Write(big);
  }  // never committed: a run that failed
  // The first run's size: "head " and " tail" add 10 characters. The second run wrote the big text
  // alone and left without Commit, so its size would differ by those 10.
  EXPECT_EQ(ReadFile("run.cast").size(), big.size() + 10);
  EXPECT_EQ(Names("."), (std::set<std::string>{"run.cast"}));
  std::filesystem::create_directory("folder.cast");
  // Both are refused on opening, before anything is written: a long run learns at its start, and
  // not at Commit, that its output has no place to go.
  EXPECT_THROW(StreamedFile("folder.cast"), ToolError);
  EXPECT_THROW(StreamedFile("missing/run.cast"), ToolError);
}

TEST_F(Wadpack, FailedUnpackLeavesTheFolderAsItWas) {
  archive::WadWriter w;
  w.AddKeyTable();
  w.AddEntry("FIRST", "new first");
  w.AddEntry("SECOND", "new second");
  const UnpackedFiles files = UnpackArchive(w.Build(), "in.wad");
  // The files go in name order, so archive.toml and first.dat come before the folder in the way.
  std::filesystem::create_directory("out");
  WriteFile("out/archive.toml", "old manifest");
  WriteFile("out/first.dat", "old first");
  std::filesystem::create_directory("out/second.dat");
  try {
    // Two files could be put in place before the third meets the folder. The expectations below
    // demand that either none was replaced or each was put back.
    WriteUnpacked(files, "out");
    ADD_FAILURE() << "a folder in the way of a file";
  } catch (const ToolError& e) {
    EXPECT_EQ(e.file(), "out/second.dat");
  }
  EXPECT_EQ(ReadFile("out/archive.toml"), "old manifest");
  EXPECT_EQ(ReadFile("out/first.dat"), "old first");
  EXPECT_TRUE(std::filesystem::is_directory("out/second.dat"));
  // Names lists hidden files too, so a file left over from the failed attempt would show as a
  // fourth name.
  EXPECT_EQ(Names("out"), (std::set<std::string>{"archive.toml", "first.dat", "second.dat"}));
  // With the folder gone the same files are written, over the old ones.
  std::filesystem::remove("out/second.dat");
  WriteUnpacked(files, "out");
  EXPECT_EQ(ReadFile("out/first.dat"), "new first");
  EXPECT_EQ(ReadFile("out/second.dat"), "new second");
  EXPECT_EQ(Names("out"), (std::set<std::string>{"archive.toml", "first.dat", "second.dat"}));
}

// A sparse file stands for a large source: nothing of it is written, and a
// source too large for an entry is refused before it is read.
TEST_F(Wadpack, SourcesBeyondTheDirectorysRangeAreTheirLinesError) {
  const std::string manifest =
      "[[entry]]\ntype = \"keys\"\n\n[[entry]]\nname = \"BIG\"\ntype = \"file\"\n"
      "source = \"big.dat\"\n";
  // Three ways a 32-bit size goes wrong: 2 GiB is one more than a signed field holds, 3 GiB would
  // turn negative, and 5 GiB cut to 32 bits would come out as 1 GiB, a size that looks valid.
  for (std::int64_t size : {std::int64_t{1} << 31, std::int64_t{3} << 30, std::int64_t{5} << 30}) {
    SCOPED_TRACE(size);
    { std::ofstream touch("big.dat"); }
    // Growing the empty file sets its length without writing the bytes in between.
    std::filesystem::resize_file("big.dat", static_cast<std::uintmax_t>(size));
    BuildResult r = Build(manifest);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "m.toml:7: source file \"big.dat\" is " + std::to_string(size) +
                               " bytes; an entry holds at most 2147483647");
    EXPECT_TRUE(r.archive.empty());
    std::filesystem::remove("big.dat");
  }
}

// Positions are counted after the header and the whole directory; the first
// entry whose size or start does not fit a signed 32-bit field is told.
TEST(Layout, PositionsAndTheFirstEntryBeyondTheDirectorysRange) {
  const std::int64_t most = archive::kMaxEntrySize;  // 2147483647
  // Three entries give 8 + 3 * 20 + 1 = 69 for the first, and 69 + 5 = 74 for the second. The
  // second is empty, so the third starts at the same position.
  EXPECT_EQ(archive::DataPositions({5, 0, 7}), (std::vector<std::int64_t>{69, 74, 74}));
  struct Case {
    std::vector<std::int64_t> sizes;
    int beyond;
  };
  const std::int64_t first = 8 + 20 * 2 + 1;  // where the first of two entries starts
  // The result counts entries from 1, with 0 when everything fits. With {most - first, 1} the
  // second entry starts exactly at 2147483647, the last position the field can hold; one byte more
  // pushes it out. In the last case the third entry fails by its own size, not by its start.
  for (const Case& c : std::vector<Case>{
           {{}, 0},
           {{most}, 0},
           {{most + 1}, 1},
           {{most, 1}, 2},                   // the second starts past the reach
           {{most - first, 1}, 0},           // ... and just within it
           {{most - first + 1, 1}, 2},       // one byte later
           {{1, std::int64_t{3} << 30}, 2},  // a size of 3 GiB
           {{100, 0, most + 100}, 3},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.sizes));
    EXPECT_EQ(archive::FirstEntryBeyondRange(c.sizes), c.beyond);
  }
  // The writer keeps the next entry's position as entries and keys come.
  archive::WadWriter w;
  // An empty entry is added to the sizes, so the directory already has room for one more and the
  // last position is where that entry's data would begin. For a writer without entries this is 8 +
  // 20 + 1 = 29.
  auto next_by_sizes = [&w] {
    std::vector<std::int64_t> sizes = w.DataSizes();
    sizes.push_back(0);
    return archive::DataPositions(sizes).back();
  };
  EXPECT_EQ(w.NextDataPosition(), next_by_sizes());
  w.AddEntry("ONE", "12345");
  w.AddKeyTable();
  EXPECT_EQ(w.NextDataPosition(), next_by_sizes());
  w.AddKey('A', 5, "x", "y");
  w.AddEntry("TWO", std::string(1000, 'z'));
  // A key added after TWO lengthens the key table that lies before it, and so moves every later
  // position by 60 bytes. Here the next one is 8 + 4 * 20 + 1 + 5 + (60 + 2 * 60) + 1000 = 1274. A
  // position kept from the time TWO was added would be wrong.
  w.AddKey('B', 5);
  EXPECT_EQ(w.NextDataPosition(), next_by_sizes());
}

// 40 rows of ANSI art on blue, each saying its number, and a move back up
// that writes into row 10 after row 40 is drawn.
std::string TallAnsi() {
  std::string art;
  for (int row = 1; row <= 40; ++row) {
    char text[16];
    std::snprintf(text, sizeof text, "row %02d", row);
    // The blue background is set before the erase to the row's end, so the rest of each row
    // becomes blue blanks (0x17) and not black ones.
    art += std::string("\x1b[0;44m") + text + "\x1b[K\r\n";
  }
  // The last line end leaves the cursor on row 41, column 1. 31 up is row 10 and 70 to the right
  // is column 71. The art still counts as 40 rows, since nothing is drawn on row 41.
  return art + "\x1b[31A\x1b[70C\x1b[1;33mUP\x1b[0m";
}

TEST_F(Wadpack, TallAnsiArtAsAWindowAndAsPages) {
  WriteFile("tall.ans", TallAnsi());
  const std::string keys = "[[entry]]\ntype = \"keys\"\n";
  BuildResult r = Build(keys + R"(
[[entry]]
name = "WINDOW"
type = "screen"
source = "tall.ans"
rows = [10, 34]
[[entry]]
type = "screen"
source = "tall.ans"
pages = "TALL"
[[key]]
key = "N"
command = "ShowScreen"
arg1 = "TALL2"
)");
  ASSERT_TRUE(r.ok()) << r.errors[0];
  EXPECT_TRUE(OwnWarnings(r).empty()) << r.warnings[0];
  ArchiveContents c = ReadArchive(r.archive, "out");
  // The key table, the window and two pages: 40 rows fill one screen of 25 and 15 rows of another.
  ASSERT_EQ(c.entries.size(), 4u);
  std::string window = archive::ScreenCells(c.entries[1].data);
  EXPECT_EQ(RowText(window, 1).substr(0, 7), "row 10 ");
  EXPECT_EQ(RowText(window, 25).substr(0, 7), "row 34 ");
  EXPECT_EQ(CellAt(window, 1, 71), Cell('U', 0x1E));  // drawn after row 40, as the whole art does
  // Column 80 was reached by the erase alone, which shows that it paints with the current
  // background.
  EXPECT_EQ(CellAt(window, 1, 80), Cell(' ', 0x17));
  std::string first = archive::ScreenCells(c.entries[2].data);
  std::string second = archive::ScreenCells(c.entries[3].data);
  EXPECT_EQ(c.entries[2].directory.TrimmedName(), "TALL1");
  EXPECT_EQ(c.entries[3].directory.TrimmedName(), "TALL2");
  EXPECT_EQ(RowText(first, 1).substr(0, 6), "row 01");
  EXPECT_EQ(RowText(first, 25).substr(0, 6), "row 25");
  // Row 40 of the picture is row 40 - 25 = 15 of the second page.
  EXPECT_EQ(RowText(second, 15).substr(0, 6), "row 40");
  // The rows past the art are blanks in its background.
  for (int row = 16; row <= 25; ++row) EXPECT_EQ(CellAt(second, row, 40), Cell(' ', 0x17)) << row;

  // The directory keeps which rows each screen shows, and the listing tells them.
  std::string listing = ListArchive(r.archive, "out");
  // The position is 8 bytes of header, 4 * 20 of directory, 60 of key table header and 60 for the
  // one key, counted from 1: 209. Two screens of 4007 bytes later, TALL2 starts at 8223.
  EXPECT_NE(
      listing.find("   2  \"WINDOW\"      4007         209  screen image, rows 10-34 of a 40-row "
                   "picture\n"),
      std::string::npos)
      << listing;
  EXPECT_NE(
      listing.find("   4  \"TALL2\"       4007        8223  screen image, rows 26-50 of a 40-row "
                   "picture\n"),
      std::string::npos)
      << listing;
  // The rows a screen shows are kept in the reserved bytes of its directory entry, so the trip has
  // to carry those through the manifest too.
  EXPECT_EQ(RoundTrip(r.archive, "again"), r.archive);
  EXPECT_NE(ReadFile("again/archive.toml").find("  # rows 26-50 of a 40-row picture\n"),
            std::string::npos);

  // Without a choice a tall picture is refused, naming its height.
  r = Build(keys + "[[entry]]\nname = \"P\"\ntype = \"screen\"\nsource = \"tall.ans\"\n");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0],
            "tall.ans: the art is 40 rows tall; a screen shows 25: choose them with rows = "
            "[first, first + 24], or make a screen of every 25 with pages = \"NAME\" instead of "
            "name");
}

TEST_F(Wadpack, BinaryArtOfAnyRowsWithItsSauceRecord) {
  // 59 rows, row r in attribute r, after them the end-of-file mark, a comment and the record.
  std::string cells;
  // The row number as attribute marks every row, so a window starting one row off cannot compare
  // equal. Row 59 has attribute 0x3B, that is background 3.
  for (int row = 1; row <= 59; ++row)
    for (int column = 1; column <= 80; ++column) {
      cells += static_cast<char>('A' + row % 26);
      cells += static_cast<char>(row);
    }
  // A comment block is its mark of 5 letters and 64 characters for each line. The record's count
  // of 1 tells the reader to step back 69 bytes from the record before looking for the end of the
  // art.
  std::string comment = "COMNT" + std::string(64, 'c');
  WriteFile("tall.bin", cells + "\x1a" + comment +
                            Sauce({.data_type = 5,
                                   .file_type = 40,
                                   .comments = 1,
                                   .title = "Tall",
                                   .artist = "Me",
                                   .group = "Us"}));
  // A last attribute of 26 is a cell, not the end-of-file mark.
  std::string two_rows = std::string(319, 'x') + "\x1a";
  WriteFile("short.bin", two_rows);
  BuildResult r = Build(R"(
[[entry]]
type = "keys"
[[entry]]
type = "screen"
source = "tall.bin"
pages = "BIN"
[[entry]]
name = "LAST"
type = "screen"
source = "tall.bin"
rows = [35, 59]
[[entry]]
name = "SHORT"
type = "screen"
source = "short.bin"
)");
  ASSERT_TRUE(r.ok()) << r.errors[0];
  ArchiveContents c = ReadArchive(r.archive, "out");
  ASSERT_EQ(c.entries.size(), 6u);
  std::string third = archive::ScreenCells(c.entries[3].data);
  // The third page shows rows 51 to 59 of the art, nine rows of 160 bytes, and the art's rows 1 to
  // 50 lie before them.
  EXPECT_EQ(third.substr(0, 9 * 160), cells.substr(50 * 160));
  EXPECT_EQ(CellAt(third, 10, 1), Cell(' ', 0x37));  // the background of row 59 (attribute 59)
  // Rows 35 to 59 are the last 25, so the window runs exactly to the end of the cells and needs no
  // filling.
  EXPECT_EQ(archive::ScreenCells(c.entries[4].data), cells.substr(34 * 160));
  std::string short_screen = archive::ScreenCells(c.entries[5].data);
  EXPECT_EQ(short_screen.substr(0, 320), two_rows);
  // 'x' is 0x78, background 7. The closing cell's attribute 0x1A has background 1 but does not
  // decide how the rows below are filled.
  EXPECT_EQ(CellAt(short_screen, 3, 1), Cell(' ', 0x77));  // in the art's background
  // One note for each [[entry]] that reads a picture, not for each screen made: the three pages
  // share the first note.
  ASSERT_EQ(r.notes.size(), 3u);
  EXPECT_EQ(
      r.notes[0],
      "tall.bin: title \"Tall\", artist \"Me\", group \"Us\"; 59 rows -> \"BIN1\" (rows 1-25) "
      "\"BIN2\" (rows 26-50) \"BIN3\" (rows 51-75)");
  EXPECT_EQ(r.notes[2], "short.bin: no SAUCE record; 2 rows -> \"SHORT\" (rows 1-25)");
}

// A record with every field set, kept by a screen: list and check show it,
// and unpack writes it back onto binary art that builds into the same archive.
TEST_F(Wadpack, EverySauceFieldSurvivesBuildUnpackBuild) {
  // Each comment line is 64 characters wide: "Drawn for the party" is 19, so 45 blanks follow. The
  // second line is all blank and must still count as a line.
  const std::string comments =
      "COMNT" + std::string("Drawn for the party").append(45, ' ') + std::string(64, ' ');
  // The record claims 30 rows while the art draws one, which shows that a kept record is carried
  // as written and not recomputed from the picture.
  const std::string trailer = "\x1a" + comments +
                              Sauce({.data_type = 1,
                                     .file_type = 1,
                                     .width = 80,
                                     .rows = 30,
                                     .flags = kSauceIceFlag | kSauceSpacing9 | kSauceAspectLegacy,
                                     .comments = 2,
                                     .title = "Sunrise",
                                     .artist = "Ann",
                                     .group = "Dawn",
                                     .date = "19960704",
                                     .font = "IBM VGA"});
  WriteFile("sun.ans", "\x1b[0;1;44mSun\x1b[5mX" + trailer);
  const std::string keys = "[[entry]]\ntype = \"keys\"\n";
  BuildResult r = Build(keys +
                        "[[entry]]\nname = \"SUN\"\ntype = \"screen\"\nsource = "
                        "\"sun.ans\"\nsauce = \"keep\"\n");
  ASSERT_TRUE(r.ok()) << r.errors[0];
  ArchiveContents c = ReadArchive(r.archive, "out.wad");
  std::optional<ScreenArt> art = ScreenArtOf(c.entries[1].data);
  ASSERT_TRUE(art && art->sauce);
  // Kept byte for byte from the end-of-file mark on: 1 for the mark, 5 + 2 * 64 for the comments
  // and 128 for the record, 262 in all.
  EXPECT_EQ(art->trailer, trailer);
  EXPECT_EQ(art->cells, CellsFromAnsi(ReadFile("sun.ans"), "sun.ans"));
  const SauceRecord& s = *art->sauce;
  EXPECT_EQ(std::vector<std::string>({s.title, s.artist, s.group, s.date, s.font}),
            std::vector<std::string>({"Sunrise", "Ann", "Dawn", "19960704", "IBM VGA"}));
  EXPECT_EQ(s.width, 80);
  EXPECT_EQ(s.height, 30);
  EXPECT_TRUE(s.ice_colours);
  EXPECT_EQ(s.letter_spacing(), 9);
  EXPECT_TRUE(s.legacy_aspect());
  // The blanks that fill a comment line are taken off when it is read, and the blank line stays as
  // an empty text.
  EXPECT_EQ(s.comments, std::vector<std::string>({"Drawn for the party", ""}));
  const std::string described =
      "title \"Sunrise\", artist \"Ann\", group \"Dawn\", date 1996-07-04, ANSI 80x30, iCE "
      "colours, 9-pixel letters, DOS aspect, font \"IBM VGA\", 2 comment lines";
  // The size is the 4007 bytes of a plain screen image and the 262 of the trailer, 4269.
  EXPECT_NE(ListArchive(r.archive, "out.wad")
                .find("\"SUN\"         4269         109  screen "
                      "image with a SAUCE record\n      SAUCE: " +
                      described + "\n      | \"Drawn for the party\"\n"),
            std::string::npos)
      << ListArchive(r.archive, "out.wad");
  std::vector<std::string> checked = CheckArchiveFile(r.archive, "out.wad", {}).lines;
  EXPECT_NE(
      std::find(checked.begin(), checked.end(), "out.wad: entry SUN: SAUCE record: " + described),
      checked.end());
  // The build's report gives the same description as the check, but under the manifest's line
  // instead of the archive's name.
  EXPECT_NE(std::find(r.report.begin(), r.report.end(),
                      "m.toml:3: entry \"SUN\": SAUCE record: " + described),
            r.report.end());

  // Unpacked, the screen is its cells and the record as read; built again, the same archive.
  UnpackedFiles files = UnpackArchive(r.archive, "out.wad");
  EXPECT_EQ(files["sun.bin"], art->cells + trailer);
  EXPECT_NE(files["archive.toml"].find("source = \"sun.bin\"\nsauce = \"keep\"\n"),
            std::string::npos);
  std::string again = RoundTrip(r.archive, "out");
  EXPECT_EQ(again, r.archive);
  // Unpacking the rebuilt archive must give the same set of files with the same contents, the
  // manifest included.
  EXPECT_EQ(UnpackArchive(again, "out.wad"), files);
}

// A font name ends at its first NUL, blanks before it and all, so it is written back the same.
TEST(Sauce, AFontNameEndsAtItsFirstNul) {
  // Eight characters with a NUL at the fifth. The blank before it is dropped as well as the "VGA"
  // behind it, so writing the name back and reading it again gives "IBM" once more.
  std::string record = Sauce({.font = std::string("IBM \0VGA", 8)});
  std::optional<SauceRecord> read = ReadSauce(record);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->font, "IBM");
  EXPECT_EQ(ReadSauce(SauceBytes(*read))->font, "IBM");
}

// The manifest's font and aspect set the record the screens keep; "sauce"
// takes the art's; what cannot be meant is refused at its line.
TEST_F(Wadpack, FontAndAspectAreKeptInTheScreensRecord) {
  std::string cells;
  for (int i = 0; i < 2000; ++i) cells += "#\x1e";
  WriteFile("plain.bin", cells);
  WriteFile(
      "signed.bin",
      cells + "\x1a" +
          Sauce({.data_type = 5, .file_type = 40, .flags = kSauceSpacing8, .title = "Signed"}));
  WriteFile("menu.txt", "menu\n");
  const std::string keys = "[[entry]]\ntype = \"keys\"\n";
  auto entry = [](const std::string& source, const std::string& fields) {
    return "[[entry]]\nname = \"S\"\ntype = \"screen\"\nsource = \"" + source + "\"\n" + fields;
  };
  struct Case {
    std::string source, fields;
    int flags;  // of the record kept; -1 for none
    std::string title;
  };
  // A record is kept when sauce = "keep" is given or when font or aspect is, since these two live
  // in it. Setting them replaces the art's own values, so 8-pixel letters become 9-pixel ones,
  // while the title stays. For art without a record a new one with an empty title is made.
  const std::vector<Case> cases = {
      {"plain.bin", "", -1, ""},
      {"signed.bin", "", -1, ""},  // read, not kept
      {"signed.bin", "sauce = \"keep\"\n", kSauceSpacing8, "Signed"},
      {"signed.bin", "font = \"sauce\"\n", kSauceSpacing8, "Signed"},
      {"signed.bin", "font = \"vga9\"\naspect = \"dos\"\n", kSauceSpacing9 | kSauceAspectLegacy,
       "Signed"},
      {"plain.bin", "font = \"vga9\"\n", kSauceSpacing9, ""},
      {"plain.bin", "aspect = \"square\"\n", kSauceAspectSquare, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " " + c.fields);
    BuildResult r = Build(keys + entry(c.source, c.fields));
    ASSERT_TRUE(r.ok()) << r.errors[0];
    std::optional<ScreenArt> art = ScreenArtOf(ReadArchive(r.archive, "out").entries[1].data);
    ASSERT_TRUE(art);
    EXPECT_EQ(art->cells, cells);
    ASSERT_EQ(art->sauce.has_value(), c.flags >= 0);
    // Without a record there is nothing more to compare; reading its fields would be reading an
    // empty optional.
    if (!art->sauce) continue;
    EXPECT_EQ(art->sauce->flags, c.flags);
    EXPECT_EQ(art->sauce->title, c.title);
    EXPECT_EQ(art->sauce->width, 80);
    EXPECT_EQ(RoundTrip(r.archive, "out"), r.archive);
  }
  // Keeping a record the art does not have is a warning and not an error: the screen is built
  // without one.
  BuildResult none = Build(keys + entry("plain.bin", "sauce = \"keep\"\n"));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(OwnWarnings(none), std::vector<std::string>({"m.toml:3: warning: the screen is to keep "
                                                         "its SAUCE record, but \"plain.bin\" has "
                                                         "none"}));
  const std::vector<std::pair<std::string, std::string>> mistakes = {
      {entry("plain.bin", "font = \"vga10\"\n"),
       "m.toml:7: unknown font \"vga10\" (sauce, vga8 or vga9)"},
      {entry("plain.bin", "aspect = \"wide\"\n"),
       "m.toml:7: unknown aspect \"wide\" (sauce, square or dos)"},
      {entry("plain.bin", "sauce = \"yes\"\n"),
       "m.toml:7: \"sauce\" is \"keep\" (the screens carry the art's SAUCE record) or \"drop\""},
      {entry("plain.bin", "sauce = \"drop\"\nfont = \"vga9\"\n"),
       "m.toml:8: \"font\" is kept in the screen's SAUCE record, which sauce = \"drop\" leaves "
       "out"},
      {entry("menu.txt", "font = \"vga9\"\n"),
       "m.toml:7: \"font\" belongs to ansi and cells screens"},
  };
  for (const auto& [manifest, error] : mistakes) {
    SCOPED_TRACE(manifest);
    BuildResult r = Build(keys + manifest);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], error);
  }
}

TEST_F(Wadpack, UnpackRefusesAFolderThatHoldsFiles) {
  // A missing folder passes as an empty one does, since unpacking can make it.
  EXPECT_NO_THROW(RefuseFilledFolder("missing"));
  std::filesystem::create_directory("empty");
  EXPECT_NO_THROW(RefuseFilledFolder("empty"));
  std::filesystem::create_directory("mine");
  // Five files, so that the message has to name the first three and count the other two.
  for (const char* name : {"archive.toml", "b.bin", "c.txt", "d.txt", "e.txt"})
    WriteFile(std::string("mine/") + name, "edited");
  try {
    RefuseFilledFolder("mine");
    ADD_FAILURE() << "a folder with files was not refused";
  } catch (const ToolError& e) {
    EXPECT_EQ(std::string(e.what()),
              "mine: holds files already (archive.toml, b.bin, c.txt and 2 more): unpack into a "
              "new or empty folder, or add --force to replace the files of the names it writes");
  }
  EXPECT_EQ(ReadFile("mine/archive.toml"), "edited");
}

// Export writes one entry in the form OUT's extension names; ANSI art reads
// back to the same cells, and what it cannot hold is refused.
TEST_F(Wadpack, ExportWritesAnEntryAsArtTextOrItsBytes) {
  // Every attribute, and every character ANSI art shows as it is.
  std::string cells;
  // 37 is odd, so i * 37 runs through all 256 attributes, blinking ones included.
  for (int i = 0; i < 2000; ++i) {
    int ch = i % 256;
    // Tab, line feed, carriage return, the end-of-file mark and escape are acted on when ANSI art
    // is read, not drawn. With them in the cells the picture could not come back the same.
    if (ch == '\t' || ch == '\n' || ch == '\r' || ch == 26 || ch == 27) ch = 'x';
    cells += static_cast<char>(ch);
    cells += static_cast<char>((i * 37) % 256);
  }
  archive::WadWriter w;
  w.AddKeyTable();
  w.AddEntry("ART", archive::ScreenImage(cells));
  std::string tabbed = cells;
  tabbed[(2 * 80 + 6) * 2] = '\t';  // row 3, column 7
  // With the key table in slot 1, ART is entry 2, TABBED 3, TEXT 4 and FILE 5. The messages and
  // the "#2" below use these numbers.
  w.AddEntry("TABBED", archive::ScreenImage(tabbed));
  w.AddEntry("TEXT", archive::TextEntry({"first line", "\x0e end"}, "header"));
  w.AddEntry("FILE", std::string("any\0bytes", 9));
  ArchiveContents c = ReadArchive(w.Build(), "in.wad");

  // The entry is found although "art" is in lower case, and the form although ".ANS" is in upper
  // case.
  EXPECT_EQ(ExportEntry(ChooseEntry(c, "art", "in.wad"), "art.ANS", "in.wad"), "ANSI art");
  const std::string ansi = ReadFile("art.ANS");
  EXPECT_EQ(CellsFromAnsi(ansi, "art.ANS"), cells);
  std::optional<SauceRecord> sauce = ReadSauce(ansi);
  ASSERT_TRUE(sauce);
  EXPECT_EQ(std::vector<int>({sauce->data_type, sauce->file_type, sauce->width, sauce->height}),
            std::vector<int>({kSauceCharacter, kSauceAnsiFile, 80, 25}));
  // art_size takes in the mark, so the mark is its last byte.
  EXPECT_EQ(ansi[sauce->art_size - 1], kEndOfFileMark);

  EXPECT_EQ(ExportEntry(ChooseEntry(c, "#2", "in.wad"), "art.bin", "in.wad"), "binary art");
  EXPECT_EQ(PictureScreen(PictureFromCells(ReadFile("art.bin"), "art.bin"), 1), cells);
  // An exported screen and an unpacked one must be the same file, SAUCE record included.
  EXPECT_EQ(ReadFile("art.bin"), UnpackArchive(w.Build(), "in.wad")["art.bin"]);

  EXPECT_EQ(ExportEntry(ChooseEntry(c, "ART", "in.wad"), "art.txt", "in.wad"), "text");
  const std::string text = ReadFile("art.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  // Character 0 is written as a blank, and the control codes after it as the signs the screen
  // shows for them. The picture's first row is thus readable text instead of control bytes.
  EXPECT_TRUE(text.starts_with(" ☺☻♥♦♣♠•◘")) << text.substr(0, 40);

  EXPECT_EQ(ExportEntry(ChooseEntry(c, "text", "in.wad"), "t.txt", "in.wad"), "text");
  // The entry's "header" is not written: the text form holds the lines alone.
  EXPECT_EQ(ReadFile("t.txt"), "first line\n♫ end\n");
  EXPECT_EQ(ExportEntry(ChooseEntry(c, "file", "in.wad"), "f.dat", "in.wad"), "its bytes");
  EXPECT_EQ(ReadFile("f.dat"), std::string("any\0bytes", 9));

  const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> refused = {
      {{"TABBED", "t.ans"},
       "in.wad: entry 3 (TABBED): row 3, column 7 holds character 9, which ANSI art obeys instead "
       "of showing: export as .bin"},
      {{"TEXT", "t.png"}, "t.png: cannot hold entry 4 (TEXT), a text entry: export it as .txt"},
      {{"ART", "a.gif"},
       "a.gif: is no form a screen is exported as: name it .ans, .bin, .txt or "
       ".png"},
      {{"KEYDEF", "k.txt"},
       "in.wad: entry 1 (KEYDEF) is the key table: \"wadpack unpack\" writes "
       "it as the manifest's [[key]] tables"},
      {{"NONE", "n.txt"}, "in.wad: has no entry NONE"},
  };
  for (const auto& [what, error] : refused) {
    SCOPED_TRACE(what.first);
    try {
      // Either call may refuse: ChooseEntry when there is no such entry, ExportEntry for a form
      // that cannot hold it.
      ExportEntry(ChooseEntry(c, what.first, "in.wad"), what.second, "in.wad");
      ADD_FAILURE() << "exported";
    } catch (const ToolError& e) {
      EXPECT_EQ(std::string(e.what()), error);
    }
    // A refusal must come before the output file is made.
    EXPECT_FALSE(std::filesystem::exists(what.second));
  }
}

// Each kind of iCE cell, converted where the look can be kept without the top bit.
TEST_F(Wadpack, IceConvertRewritesBrightBackgroundsItCan) {
  struct Case {
    int ch, attr;          // an iCE cell: background 0x90 is bright blue (9)
    int now_ch, now_attr;  // -1: kept, blinking
  };
  // Without the top bit a background can be 0 to 7, while a foreground can be 0 to 15, so a bright
  // background has to move into the foreground. Upper half 0xDF with 0x94 is red (4) over bright
  // blue (9); as lower half 0xDC with 0x49 the bright blue is the foreground and the red the
  // background. With 0x9C both colours are bright and neither fits the background.
  const std::vector<Case> cases = {
      {' ', 0x9E, 0xDB, 0x09},   // a blank: a full block in the bright colour
      {0, 0xC1, 0xDB, 0x0C},     // another blank glyph, bright red (12)
      {0xDB, 0x9E, 0xDB, 0x0E},  // a full block keeps its foreground
      {'A', 0x99, 0xDB, 0x09},   // one colour: a full block of it
      {0xDF, 0x94, 0xDC, 0x49},  // upper half in red over bright blue: lower half, swapped
      {0xDC, 0x92, 0xDF, 0x29}, {0xDD, 0x96, 0xDE, 0x69}, {0xDE, 0x97, 0xDD, 0x79},
      {0xDF, 0x9C, -1, -1},    // a bright foreground cannot become the background
      {'A', 0x9E, -1, -1},     // a letter has no other half
      {'A', 0x1E, 'A', 0x1E},  // no top bit: untouched
  };
  Picture picture;
  for (const Case& c : cases) picture.cells += Cell(static_cast<char>(c.ch), c.attr);
  // Fills up the one row of 160 bytes. The added cells have attribute 0, without the top bit, so
  // they do not change the count of bright cells.
  picture.cells.resize(160, '\0');
  // The conversion works in place; the copy is what the cells left alone are compared with.
  Picture before = picture;
  IceConversion done = ConvertIceColours(picture);
  // Ten of the eleven cases have the top bit set; the last does not.
  EXPECT_EQ(done.bright, 10);
  std::vector<std::pair<int, int>> left;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    if (c.now_ch < 0) {
      // Cells that could not be converted are reported as row and column, both from 1. All cases
      // lie in row 1, so the ninth and tenth give (1, 9) and (1, 10).
      left.emplace_back(1, static_cast<int>(i) + 1);
      EXPECT_EQ(picture.cells.substr(2 * i, 2), before.cells.substr(2 * i, 2));
    } else {
      EXPECT_EQ(picture.cells.substr(2 * i, 2), Cell(static_cast<char>(c.now_ch), c.now_attr));
    }
  }
  EXPECT_EQ(done.left, left);
}

TEST_F(Wadpack, IceColoursThatTheShellShowsBlinkingWarn) {
  std::string cells;
  for (int i = 0; i < 2000; ++i) cells += " \x07";
  std::string blinking = cells;
  // The + 1 picks the attribute byte of the cell. 0x9F has the top bit set: blinking to the shell,
  // a bright background to a record that asks for iCE colours.
  blinking[(2 * 80 + 4) * 2 + 1] = '\x9F';  // row 3, column 5
  const SauceFields ice{.data_type = 5, .file_type = 40, .flags = 1};
  // Here the record follows the cells without an end-of-file mark between them, and it must still
  // not be taken for art.
  WriteFile("ice.bin", blinking + Sauce(ice));
  WriteFile("calm.bin", cells + Sauce(ice));                                    // asks, uses none
  WriteFile("blink.bin", blinking + Sauce({.data_type = 5, .file_type = 40}));  // blinks as meant
  WriteFile("ice.ans", "\x1b[5;44mX\x1a" + Sauce({.flags = 1}));
  // The blinking cell is on row 3 and the window below shows rows 10 to 34, so this screen gives
  // no warning: what counts is the part shown, not the whole art.
  WriteFile("tall.ans", "\x1b[3;1H\x1b[5mB\x1b[40;1Hend" + Sauce({.flags = 1}));
  BuildResult r = Build(R"(
[[entry]]
type = "keys"
[[entry]]
name = "A"
type = "screen"
source = "ice.bin"
[[entry]]
name = "B"
type = "screen"
source = "calm.bin"
[[entry]]
name = "C"
type = "screen"
source = "blink.bin"
[[entry]]
name = "D"
type = "screen"
source = "ice.ans"
[[entry]]
name = "E"
type = "screen"
source = "tall.ans"
rows = [10, 34]
)");
  ASSERT_TRUE(r.ok()) << r.errors[0];
  const std::string warning =
      ": warning: its SAUCE record asks for iCE colours (the attribute's top bit as a bright "
      "background), but the shell shows such cells blinking (the first at row ";
  // Two of five warn. B asks for iCE colours but has no such cell, C blinks without asking for
  // them, and E has its cell outside the window.
  const std::vector<std::string> expected = {"ice.bin" + warning + "3, column 5)",
                                             "ice.ans" + warning + "1, column 1)"};
  EXPECT_EQ(OwnWarnings(r), expected);
  // The warning changes nothing: the cells go into the archive as they were.
  EXPECT_EQ(archive::ScreenCells(ReadArchive(r.archive, "out").entries[1].data), blinking);
}

TEST(AnsiArt, ColoursCursorMovesAndTheEndOfFileMark) {
  struct Case {
    std::string art;
    int row, column;
    std::string cell;
  };
  // ANSI numbers its colours with red and blue swapped against the screen's attribute: red 1
  // becomes 4 and blue 4 becomes 1. So 1;34;43 is bright blue 9 on brown 6, or 0x69. In the cursor
  // case, row 5, column 10, two up and three right is row 3, column 13. Reverse video turns cyan
  // on black into black on cyan, 0x30.
  const std::vector<Case> cases = {
      {"A", 1, 1, Cell('A', 0x07)},
      {"\x1b[31mR", 1, 1, Cell('R', 0x04)},            // ANSI red is the screen's 4
      {"\x1b[1;34;43mB", 1, 1, Cell('B', 0x69)},       // bright blue on brown
      {"\x1b[5;32mG\x1b[0mN", 1, 2, Cell('N', 0x07)},  // reset after blink
      {"\x1b[5;32mG", 1, 1, Cell('G', 0x82)},
      {"\x1b[7;36mV", 1, 1, Cell('V', 0x30)},  // reverse video
      {"\x1b[94mL", 1, 1, Cell('L', 0x09)},    // bright foreground form
      {"\x1b[5;10HX", 5, 10, Cell('X', 0x07)},
      {"\x1b[5;10H\x1b[2A\x1b[3CX", 3, 13, Cell('X', 0x07)},
      {"ab\x1b[sZZ\x1b[uX", 1, 3, Cell('X', 0x07)},
      {"\xC9\xCD\xBB\r\n\xBA", 2, 1, Cell('\xBA', 0x07)},  // code page 437 bytes as they are
      {"x\ny", 2, 1, Cell('y', 0x07)},
      {"\tT", 1, 9, Cell('T', 0x07)},
      {std::string(80, '-') + "\r\nnext", 2, 1, Cell('n', 0x07)},  // column 80, then CR LF
      {std::string(81, '-'), 2, 1, Cell('-', 0x07)},               // wraps when the 81st comes
      {"\x1b[44mab\x1b[Kc", 1, 80, Cell(' ', 0x17)},               // erase to the end of the row
      {"\x1b[?7hok", 1, 1, Cell('o', 0x07)},                       // modes are skipped
      {"\x1b[25;80HZ\r\n", 25, 80, Cell('Z', 0x07)},               // a last line end draws nothing
      {"ok\x1a\x1b[31mSAUCE00 after the mark", 1, 3, Cell(' ', 0x07)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.art);
    std::string cells = CellsFromAnsi(c.art, "art.ans");
    // A full screen comes back however little the art draws; CellAt relies on that.
    ASSERT_EQ(cells.size(), 4000u);
    EXPECT_EQ(CellAt(cells, c.row, c.column), c.cell);
  }
  // A metadata record without the mark is not drawn either.
  std::string sauce = "SAUCE00" + std::string(121, 'S');
  EXPECT_EQ(RowText(CellsFromAnsi("art" + sauce, "a.ans"), 1).substr(0, 4), "art ");
}

TEST(MarkupScreen, UsesTheShellsPrintRules) {
  // A line of exactly 80 cells and its line end leave no blank row.
  std::string cells = CellsFromMarkup(std::string(80, '=') + "\n~Bred~~\n\n~m~Hlast", "m.txt");
  EXPECT_EQ(RowText(cells, 1), std::string(80, '='));
  EXPECT_EQ(RowText(cells, 2).substr(0, 5), "red~ ");
  EXPECT_EQ(CellAt(cells, 2, 1), Cell('r', 0x0C));
  EXPECT_EQ(CellAt(cells, 4, 1), Cell('l', 0x1F));
  // All 25 rows are there, row 25 included.
  std::string full;
  // The 25th line ends in a line end too, which must not scroll the first row away.
  for (int i = 1; i <= 25; ++i) full += "row " + std::to_string(i) + "\n";
  EXPECT_EQ(RowText(CellsFromMarkup(full, "m.txt"), 25).substr(0, 6), "row 25");
  // "~!" at the bottom would scroll the screen.
  EXPECT_THROW(CellsFromMarkup(std::string(24, '\n') + "last~!", "m.txt"), ToolError);
}

TEST(EntryKinds, TellScreensTextsAndOtherData) {
  std::string header_only = archive::ScreenImage(std::string(100, 'x'));
  // 4000 is 0x0FA0, and byte 5 of the header holds its low byte, 0xA0.
  header_only[5] = static_cast<char>(0xA0);  // still says 4000 bytes
  struct Case {
    std::string data;
    EntryKind kind;
  };
  // The header or the size of 4007 bytes is enough for a screen image. A text entry has to fit its
  // data exactly: one byte too many, a missing end or no lines at all make it other data.
  const std::vector<Case> cases = {
      {archive::ScreenImage(BusyCells()), EntryKind::kScreenImage},
      {header_only, EntryKind::kScreenImage},
      {std::string(4007, 'z'), EntryKind::kScreenImage},
      {archive::TextEntry({"one", "", "three"}), EntryKind::kTextEntry},
      {archive::TextEntry({"one"}) + "x", EntryKind::kOther},
      {archive::TextEntry({}), EntryKind::kOther},
      {archive::TextEntry({"one", "two"}).substr(0, 25), EntryKind::kOther},
      {"", EntryKind::kOther},
  };
  for (const Case& c : cases) EXPECT_EQ(KindOfData(c.data), c.kind) << c.data.size();
}

TEST(Names, KeysCommandsAndTextReadBackExactly) {
  // The range goes past both ends of a byte. Codes without a name are passed over here, and a name
  // that is given must lead back to its own code.
  for (int code = -5; code < 400; ++code) {
    std::string name = KeyName(code);
    if (!name.empty()) {
      EXPECT_EQ(KeyCode(name), code) << name;
    }
  }
  EXPECT_EQ(KeyName('A'), "A");
  EXPECT_EQ(KeyName('a'), "");  // written as 97: "a" would be refused
  EXPECT_EQ(KeyName(17), "Ctrl-Q");
  EXPECT_EQ(KeyCode("enter"), 13);
  EXPECT_EQ(KeyCode("Esc"), 27);
  EXPECT_EQ(KeyCode("\xC3\xA9"), 130);  // é is 130 in code page 437
  for (int code = 1; code <= 12; ++code)
    EXPECT_EQ(archive::CommandCode(archive::CommandName(code)), code);
  EXPECT_EQ(archive::CommandName(13), "");
  // Every byte survives a TOML string and a text file line.
  std::string bytes = AllBytes() + "\"\\";
  toml::table t = toml::parse("v = " + TomlString(bytes));
  EXPECT_EQ(CodePageText(t["v"].value<std::string>().value()), bytes);
  // The 258 bytes include a carriage return and a line feed, yet one line comes back, because the
  // file shows both as signs. The line is longer than the 255 a text entry holds, so reading lines
  // does not itself apply that limit.
  std::vector<std::string> lines = CodePageLines(TextFileLine(bytes) + "\n", "t.txt");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], bytes);
}

TEST_F(Wadpack, RenderDrawsPngAndHtml) {
  archive::WadWriter w;
  w.AddKeyTable();
  std::string cells;
  for (int i = 0; i < 2000; ++i) cells += " \x07";
  // 0x1F is bright white on blue. 0x9C is blinking, background 1 and foreground 12. The third cell
  // holds a character that HTML has to escape.
  std::memcpy(&cells[0],
              "H\x1F"
              "i\x9C"
              "<\x07",
              6);  // "i" blinks
  w.AddEntry("SHOW", archive::ScreenImage(cells));
  ArchiveContents c = ReadArchive(w.Build(), "in.wad");
  std::string shown = ScreenEntryCells(c.entries[1], "in.wad");
  EXPECT_EQ(shown, cells);
  // The key table is no screen and must be refused instead of drawn.
  EXPECT_THROW(ScreenEntryCells(c.entries[0], "in.wad"), ToolError);

  WritePng(shown, "s.png");
  std::string png = ReadFile("s.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // PNG stores numbers with the high byte first. The casts keep bytes above 127 from turning
  // negative and spoiling the higher bits. The assertion on the size above covers the last byte
  // read, index 23.
  auto be32 = [&](int at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  // Width and height follow the 8-byte signature and the length and name of the first chunk, 4
  // bytes each, hence 16 and 20.
  EXPECT_EQ(be32(16), kPngWidth);
  EXPECT_EQ(be32(20), kPngHeight);

  std::string html = ScreenHtml(shown, "in.wad SHOW");
  // The third span stays open behind "&lt;" because the blanks after it have the same colours, and
  // neighbouring cells of one attribute share a span.
  EXPECT_NE(html.find("<span class=\"f15 b1\">H</span><span class=\"f12 b1 blink\">i</span>"
                      "<span class=\"f7 b0\">&lt;"),
            std::string::npos);
  EXPECT_NE(html.find("@keyframes blink"), std::string::npos);
}

TEST(List, ShowsDirectoryAndKeys) {
  archive::WadWriter w;
  w.AddKeyTable();
  w.AddEntry("USERSCRN", archive::ScreenImage(BusyCells()));
  w.AddEntry("MANUAL", archive::TextEntry({"x"}));
  w.AddKey(0, 1, "USERSCRN");
  w.AddKey('Q', 12, "1", "0");
  std::string listing = ListArchive(w.Build(), "in.wad");
  // Positions count from 1: 8 + 3 * 20 of header and directory, 60 of key table header and 2 * 60
  // for two keys put the first screen at 249. MANUAL follows 4007 bytes later at 4256.
  EXPECT_NE(listing.find("   2  \"USERSCRN\"    4007         249  screen image\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("   3  \"MANUAL\"        23        4256  text entry\n"),
            std::string::npos);
  // An argument left out of AddKey is listed as an empty text, and code 0 by its name, with the
  // number beside it.
  EXPECT_NE(listing.find("   1  startup (0)    ShowScreen (1)    \"USERSCRN\"          \"\"\n"),
            std::string::npos);
  EXPECT_NE(listing.find("   2  Q (81)         Confirm (12)      \"1\"                 \"0\"\n"),
            std::string::npos);
  EXPECT_THROW(ListArchive("UKOR\0\0\0\0", "bad.wad"), ToolError);
}

}  // namespace
}  // namespace tools
