#include "console/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/cp437.h"
#include "model/runtime_error.h"
#include "terminal/posix_file_system.h"
#include "test_support.h"

namespace console {
namespace {

using FilesTest = testing_support::ScratchFolder;

// These rules are those of the real file system: its folders, links, owners and locks.
terminal::PosixFileSystem g_disk;

using testing_support::ErrorOf;

// Adds `what` to a child's report unless `ok`.
using Check = std::function<void(bool ok, const std::string& what)>;

// Runs `body` as a user without privileges, with TMPDIR the folder tmp/
// (sticky, all may write it) beside ro/, a folder it cannot write (the
// current folder stays the scratch folder), and returns what it found wrong.
std::string BesideARefusingFolder(const std::function<void(const Check&)>& body) {
  std::filesystem::create_directory("tmp");
  std::filesystem::create_directory("ro");
  ::chmod("tmp", 01777);
  ::chmod("ro", 0555);
  const std::string tmp = (std::filesystem::current_path() / "tmp").string();
  std::string report = testing_support::AsUnprivilegedUser([&] {
    std::string wrong;
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    body([&](bool ok, const std::string& what) {
      if (!ok) wrong += what + "; ";
    });
    return wrong;
  });
  ::chmod("ro", 0755);  // so the scratch folder can go
  return report;
}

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
  for (const Case& c : cases) EXPECT_EQ(FileTable(g_disk).ResolveName(c.name), c.path) << c.name;
  for (const std::string& bad : std::vector<std::string>{"a+b", "a,b", "c:x", "a;b", "a<b", "a=b",
                                                         "a>b", "a[b", "a]b", "a|b", "a\"b",
                                                         std::string("a\x01"
                                                                     "b"),
                                                         std::string(""), std::string("   ")})
    EXPECT_EQ(ErrorOf([&] { FileTable(g_disk).ResolveName(bad); }), kBadFileName) << bad;
}

// Names are code page 437 inside and UTF-8 on disk (\x9A is U umlaut,
// \x90 E acute, \x9C the pound sign, \x81 u umlaut, \x82 e acute).
TEST_F(FilesTest, NamesCrossTheBorderInUtf8) {
  struct Case {
    std::string inside, outside;
  } cases[] = {
      {"M\x9ASIK.TXT", "M\u00DCSIK.TXT"},
      {"CAF\x90.TXT", "CAF\u00C9.TXT"},
      {"\x9C.TXT", "\u00A3.TXT"},
      {"PLAIN_1.TXT", "PLAIN_1.TXT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileTable(g_disk).ResolveName(c.inside), c.outside) << c.inside;
    EXPECT_EQ(FromHostText(c.outside), c.inside) << c.outside;
  }
  EXPECT_EQ(ErrorOf([&] { FileTable(g_disk).ResolveName("M\x9AS+K.TXT"); }), kBadFileName);
  // Three code page characters after the dot, not three bytes of UTF-8.
  EXPECT_EQ(FileTable(g_disk).ResolveName("A.\x9A\x9A\x9A\x9A"), "A.\u00DC\u00DC\u00DC");
  // Host names that no code page name can spell are not taken in.
  for (const std::string& alien : {std::string("M\xFFSIK.TXT"), std::string("\u263A.TXT"),
                                   std::string("\u20AC.TXT"), std::string("\xC1\x81")})
    EXPECT_EQ(FromHostText(alien), std::nullopt) << alien;
}

TEST_F(FilesTest, ExistingNamesFoundWhateverTheirCodePageCase) {
  WriteFile("m\u00FCsik.txt", "old");
  WriteFile("CAF\u00C9.TXT", "x");
  WriteFile("\u03C3.txt", "x");  // sigma: not an accented letter, so it has no upper case here
  struct Case {
    std::string name, path;
  } cases[] = {
      {"M\x9ASIK.TXT", "m\u00FCsik.txt"}, {"m\x81sik.TXT", "m\u00FCsik.txt"},
      {"caf\x82.txt", "CAF\u00C9.TXT"},   {"\xE5.TXT", "\u03C3.txt"},
      {"\xE4.TXT", "\u03A3.TXT"},  // capital sigma: a new file of that spelling
  };
  for (const Case& c : cases) EXPECT_EQ(FileTable(g_disk).ResolveName(c.name), c.path) << c.name;
  FileTable files{g_disk};
  files.OpenBinary("M\x9ASIK.TXT", 1);
  EXPECT_EQ(files.ReadAt(1, 1, 3), "old");
}

TEST_F(FilesTest, SlotsReadsAndWrites) {
  FileTable files{g_disk};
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
  WriteFile("ro.wad", "UKOR");
  ::chmod("ro.wad", 0444);
  std::string report = testing_support::AsUnprivilegedUser([] {
    FileTable files{g_disk};
    if (int error = ErrorOf([&] { files.OpenBinary("RO.WAD", 1); })) {
      return "open failed with error " + std::to_string(error);
    }
    if (files.ReadAt(1, 1, 4) != "UKOR") return std::string("read other bytes");
    if (ErrorOf([&] { files.WriteAt(1, 1, "x"); }) == 0) return std::string("wrote");
    return std::string();
  });
  EXPECT_EQ(report, "");
  EXPECT_EQ(ReadFile("ro.wad"), "UKOR");
}

// CopyAt writes what ReadAt and WriteAt would: the source's bytes, zero bytes
// past its end, into the target at a position, lengthening it only as needed.
// It is tried with the source on the scratch folder's file system, where the
// kernel copies, and on another one (shared memory), where it declines.
TEST_F(FilesTest, CopyAtMatchesReadsAndWrites) {
  std::string source(70000, '\0');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 7 + i / 251);
  std::vector<std::string> sources = {"src.bin"};
  char shared[] = "/dev/shm/wadshell-copy-XXXXXX";
  const int shared_fd = ::mkstemp(shared);
  if (shared_fd >= 0) {
    ::close(shared_fd);
    sources.push_back(shared);
  }
  struct Case {
    std::int64_t from, count, to, piece;
  } cases[] = {
      {1, 70000, 1, 32000}, {5, 70000, 1, 32000},   // the last 4 bytes lie past the end
      {69990, 100, 3, 7},   {70006, 50, 1, 32000},  // wholly past the end
      {1, 0, 1, 32000},     {300, 1000, 20, 1},
  };
  for (const std::string& name : sources) {
    WriteFile(name, source);
    for (const Case& c : cases) {
      SCOPED_TRACE(name + ": " + std::to_string(c.from) + " " + std::to_string(c.count) + " " +
                   std::to_string(c.to) + " " + std::to_string(c.piece));
      WriteFile("dst.bin", "zzzzzzzzzz");
      FileTable files{g_disk};
      files.OpenBinary(name, 1);
      files.OpenBinary("dst.bin", 2);
      files.CopyAt(1, c.from, 2, c.to, c.count, c.piece);
      files.CloseAllFiles();
      std::string expected = "zzzzzzzzzz";
      std::string bytes = c.from - 1 < 70000 ? source.substr(c.from - 1, c.count) : "";
      bytes.resize(c.count, '\0');
      if (expected.size() < c.to - 1 + bytes.size()) expected.resize(c.to - 1 + bytes.size(), '\0');
      expected.replace(c.to - 1, bytes.size(), bytes);
      EXPECT_EQ(ReadFile("dst.bin"), expected);
    }
  }
  if (shared_fd >= 0) std::filesystem::remove(shared);
  FileTable files{g_disk};
  files.OpenBinary("src.bin", 1);
  files.OpenBinary("dst.bin", 2);
  EXPECT_EQ(ErrorOf([&] { files.CopyAt(1, 0, 2, 1, 10, 100); }), kBadRecordNumber);
  EXPECT_EQ(ErrorOf([&] { files.CopyAt(1, 1, 2, 0, 10, 100); }), kBadRecordNumber);
  EXPECT_EQ(ErrorOf([&] { files.CopyAt(1, 1, 3, 1, 10, 100); }), kBadFileNumber);
}

// Two tables stand for two runs in one folder: a lock is held per open file.
TEST_F(FilesTest, TemporaryFilesBelongToTheRunThatHoldsThem) {
  FileTable first{g_disk}, second{g_disk};
  EXPECT_TRUE(first.ClaimTemporary("ntem1.$$W"));
  EXPECT_EQ(ReadFile("ntem1.$$W"), "");
  EXPECT_FALSE(second.ClaimTemporary("ntem1.$$W"));  // a live run holds it
  EXPECT_TRUE(second.ClaimTemporary("ntem2.$$W"));
  EXPECT_FALSE(first.ClaimTemporary("ntem2.$$W"));
  EXPECT_TRUE(first.Holds("ntem1.$$W"));
  EXPECT_FALSE(first.Holds("ntem2.$$W"));

  // What a run that died left is taken over, its bytes dropped.
  WriteFile("ntem3.$$W", "left by a killed run");
  EXPECT_TRUE(first.ClaimTemporary("ntem3.$$W"));
  EXPECT_EQ(ReadFile("ntem3.$$W"), "");
  {
    FileTable ended{g_disk};
    EXPECT_TRUE(ended.ClaimTemporary("ntem4.$$W"));
  }
  EXPECT_TRUE(second.ClaimTemporary("ntem4.$$W"));

  // A link at the name is removed, never followed; a folder there is passed over.
  std::filesystem::create_symlink("elsewhere.txt", "ntem5.$$W");
  EXPECT_TRUE(first.ClaimTemporary("ntem5.$$W"));
  EXPECT_FALSE(std::filesystem::is_symlink("ntem5.$$W"));
  EXPECT_FALSE(Exists("elsewhere.txt"));
  std::filesystem::create_directory("ntem6.$$W");
  EXPECT_FALSE(first.ClaimTemporary("ntem6.$$W"));

  // A name goes free when its run removes its file, and only then.
  second.DeleteTemporary("ntem1.$$W");  // not second's: nothing happens
  EXPECT_TRUE(Exists("ntem1.$$W"));
  first.DeleteTemporary("ntem1.$$W");
  EXPECT_FALSE(Exists("ntem1.$$W"));
  EXPECT_FALSE(first.Holds("ntem1.$$W"));
  EXPECT_TRUE(second.ClaimTemporary("ntem1.$$W"));

  // A file let go of stays; another run may take it over, and then keeps it.
  EXPECT_TRUE(first.ClaimTemporary("ntem7.$$W"));
  EXPECT_TRUE(first.ClaimTemporary("ntem8.$$W"));
  first.ReleaseTemporary("ntem7.$$W");
  first.ReleaseTemporary("ntem8.$$W");
  EXPECT_FALSE(first.Holds("ntem7.$$W"));
  EXPECT_TRUE(second.ClaimTemporary("ntem7.$$W"));
  first.DeleteTemporary("ntem7.$$W");
  first.DeleteTemporary("ntem8.$$W");
  EXPECT_TRUE(Exists("ntem7.$$W"));
  EXPECT_FALSE(Exists("ntem8.$$W"));
  EXPECT_EQ(first.PrivateFolder(), "");
}

// A folder the run cannot write keeps its temporary files in a private one.
TEST_F(FilesTest, RefusingFolderSendsTemporaryFilesToAPrivateFolder) {
  const std::string tmp = (folder_ / "tmp").string();
  std::string report = BesideARefusingFolder([&](const Check& check) {
    std::filesystem::current_path("ro");
    std::string private_folder;
    {
      FileTable files{g_disk};
      check(files.ClaimTemporary("ntem1.$$W"), "not claimed");
      private_folder = files.PrivateFolder();
      check(private_folder.rfind(tmp + "/wadshell-", 0) == 0, "private folder " + private_folder);
      check(std::filesystem::status(private_folder).permissions() ==
                std::filesystem::perms::owner_all,
            "private folder not mode 700");
      files.OpenBinary("ntem1.$$W", 1);  // the held name leads to the held file
      files.WriteAt(1, 1, "screen");
      files.CloseFile(1);
      check(files.ReadExisting("ntem1.$$W", 100) == "screen", "held file not read back");
      check(!std::filesystem::exists("ntem1.$$W"), "made in the refusing folder");
      // The author's names stay where the author put them.
      check(ErrorOf([&] { files.OpenBinary("out.txt", 1); }) == kPermissionDenied, "out.txt");
      files.DeleteTemporary("ntem1.$$W");
      files.RemovePrivateFolder();
      check(!std::filesystem::exists(private_folder), "private folder left");
      check(files.ClaimTemporary("ntem2.$$W"), "not made again when needed");
      private_folder = files.PrivateFolder();
    }
    check(!std::filesystem::exists(private_folder), "left at the end of the run");
  });
  EXPECT_EQ(report, "");
  EXPECT_TRUE(std::filesystem::is_empty("tmp"));
}

// The private folder is held from its making. Whoever swaps its name for a
// link to another folder later (here the run's own user, standing for
// anyone who may rename things in TMPDIR) changes nothing the run reads,
// writes or removes: the other folder keeps every file.
TEST_F(FilesTest, PrivateFolderIsNeverFoundByItsPathAgain) {
  const std::string tmp = (folder_ / "tmp").string();
  std::string report = BesideARefusingFolder([&](const Check& check) {
    const std::string victim = tmp + "/victim";
    std::filesystem::create_directory(victim);
    WriteFile(victim + "/ntem1.$$W", "the user's");
    WriteFile(victim + "/keep.txt", "keep");
    std::filesystem::current_path("ro");
    FileTable files{g_disk};
    check(files.ClaimTemporary("ntem1.$$W"), "not claimed");
    const std::string private_folder = files.PrivateFolder();
    files.OpenBinary("ntem1.$$W", 1);
    files.WriteAt(1, 1, "screen");
    files.CloseFile(1);

    std::filesystem::rename(private_folder, private_folder + ".moved");
    std::filesystem::create_directory_symlink(victim, private_folder);
    check(files.ReadExisting("ntem1.$$W", 100) == "screen", "read through the path");
    {
      FileReplacement replacement(files, "ntem1.$$W", 2, Folder::kInsideCurrent);
      files.WriteAt(2, 1, "new screen");
      replacement.Commit();
    }
    check(files.ReadExisting("ntem1.$$W", 100) == "new screen", "replaced through the path");
    check(files.ClaimTemporary("ntem2.$$W"), "ntem2 not claimed");
    files.DeleteTemporary("ntem1.$$W");
    files.RemovePrivateFolder();
    check(ReadFile(victim + "/ntem1.$$W") == "the user's", "the user's ntem1.$$W changed");
    check(ReadFile(victim + "/keep.txt") == "keep", "keep.txt changed");
    check(!std::filesystem::exists(victim + "/ntem2.$$W"), "ntem2.$$W made in the user's folder");
    check(std::filesystem::is_symlink(private_folder), "the link in its place was removed");
    check(std::filesystem::is_empty(private_folder + ".moved"), "the moved folder not emptied");
  });
  EXPECT_EQ(report, "");
}

// The private folder is made only where no one else can rename what the run
// makes: a folder others may write without the sticky bit, or another
// user's, is passed over for the next candidate (here /tmp).
TEST_F(FilesTest, PrivateFolderOnlyWhereOthersCannotSwapIt) {
  constexpr int kUnchanged = -1;
  struct Case {
    std::string label;
    ::mode_t mode;
    int owner, group;  // given to the folder (by root) when not kUnchanged
    bool taken;
  } cases[] = {
      {"sticky, writable by all", 01777, kUnchanged, kUnchanged, true},
      {"writable by all, not sticky", 0777, kUnchanged, kUnchanged, false},
      {"writable by the run's group, not sticky", 0775, kUnchanged, 65534, false},
      {"another user's, sticky", 01777, 1, 1, false},  // neither root nor nobody
  };
  std::filesystem::create_directory("ro");
  ::chmod("ro", 0555);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const bool given = c.owner != kUnchanged || c.group != kUnchanged;
    if (given && ::geteuid() != 0) continue;  // only root can give a folder away
    const std::string tmp = (folder_ / "tmp").string();
    std::filesystem::create_directory(tmp);
    ::chmod(tmp.c_str(), c.mode);
    if (given) {
      ASSERT_EQ(::chown(tmp.c_str(), c.owner, c.group), 0);
      ::chmod(tmp.c_str(), c.mode);  // a change of owner drops the sticky bit on some systems
    }
    std::string report = testing_support::AsUnprivilegedUser([&] {
      ::setenv("TMPDIR", tmp.c_str(), 1);
      ::unsetenv("XDG_RUNTIME_DIR");
      std::filesystem::current_path("ro");
      FileTable files{g_disk};
      if (!files.ClaimTemporary("ntem1.$$W")) return std::string("not claimed");
      const std::string made = files.PrivateFolder();
      if (c.taken != (made.rfind(tmp + "/", 0) == 0)) return "made in " + made;
      if (made.rfind("/tmp/wadshell-", 0) != 0) return "made in " + made;
      return std::string();
    });
    EXPECT_EQ(report, "");
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    std::filesystem::remove_all(tmp);
  }
  ::chmod("ro", 0755);
}

