// The file table's rules over the file system in memory, as the in-memory
// and browser hosts give it: no disk, no folder of the process.
#include "console/memory_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "console/files.h"
#include "model/runtime_error.h"
#include "test_support.h"

namespace console {
namespace {

using testing_support::ErrorOf;

TEST(MemoryFiles, NumberedFilesKeepThePcRules) {
  MemoryFileSystem disk;
  ASSERT_TRUE(disk.Put("Sub/Data.Bin", "abc"));
  ASSERT_TRUE(disk.Put("folder/x", ""));
  FileTable files(disk);
  EXPECT_EQ(files.ResolveName("SUB\\DATA.BIN"), "Sub/Data.Bin");  // whatever the case
  EXPECT_EQ(files.ResolveName("new.txt"), "new.txt");
  files.OpenBinary("SUB\\DATA.BIN", 1);
  EXPECT_EQ(files.ReadAt(1, 2, 4), std::string("bc\0\0", 4));  // past the end: zeros
  files.WriteAt(1, 6, "Z");
  EXPECT_EQ(files.FileLength(1), 6);
  EXPECT_EQ(disk.Get("Sub/Data.Bin"), std::string("abc\0\0Z", 6));
  EXPECT_EQ(ErrorOf([&] { files.ReadAt(1, 0, 1); }), kBadRecordNumber);
  EXPECT_EQ(ErrorOf([&] { files.OpenBinary("X", 1); }), kBadFileNumber);
  struct Case {
    const char* name;
    int error;
  } cases[] = {
      {"FOLDER", kPathFileAccessError},  // a folder is no file
      {"NONE\\X.BIN", kPathNotFound},    // its folder is missing
      {"FOLDER\\X\\Y", kPathNotFound},   // a file where a folder must be
      {"A+B", kBadFileName},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf([&] { files.OpenBinary(c.name, 2); }), c.error) << c.name;
  EXPECT_FALSE(files.OpenExisting("MISSING", 2));
  EXPECT_EQ(ErrorOf([&] { files.ReadExisting("MISSING", 10); }), kFileNotFound);
  files.OpenBinary("MADE.BIN", 2);  // made where nothing was
  EXPECT_EQ(disk.Get("MADE.BIN"), "");
  files.CloseAllFiles();
  files.DeleteFile("made.bin");
  EXPECT_FALSE(disk.Get("MADE.BIN"));
  EXPECT_EQ(ErrorOf([&] { files.DeleteFile("MADE.BIN"); }), kFileNotFound);
}

TEST(MemoryFiles, TemporaryFilesBelongToTheTableThatHoldsThem) {
  MemoryFileSystem disk;
  {
    FileTable first(disk), second(disk);
    ASSERT_TRUE(first.ClaimTemporary("ntem1.$$W"));
    EXPECT_FALSE(second.ClaimTemporary("ntem1.$$W"));  // held: locked by the first
    first.OpenBinary("ntem1.$$W", 1);
    first.WriteAt(1, 1, "mine");
    first.CloseFile(1);
    first.ReleaseTemporary("ntem1.$$W");
    EXPECT_EQ(disk.Get("ntem1.$$W"), "mine");
    ASSERT_TRUE(second.ClaimTemporary("ntem1.$$W"));  // let go of: taken over, emptied
    EXPECT_EQ(disk.Get("ntem1.$$W"), "");
    first.DeleteTemporary("ntem1.$$W");  // no longer the first's to remove
    EXPECT_TRUE(disk.Get("ntem1.$$W"));
    ASSERT_TRUE(first.ClaimTemporary("ntem2.$$W"));
    second.DeleteTemporary("ntem1.$$W");
  }
  // What a table still held when it went is left for the next run to take over.
  EXPECT_EQ(disk.Names(), std::vector<std::string>{"ntem2.$$W"});
  FileTable next(disk);
  EXPECT_TRUE(next.ClaimTemporary("ntem2.$$W"));
}

TEST(MemoryFiles, AReplacementTakesTheNameOnlyWhole) {
  MemoryFileSystem disk;
  disk.Put("OUT.BIN", "old");
  FileTable files(disk);
  {
    FileReplacement dropped(files, "OUT.BIN", 1, Folder::kInsideCurrent);
    files.WriteAt(1, 1, "never");
  }
  EXPECT_EQ(disk.Get("OUT.BIN"), "old");
  EXPECT_EQ(disk.Names(), std::vector<std::string>{"OUT.BIN"});  // no staged file left
  {
    FileReplacement replacement(files, "OUT.BIN", 1, Folder::kInsideCurrent);
    files.WriteAt(1, 1, "new");
    EXPECT_EQ(disk.Get("OUT.BIN"), "old");
    replacement.Commit();
  }
  EXPECT_EQ(disk.Get("OUT.BIN"), "new");
  EXPECT_FALSE(files.IsOpen(1));
  // Nothing lies outside the root here: ".." at the root is the root.
  EXPECT_EQ(ErrorOf([&] { FileReplacement missing(files, "NONE\\X", 1, Folder::kInsideCurrent); }),
            kPathNotFound);
}

TEST(MemoryFiles, AnOpenFileOutlivesItsNameAndADuplicateSharesItsLock) {
  MemoryFileSystem disk;
  disk.Put("f", "bytes");
  FileHandle one = kNoFile, two = kNoFile, three = kNoFile;
  OpenHow how;
  how.access = FileAccess::kReadWrite;
  ASSERT_EQ(disk.Open(kRootFolder, "f", how, &one), 0);
  ASSERT_EQ(disk.Duplicate(one, &two), 0);
  ASSERT_EQ(disk.Open(kRootFolder, "f", how, &three), 0);
  EXPECT_EQ(disk.Lock(one), 0);
  EXPECT_EQ(disk.Lock(two), 0);  // the same open file
  EXPECT_EQ(disk.Lock(three), EWOULDBLOCK);
  EXPECT_EQ(disk.Remove(kRootFolder, "f", false), 0);
  char got[5];
  std::int64_t done = 0;
  EXPECT_EQ(disk.ReadAt(three, 0, got, 5, &done), 0);
  EXPECT_EQ(std::string(got, static_cast<std::size_t>(done)), "bytes");
  FileStatus status;
  EXPECT_EQ(disk.Status(three, &status), 0);
  EXPECT_EQ(status.links, 0u);
  disk.Close(one);
  EXPECT_EQ(disk.Lock(three), EWOULDBLOCK);  // the duplicate still holds it
  disk.Close(two);
  EXPECT_EQ(disk.Lock(three), 0);
  disk.Close(three);
  OpenHow exclusive = how;
  exclusive.create = exclusive.exclusive = true;
  disk.Put("g", "");
  EXPECT_EQ(disk.Open(kRootFolder, "g", exclusive, &one), EEXIST);
}

}  // namespace
}  // namespace console
