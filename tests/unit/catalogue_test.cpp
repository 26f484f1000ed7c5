/*
 * Loads archives through LoadCatalogue and checks the return value, the directory and key tables,
 * and the rows drawn on the console. A test usually builds bytes with WadWriter, stores them as
 * ZOK_P1.WAD and then loads them. Host, console and test folder work on one set of files, so what
 * a load creates, deletes or leaves open shows in the later assertions. FileExists is also tested
 * on its own, because it removes empty files yet has to leave links alone.
 */
#include "catalogue/catalogue.h"

#include "archive/writer.h"
#include "model/runtime_error.h"
#include "test_support.h"
#include "testhost/memory_host.h"

namespace archive {
namespace {

// Members are built in the order written: the console takes its host from the member above it, so
// host has to stay before con.
class CatalogueTest : public testing_support::MemoryFolder {
 protected:
  console::MemoryHost host{&files_};
  console::Console con{host.host()};
  Catalogue catalogue;
  KeyTable keys;

  // The name is filled with blanks to 12 characters, and the messages print those blanks too.
  // Colour(8, 0) has to come before the load, since the report is drawn in the current colour.
  bool Load(bool quiet = false) {
    con.screen().Colour(8, 0);
    return LoadCatalogue(con, "ZOK_P1.WAD  ", quiet, catalogue, keys);
  }
  std::string Row(int r) { return TrimBlanks(con.screen().RowText(r)); }
};

// The key table is added first and so takes directory slot 1; entries a test adds afterwards are
// numbered from 2.
WadWriter WithKeys() {
  WadWriter w;
  w.AddKeyTable();
  w.AddKey('A', 5, "", "hi");
  return w;
}

TEST_F(CatalogueTest, SuccessfulReportAndTables) {
  WadWriter w = WithKeys();
  w.AddEntry("USERSCRN", "u");
  w.AddEntry("EXITSCRN", "e");
  WriteFile("zok_p1.wad", w.Build());  // found whatever the case
  ASSERT_TRUE(Load());
  EXPECT_EQ(con.screen().RowText(1).substr(0, 24), " \xFE Opening ZOK_P1.WAD   ");
  EXPECT_EQ(con.screen().RowText(2).substr(0, 25), " \xFE Checking ZOK_P1.WAD   ");
  EXPECT_EQ(Row(3), "\xFE Reading 3 entries... Done");
  EXPECT_EQ(con.screen().RowText(4).substr(0, 32), "     Reading key definitions... ");
  // Row 5 follows the key definitions line directly: with a user screen present no notice is
  // printed in between.
  EXPECT_EQ(con.screen().CursorRow(), 5);
  // Foreground 8 on background 0, as set in Load, gives attribute 0 * 16 + 8 = 0x08.
  EXPECT_EQ(con.screen().At(3, 2).attr, 0x08);
  // KEYDEF counts as an entry itself, so 3 is the key table and two screens. The indices below
  // count from 1.
  EXPECT_EQ(catalogue.entry_count, 3);
  EXPECT_EQ(catalogue.keydef_index, 1);
  EXPECT_EQ(catalogue.userscrn_index, 2);
  EXPECT_EQ(catalogue.exitscrn_index, 3);
  EXPECT_EQ(keys.key_count, 1);
  EXPECT_EQ(keys.slots[1].key_code, 'A');
  // A successful load keeps the archive open as file 1.
  EXPECT_TRUE(con.files().IsOpen(1));
}

TEST_F(CatalogueTest, CounterIsRedrawnInPlaceUpTo2000) {
  WadWriter w = WithKeys();
  // Starting at 2 makes the number in a name equal its slot, because KEYDEF holds slot 1. The 1999
  // entries added here bring the total to 2000, the most a load accepts.
  for (int i = 2; i <= 2000; ++i) w.AddEntry("E" + std::to_string(i), "");
  w.AddEntry("LAST", "");  // 2001st record exists but is not listed
  w.entry_count = 2000;
  WriteFile("ZOK_P1.WAD", w.Build());
  ASSERT_TRUE(Load());
  EXPECT_EQ(Row(3), "\xFE Reading 2000 entries... Done");
  EXPECT_EQ(catalogue.slots[2000].TrimmedName(), "E2000");
}

// A missing USERSCRN is only a notice: the load still succeeds, and one empty row sets the notice
// apart.
TEST_F(CatalogueTest, MissingUserScreenNotice) {
  WriteFile("ZOK_P1.WAD", WithKeys().Build());
  ASSERT_TRUE(Load());
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(con.screen().RowText(6).substr(0, 55),
            "     User screen not found, nothing will be displayed. ");
}

// An unset function and one returning an empty string are different cases: the first writes no
// file, the second writes a file of 0 bytes. Both must give the same message.
struct BadArchive {
  const char* label;
  std::function<std::string()> bytes;  // nullptr: no file at all
  std::string message;
};

TEST_F(CatalogueTest, FailureMessages) {
  const std::string name = "ZOK_P1.WAD  ";
  std::vector<BadArchive> cases = {
      {"missing", nullptr, name + " does not exist!"},
      {"empty file", [] { return std::string(); }, name + " does not exist!"},
      {"wrong magic",
       [] {
         WadWriter w = WithKeys();
         w.magic = "UKoR";
         return w.Build();
       },
       name + " is not a valid Tavrik WAD file."},
      {"count 0",
       [] {
         WadWriter w = WithKeys();
         w.entry_count = 0;
         return w.Build();
       },
       "No entries in " + name + ", nothing to do!"},
      {"count -1",
       [] {
         WadWriter w = WithKeys();
         w.entry_count = -1;
         return w.Build();
       },
       "No entries in " + name + ", nothing to do!"},
      {"count 2001",
       [] {
         WadWriter w = WithKeys();
         // One more than the limit; 2000 itself loads in the counter test above.
         w.entry_count = 2001;
         return w.Build();
       },
       "Too many entries listed in " + name + "! (max=2000, listed=2001)"},
      {"no KEYDEF",
       [] {
         WadWriter w;
         w.AddEntry("USERSCRN", "");
         return w.Build();
       },
       "Key definition entry not found--cannot continue!"},
      {"KEYDEF followed by NULs",
       [] {
         WadWriter w = WithKeys();
         // The length 8 is needed: without it the string would end at the first NUL and the name
         // would hold no NULs. Only blanks count as filler, so this name does not match KEYDEF.
         w.SetRawName(1, std::string("KEYDEF\0\0", 8));
         return w.Build();
       },
       "Key definition entry not found--cannot continue!"},
      {"lower-case keydef",
       [] {
         WadWriter w = WithKeys();
         w.SetRawName(1, "keydef  ");
         return w.Build();
       },
       "Key definition entry not found--cannot continue!"},
      {"more than 99 keys",
       [] {
         WadWriter w = WithKeys();
         // Only the listed count is raised; one key is stored, so the message must report what the
         // table claims.
         w.key_count = 100;
         return w.Build();
       },
       "Too many key definitions listed in " + name + "! (max=99, listed=100)"},
  };
  for (const BadArchive& c : cases) {
    // Removing the last case's file keeps the "missing" case honest wherever it stands in the
    // list.
    Remove("ZOK_P1.WAD");
    if (c.bytes) WriteFile("ZOK_P1.WAD", c.bytes());
    console::MemoryHost h{&files_};
    // A new console per case starts with an empty screen and no open files, so the row arithmetic
    // below sees one message only.
    console::Console fresh(h.host());
    Catalogue cat;
    KeyTable k;
    fresh.screen().Colour(8, 0);
    bool missing = false;
    EXPECT_FALSE(LoadCatalogue(fresh, name, false, cat, k, &missing)) << c.label;
    // Only an archive that is not there (or empty) counts as missing.
    EXPECT_EQ(missing, c.message == name + " does not exist!") << c.label;
    // The message stands on the row before the cursor, in light red, after an empty row.
    int row = fresh.screen().CursorRow() - 1;
    EXPECT_EQ(TrimBlanks(fresh.screen().RowText(row)), c.message) << c.label;
    EXPECT_EQ(TrimBlanks(fresh.screen().RowText(row - 1)), "") << c.label;
    EXPECT_EQ(fresh.screen().At(row, 1).attr, 0x0C) << c.label;
    fresh.files().CloseAllFiles();
  }
  // A missing or empty archive leaves no file behind.
  Remove("ZOK_P1.WAD");
  console::Console again(host.host());
  Catalogue cat;
  KeyTable k;
  LoadCatalogue(again, name, true, cat, k);
  EXPECT_FALSE(Exists("ZOK_P1.WAD"));
}

// The failure table checks just one empty row above a message; this pins both, rows 4 and 5.
TEST_F(CatalogueTest, NoKeydefHasTwoEmptyRowsAfterDone) {
  WadWriter w;
  w.AddEntry("OTHER", "");
  WriteFile("ZOK_P1.WAD", w.Build());
  ASSERT_FALSE(Load());
  EXPECT_EQ(Row(3), "\xFE Reading 1 entries... Done");
  EXPECT_EQ(Row(4), "");
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(Row(6), "Key definition entry not found--cannot continue!");
}

TEST_F(CatalogueTest, NamesAndRepeatedEntries) {
  WadWriter w;
  w.AddKeyTable(" KEYDEF ");  // blanks around the name are filler
  w.AddKey('A', 1, "X");
  w.AddKey('B', 1, "Y");
  w.AddEntry("USERSCRN", "first");
  w.AddEntry("USERSCRN", "second");
  // The reserved bytes of a directory record carry no meaning for the load, so filling them with
  // 0xFF must change nothing.
  w.SetReserved(2, "\xFF\xFF\xFF\xFF");
  WriteFile("ZOK_P1.WAD", w.Build());
  ASSERT_TRUE(Load(true));
  EXPECT_EQ(Row(1), "");  // quiet: no progress
  EXPECT_EQ(catalogue.keydef_index, 1);
  EXPECT_EQ(catalogue.userscrn_index, 3);  // the last one wins
  EXPECT_EQ(keys.key_count, 2);
}

TEST_F(CatalogueTest, KeydefAtPositionZeroIsError63AndZeroKeysLoad) {
  WadWriter w = WithKeys();
  w.SetPosition(1, 0);
  WriteFile("ZOK_P1.WAD", w.Build());
  try {
    Load();
    FAIL() << "no error";
  } catch (const console::RuntimeError& e) {
    EXPECT_EQ(e.number(), 63);
  }
  // The exception left the load halfway, so open files are closed before the same console loads
  // again.
  con.files().CloseAllFiles();
  // A key table without keys is valid, unlike a directory without entries.
  WadWriter empty;
  empty.AddKeyTable();
  WriteFile("ZOK_P1.WAD", empty.Build());
  Catalogue cat;
  KeyTable k;
  EXPECT_TRUE(LoadCatalogue(con, "ZOK_P1.WAD  ", true, cat, k));
  EXPECT_EQ(k.key_count, 0);
}

TEST_F(CatalogueTest, TruncatedDirectoryReadsAsZeros) {
  WadWriter w = WithKeys();
  std::string bytes = w.Build();
  bytes[4] = 3;  // list three entries where one is stored
  // Keeps the 8-byte header and one 20-byte directory record, 28 bytes in all, so records 2 and 3
  // lie beyond the end.
  WriteFile("ZOK_P1.WAD", bytes.substr(0, 8 + 20));
  ASSERT_TRUE(Load());  // the key table lies past the end: zero keys
  EXPECT_EQ(keys.key_count, 0);
  EXPECT_EQ(catalogue.slots[3].size, 0);
  // Trimming removes blanks, not NULs, so a name read as zeros stays eight characters long.
  EXPECT_EQ(catalogue.slots[3].TrimmedName(), std::string(8, '\0'));
}

// An empty file counts as absent and is deleted by the test itself, while a file with contents is
// left as it was.
TEST_F(CatalogueTest, FileExistsRules) {
  EXPECT_FALSE(FileExists(con, "none.bin"));
  EXPECT_FALSE(Exists("none.bin"));
  WriteFile("empty.bin", "");
  EXPECT_FALSE(FileExists(con, "EMPTY.BIN"));
  EXPECT_FALSE(Exists("empty.bin"));
  WriteFile("one.bin", "1");
  EXPECT_TRUE(FileExists(con, "one.bin"));
  EXPECT_EQ(ReadFile("one.bin"), "1");
  EXPECT_EQ(con.files().OpenCount(), 0);
}

// On a slow disk the report is drawn while the directory is read, so the
// counter counts up in place; on a fast one nothing is drawn before a wait.
TEST_F(CatalogueTest, OnASlowDiskTheCounterCountsUpInPlace) {
  WadWriter w = WithKeys();
  for (int i = 2; i <= 2000; ++i) w.AddEntry("E" + std::to_string(i), "");
  WriteFile("ZOK_P1.WAD", w.Build());
  for (double busy : {0.0, 0.001}) {
    console::MemoryHost machine{&files_};
    machine.busy_seconds = busy;  // each reading of the clock: about one file operation
    std::vector<int> counts;
    machine.on_present = [&](const console::Screen& s) {
      const std::string row = TrimBlanks(s.RowText(3));
      const std::string start = "\xFE Reading 2000 entries...";
      // Searching backwards from position 0 tests for a prefix. The finished row is left out
      // because std::stoi would throw on "Done".
      if (row.rfind(start, 0) == 0 && row.find("Done") == std::string::npos)
        counts.push_back(std::stoi(row.substr(start.size())));
    };
    console::Console slow(machine.host());
    ASSERT_TRUE(LoadCatalogue(slow, "ZOK_P1.WAD  ", false, catalogue, keys));
    if (busy == 0) {
      EXPECT_EQ(machine.presents, 0);
      continue;
    }
    // A frame about every 50 ms of 1 ms reads: some 40, each a higher count.
    EXPECT_GE(counts.size(), 20u);
    // 2000 reads of 1 ms last about 2 s, which is 40 frames of 50 ms; the bounds allow half and
    // double that.
    EXPECT_LE(counts.size(), 80u);
    for (std::size_t i = 1; i < counts.size(); ++i) EXPECT_GT(counts[i], counts[i - 1]);
    EXPECT_EQ(TrimBlanks(slow.screen().RowText(3)), "\xFE Reading 2000 entries... Done");
  }
}

// Links are the real file system's: these run on the disk.
class CatalogueOnDiskTest : public testing_support::ScratchFolder {
 protected:
  // Only the files are real here; screen and clock still come from the in-memory host.
  console::MemoryHost host{&testing_support::Disk()};
  console::Console con{host.host()};
  Catalogue catalogue;
  KeyTable keys;