// A stale file is emptied in place only when it is plainly a regular file of
// the run's user with no other name. Anything else is removed and made
// afresh, so what shares its bytes keeps them and nothing blocks.
TEST_F(FilesTest, StaleFileIsNeverWrittenThroughAnotherName) {
  WriteFile("precious.txt", "the user's own bytes");
  ASSERT_EQ(::link("precious.txt", "ntem1.$$W"), 0);
  ASSERT_EQ(::mkfifo("ntem2.$$W", 0666), 0);
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  std::filesystem::create_symlink("fifo", "ntem3.$$W");
  // Another user's file where root can make one, else a read-only one of the user's.
  WriteFile("ntem4.$$W", "another user's");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown("ntem4.$$W", 65534, 65534), 0);
  } else {
    ::chmod("ntem4.$$W", 0444);
  }
  const int theirs = ::open("ntem4.$$W", O_RDONLY);
  ASSERT_GE(theirs, 0);

  FileTable files{g_disk};
  for (int n = 1; n <= 4; ++n) {
    const std::string name = "ntem" + std::to_string(n) + ".$$W";
    EXPECT_TRUE(files.ClaimTemporary(name)) << name;
    struct stat st;
    ASSERT_EQ(::lstat(name.c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_nlink, 1u) << name;
    EXPECT_EQ(st.st_uid, ::geteuid()) << name;
    EXPECT_EQ(st.st_size, 0) << name;
  }
  EXPECT_EQ(ReadFile("precious.txt"), "the user's own bytes");
  struct stat st;
  ASSERT_EQ(::stat("fifo", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));  // the link went, not what it led to
  char bytes[64] = {};
  EXPECT_EQ(::pread(theirs, bytes, sizeof bytes, 0), 14);  // the old file was not emptied
  EXPECT_EQ(std::string(bytes), "another user's");
  ::close(theirs);
  for (int n = 1; n <= 4; ++n) files.DeleteTemporary("ntem" + std::to_string(n) + ".$$W");
}

