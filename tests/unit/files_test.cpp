#include "console/files.h"

#include <sys/stat.h>

#include "console/runtime_error.h"
#include "test_support.h"

namespace console {
namespace {

using FilesTest = testing_support::ScratchFolder;

using testing_support::ErrorOf;

TEST_F(FilesTest, NamesMapOntoLinux) {
  WriteFile("zok_p1.wad", "x");
  std::filesystem::create_directory("Sub");
  WriteFile("Sub/Data.Bin", "y");
  struct Case {
    std::string name, path;
  } cases[] = {
      {"ZOK_P1.WAD  ", "zok_p1.wad"},     // found whatever the case; blanks after the dot dropped
      {"zok_p1.wadxyz", "zok_p1.wad"},    // only three characters count after the dot
      {"SUB\\DATA.BIN", "Sub/Data.Bin"},  // backslash separates folders
      {"new.txt", "new.txt"},             // a new file takes the name as written
      {"NewDir\\x.y", "NewDir/x.y"},
      {"ntem12.$$W", "ntem12.$$W"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileTable::ResolveName(c.name), c.path) << c.name;
  for (const std::string& bad : std::vector<std::string>{"a+b", "a,b", "c:x", "a;b", "a<b", "a=b",
                                                         "a>b", "a[b", "a]b", "a|b", "a\"b",
                                                         std::string("a\x01"
                                                                     "b"),
                                                         std::string(""), std::string("   ")})
    EXPECT_EQ(ErrorOf([&] { FileTable::ResolveName(bad); }), kBadFileName) << bad;
}

TEST_F(FilesTest, SlotsReadsAndWrites) {
  FileTable files;
  EXPECT_EQ(files.NextFreeFileNumber(), 1);
  files.OpenBinary("a.bin", 1);
  EXPECT_EQ(files.NextFreeFileNumber(), 2);
  EXPECT_EQ(files.FileLength(1), 0);  // created empty
  files.WriteAt(1, 3, "xyz");
  EXPECT_EQ(files.FileLength(1), 5);
  EXPECT_EQ(files.ReadAt(1, 1, 7), std::string("\0\0xyz\0\0", 7));  // zero fill past the end
  EXPECT_EQ(ErrorOf([&] { files.ReadAt(1, 0, 1); }), kBadRecordNumber);
  EXPECT_EQ(ErrorOf([&] { files.WriteAt(1, -5, "a"); }), kBadRecordNumber);
  EXPECT_EQ(ErrorOf([&] { files.ReadAt(2, 1, 1); }), kBadFileNumber);
  EXPECT_EQ(ErrorOf([&] { files.OpenBinary("b.bin", 1); }), kBadFileNumber);
  files.OpenBinary("b.bin", 3);
  EXPECT_EQ(files.NextFreeFileNumber(), 2);
  files.CloseFile(1);
  files.CloseFile(1);  // closing a closed slot does nothing
  EXPECT_EQ(files.NextFreeFileNumber(), 1);
  files.CloseAllFiles();
  EXPECT_EQ(files.OpenCount(), 0);
  files.DeleteFile("A.BIN");
  EXPECT_FALSE(Exists("a.bin"));
  EXPECT_EQ(ErrorOf([&] { files.DeleteFile("a.bin"); }), kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { files.OpenBinary("nodir/x.bin", 1); }), kPathNotFound);
}

TEST_F(FilesTest, ReadOnlyFileStillOpensForReading) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads and writes every file";
  WriteFile("ro.wad", "UKOR");
  ::chmod("ro.wad", 0444);
  FileTable files;
  files.OpenBinary("RO.WAD", 1);
  EXPECT_EQ(files.ReadAt(1, 1, 4), "UKOR");
  EXPECT_NE(ErrorOf([&] { files.WriteAt(1, 1, "x"); }), 0);
}

TEST_F(FilesTest, TooManyFiles) {
  FileTable files;
  for (int n = 1; n <= FileTable::kMaxFiles; ++n) files.OpenBinary("f" + std::to_string(n), n);
  EXPECT_EQ(ErrorOf([&] { files.NextFreeFileNumber(); }), kTooManyFiles);
}

}  // namespace
}  // namespace console