  bool Load() {
    con.screen().Colour(8, 0);
    return LoadCatalogue(con, "ZOK_P1.WAD  ", false, catalogue, keys);
  }
  std::string Row(int r) { return TrimBlanks(con.screen().RowText(r)); }
};

// The test follows a link to see what it leads to, but creates nothing where
// a link leads nowhere and never deletes a link.
TEST_F(CatalogueOnDiskTest, FileExistsThroughLinks) {
  std::filesystem::create_directory("away");
  WriteFile("away/real.bin", "1");
  WriteFile("away/empty.bin", "");
  std::filesystem::create_symlink("away/real.bin", "toreal.bin");
  std::filesystem::create_symlink("away/empty.bin", "toempty.bin");
  // A link can be made to a target that is not there, which is the dangling case.
  std::filesystem::create_symlink("away/none.bin", "dangling.bin");
  EXPECT_TRUE(FileExists(con, "TOREAL.BIN"));
  EXPECT_FALSE(FileExists(con, "TOEMPTY.BIN"));
  EXPECT_FALSE(FileExists(con, "DANGLING.BIN"));
  for (const char* link : {"toreal.bin", "toempty.bin", "dangling.bin"})
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
  // A plain empty file would be gone by now; one reached through a link must survive.
  EXPECT_TRUE(Exists("away/empty.bin"));
  EXPECT_FALSE(Exists("away/none.bin"));
  EXPECT_EQ(con.files().OpenCount(), 0);
}

TEST_F(CatalogueOnDiskTest, ArchiveThroughALink) {
  std::filesystem::create_directory("away");
  std::filesystem::create_symlink("away/ZOK_P1.WAD", "ZOK_P1.WAD");
  EXPECT_FALSE(Load());
  EXPECT_EQ(Row(con.screen().CursorRow() - 1), "ZOK_P1.WAD   does not exist!");
  EXPECT_TRUE(std::filesystem::is_symlink("ZOK_P1.WAD"));
  EXPECT_FALSE(Exists("away/ZOK_P1.WAD"));
  EXPECT_EQ(con.files().OpenCount(), 0);

  // Filling in the target makes the very link that failed above load.
  WriteFile("away/ZOK_P1.WAD", WithKeys().Build());
  con.screen().ClearScreen();
  EXPECT_TRUE(Load());
  EXPECT_EQ(keys.key_count, 1);
}

}  // namespace
}  // namespace archive