// In a shared sticky folder another user's stale file cannot be removed or
// replaced: the run passes over its number, as over one a live run holds.
TEST_F(FilesTest, AnotherUsersFileInAStickyFolderIsPassedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a second user's file";
  std::filesystem::create_directory("shared");
  ::chmod("shared", 01777);
  WriteFile("shared/ntem1.$$W", "");
  ::chmod("shared/ntem1.$$W", 0666);  // root's, writable by all: a truncate would go through
  WriteFile("shared/ntem2.$$W", "");
  ::chmod("shared/ntem2.$$W", 0444);  // root's, read-only
  std::string report = testing_support::AsUnprivilegedUser([&] {
    std::filesystem::current_path("shared");
    FileTable files{g_disk};
    if (files.ClaimTemporary("ntem1.$$W")) return std::string("ntem1.$$W taken");
    if (files.ClaimTemporary("ntem2.$$W") && files.PrivateFolder().empty())
      return std::string("ntem2.$$W taken in place");
    files.RemovePrivateFolder();
    if (!files.ClaimTemporary("ntem3.$$W")) return std::string("ntem3.$$W not taken");
    if (!files.PrivateFolder().empty()) return std::string("ntem3.$$W in a private folder");
    files.DeleteTemporary("ntem3.$$W");
    return std::string();
  });
  EXPECT_EQ(report, "");
  struct stat st;
  ASSERT_EQ(::stat("shared/ntem1.$$W", &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

// Only regular files are opened or read: a FIFO, or a link to one, at a name
// is refused at once, never waited on (no one may ever write to it), and so
// is a device.
TEST_F(FilesTest, AnythingButARegularFileIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo("fifo.bin", 0666), 0);
  std::filesystem::create_symlink("fifo.bin", "to_fifo.bin");
  std::filesystem::create_symlink("/dev/null", "null.bin");
  for (const std::string name : {"fifo.bin", "to_fifo.bin", "null.bin"}) {
    SCOPED_TRACE(name);
    const std::string report = testing_support::WithinSeconds(10, [&] {
      std::string wrong;
      FileTable files{g_disk};
      auto expect_refused = [&](const std::string& what, const std::function<void()>& call) {
        const int error = ErrorOf(call);
        if (error != kPathFileAccessError) wrong += what + " gave " + std::to_string(error) + "; ";
        files.CloseAllFiles();
      };
      expect_refused("OpenBinary", [&] { files.OpenBinary(name, 1); });
      expect_refused("OpenExisting", [&] { files.OpenExisting(name, 1); });
      expect_refused("ReadExisting", [&] { files.ReadExisting(name, 100); });
      return wrong;
    });
    EXPECT_EQ(report, "");
  }
  struct stat st;
  ASSERT_EQ(::stat("fifo.bin", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(FilesTest, TooManyFiles) {
  FileTable files{g_disk};
  for (int n = 1; n <= FileTable::kMaxFiles; ++n) files.OpenBinary("f" + std::to_string(n), n);
  EXPECT_EQ(ErrorOf([&] { files.NextFreeFileNumber(); }), kTooManyFiles);
}

}  // namespace
}  // namespace console
