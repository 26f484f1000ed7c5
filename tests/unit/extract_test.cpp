#include "catalogue/extract.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "archive/writer.h"
#include "catalogue/catalogue.h"
#include "model/runtime_error.h"
#include "test_support.h"
#include "testhost/memory_host.h"

namespace archive {
namespace {

constexpr std::int32_t kArchiveLength = 80000;

using testing_support::ErrorOf;

// Bytes that differ from piece to piece, so a misplaced piece shows.
std::string Pattern(std::int32_t length) {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  std::uint32_t x = 12345;
  for (char& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<char>(x >> 16);
  }
  return bytes;
}

// Each test runs in a scratch folder with an archive open in slot 1.
// Extraction on a host whose files are in memory (ExtractTest), or on the
// disk (ExtractOnDiskTest: links, full disks, the kernel's copy).
template <typename Folder>
class ExtractOn : public Folder {
 protected:
  static constexpr bool kOnDisk = std::is_same_v<Folder, testing_support::ScratchFolder>;
  using Folder::Exists;
  using Folder::ReadFile;
  using Folder::Remove;
  using Folder::WriteFile;
  console::FileSystem* Files() {
    if constexpr (kOnDisk)
      return &testing_support::Disk();
    else
      return &this->files_;
  }
  void SetUp() override {
    Folder::SetUp();
    archive_ = Pattern(kArchiveLength);
    OpenArchive(archive_);
  }
  void TearDown() override {
    con_.files().CloseAllFiles();
    Folder::TearDown();
  }
  void OpenArchive(const std::string& bytes) {
    con_.files().CloseFile(kArchiveFileNumber);
    WriteFile("ARCH.BIN", bytes);
    con_.files().OpenBinary("ARCH.BIN", kArchiveFileNumber);
  }
  // Archive bytes position .. position + size - 1, zero past its end.
  std::string Expected(std::int32_t position, std::int32_t size) const {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (std::int32_t i = 0; i < size; ++i) {
      std::int64_t at = std::int64_t{position} - 1 + i;
      if (at < kArchiveLength) bytes[i] = archive_[at];
    }
    return bytes;
  }
  void Extract(std::int32_t position, std::int32_t size, const std::string& name) {
    ExtractEntry(con_, kArchiveFileNumber, position, size, name);
  }
  // Every name in the folder and below it, hidden ones included.
  std::set<std::string> Listing() {
    std::set<std::string> names;
    if constexpr (kOnDisk) {
      for (const auto& e : std::filesystem::recursive_directory_iterator("."))
        names.insert(e.path().lexically_relative(".").string());
    } else {
      std::vector<std::string> folders{""};
      while (!folders.empty()) {
        const std::string folder = folders.back();
        folders.pop_back();
        for (const std::string& name : this->files_.Names(folder.empty() ? "." : folder)) {
          const std::string path = folder.empty() ? name : folder + "/" + name;
          names.insert(path);
          if (!this->files_.Get(path)) folders.push_back(path);
        }
      }
    }
    return names;
  }
  // The whole range of the archive, whatever the piece size: the shell's own
  // reads and writes in memory, the kernel's copy on the disk.
  void CopiesExactly() {
    const std::int32_t free_spaces[] = {600000, 32000, 31999, 1002};
    for (std::int32_t free_space : free_spaces) {
      const std::int32_t chunk = ChunkSize(free_space);
      host_.free_buffer_space = free_space;
      const std::int32_t sizes[] = {0, 1, chunk - 1, chunk, chunk + 1, 2 * chunk, 70000};
      for (std::int32_t size : sizes) {
        for (std::int32_t position : {1, 4567}) {
          SCOPED_TRACE("free " + std::to_string(free_space) + " size " + std::to_string(size) +
                       " position " + std::to_string(position));
          Extract(position, size, "OUT.BIN");
          EXPECT_EQ(ReadFile("OUT.BIN"), Expected(position, size));
          EXPECT_EQ(con_.files().OpenCount(), 1);  // the output slot is closed again
        }
      }
    }
  }

  console::MemoryHost host_{Files()};
  console::Console con_{host_.host()};
  std::string archive_;
};

using ExtractTest = ExtractOn<testing_support::MemoryFolder>;
using ExtractOnDiskTest = ExtractOn<testing_support::ScratchFolder>;

TEST(ExtractChunk, PieceSizeFromFreeSpace) {
  const std::int32_t cases[][2] = {
      {600000, 32000}, {32768, 32000}, {32000, 32000}, {31999, 30999},
      {1002, 2},       {1001, 1},      {1000, 0},      {0, -1000},
  };
  for (const auto& c : cases) EXPECT_EQ(ChunkSize(c[0]), c[1]) << "free " << c[0];
}

TEST_F(ExtractTest, CopiesExactlyTheRangeWhateverThePieceSize) { CopiesExactly(); }

TEST_F(ExtractOnDiskTest, CopiesExactlyTheRangeWhateverThePieceSize) { CopiesExactly(); }

TEST_F(ExtractTest, BytesPastTheArchiveEndAreZero) {
  const std::int32_t size = 40000;
  const std::int32_t position = kArchiveLength - size + 11;  // the last 10 bytes lie beyond
  Extract(position, size, "OUT.BIN");
  const std::string out = ReadFile("OUT.BIN");
  ASSERT_EQ(out.size(), static_cast<std::size_t>(size));
  EXPECT_EQ(out.substr(0, size - 10), archive_.substr(position - 1));
  EXPECT_EQ(out.substr(size - 10), std::string(10, '\0'));
  // An entry wholly beyond the end is all zeros.
  Extract(kArchiveLength + 100, 33000, "FAR.BIN");
  EXPECT_EQ(ReadFile("FAR.BIN"), std::string(33000, '\0'));
}

TEST_F(ExtractTest, ReplacesALongerFile) {
  WriteFile("OUT.BIN", std::string(100000, 'z'));
  Extract(3, 5, "OUT.BIN");
  EXPECT_EQ(ReadFile("OUT.BIN"), archive_.substr(2, 5));
  WriteFile("OUT.BIN", std::string(100000, 'z'));
  Extract(1, 0, "OUT.BIN");
  EXPECT_TRUE(Exists("OUT.BIN"));
  EXPECT_EQ(ReadFile("OUT.BIN"), "");
  // Blanks after the extension do not count.
  Extract(1, 4, "OUT.BIN  ");
  EXPECT_EQ(ReadFile("OUT.BIN"), archive_.substr(0, 4));
}

TEST_F(ExtractTest, TooLittleBufferSpaceDoesNothing) {
  WriteFile("OLD.BIN", "keep");
  for (std::int32_t free_space : {1001, 1000, 0, -5}) {
    host_.free_buffer_space = free_space;
    Extract(1, 100, "OLD.BIN");
    Extract(1, 100, "NEW.BIN");
    Extract(0, -1, "NEW.BIN");  // not even the argument errors are reached
    EXPECT_EQ(ReadFile("OLD.BIN"), "keep") << free_space;
    EXPECT_FALSE(Exists("NEW.BIN")) << free_space;
  }
}

// A failed extraction raises its error and leaves the folder as it was: the
// old file whole, and no part of the new one under any name.
TEST_F(ExtractTest, FailureKeepsTheOldFileAndLeavesNothing) {
  struct Case {
    std::int32_t free_space, position, size;
    int error;
  } cases[] = {
      // A position below 1 fails at the first read, even of nothing.
      {32000, 0, 10, console::kBadRecordNumber},
      {32000, -5, 10, console::kBadRecordNumber},
      {32000, 0, 0, console::kBadRecordNumber},
      {32000, 0, 32000, console::kBadRecordNumber},
      {32000, 0, 70000, console::kBadRecordNumber},
      // Above -chunk the remainder is negative and its buffer cannot be made.
      {32000, 1, -1, console::kIllegalFunctionCall},
      {32000, 0, -1, console::kIllegalFunctionCall},
      {32000, 1, -31999, console::kIllegalFunctionCall},
      {1002, 1, -1, console::kIllegalFunctionCall},
      {31999, 1, -30998, console::kIllegalFunctionCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.free_space) + ": " + std::to_string(c.position) + ", " +
                 std::to_string(c.size));
    host_.free_buffer_space = c.free_space;
    WriteFile("OUT.BIN", "old contents");
    EXPECT_EQ(ErrorOf([&] { Extract(c.position, c.size, "OUT.BIN"); }), c.error);
    EXPECT_EQ(ReadFile("OUT.BIN"), "old contents");
    EXPECT_EQ(ErrorOf([&] { Extract(c.position, c.size, "NEW.BIN"); }), c.error);
    EXPECT_EQ(Listing(), (std::set<std::string>{"ARCH.BIN", "OUT.BIN"}));
    EXPECT_EQ(con_.files().OpenCount(), 1);
  }
}

TEST_F(ExtractTest, SizeOfMinusChunkOrLessMakesAnEmptyFile) {
  const std::int32_t cases[][2] = {{32000, -32000}, {32000, -70000}, {1002, -2}, {31999, -30999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c[0]) + ", " + std::to_string(c[1]));
    host_.free_buffer_space = c[0];
    WriteFile("OUT.BIN", "old contents");
    EXPECT_EQ(ErrorOf([&] { Extract(1, c[1], "OUT.BIN"); }), 0);
    EXPECT_EQ(ReadFile("OUT.BIN"), "");
    EXPECT_EQ(con_.files().OpenCount(), 1);
  }
}

// Fills the disk for the length of a call: a file size limit, which any
// process may set (and which makes writes fail as a full disk does), and,
// where the test may mount, a real file system of 64 KiB.
class FullDisk {
 public:
  enum Kind { kSizeLimit, kSmallFileSystem };
  static bool Available(Kind kind) {
    if (kind == kSizeLimit) return true;
    if (::geteuid() != 0) return false;
    std::filesystem::create_directory("probe");
    bool mounted = ::mount("tmpfs", "probe", "tmpfs", 0, "size=64k") == 0;
    if (mounted) ::umount2("probe", MNT_DETACH);
    std::filesystem::remove("probe");
    return mounted;
  }
  // `folder`, made inside the current one, is where the small file system goes.
  explicit FullDisk(Kind kind, const std::string& folder = "") : kind_(kind), folder_(folder) {
    if (!folder.empty()) std::filesystem::create_directory(folder);
    if (kind == kSmallFileSystem) {
      EXPECT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k"), 0);
    }
  }
  // Runs `f` with the disk full past 64 KiB.
  int ErrorOf(const std::function<void()>& f) {
    struct rlimit old_limit;
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    if (kind_ == kSizeLimit) {
      struct rlimit limit = old_limit;
      limit.rlim_cur = 65536;
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    int error = testing_support::ErrorOf(f);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    return error;
  }
  ~FullDisk() {
    if (kind_ == kSmallFileSystem) ::umount2(folder_.c_str(), MNT_DETACH);
  }

 private:
  Kind kind_;
  std::string folder_;
};

TEST_F(ExtractOnDiskTest, FullDiskKeepsTheOldFileAndLeavesNoPart) {
  for (FullDisk::Kind kind : {FullDisk::kSizeLimit, FullDisk::kSmallFileSystem}) {
    if (!FullDisk::Available(kind)) {
      std::cout << "no file system can be mounted here: only the size limit is tried\n";
      continue;
    }
    SCOPED_TRACE(kind == FullDisk::kSizeLimit ? "size limit" : "small file system");
    FullDisk disk(kind, "full");
    WriteFile("full/OLD.BIN", "the file that stood there");
    for (std::int32_t size : {200000, 70000}) {
      EXPECT_EQ(disk.ErrorOf([&] { Extract(1, size, "full\\OLD.BIN"); }), console::kDiskFull);
      EXPECT_EQ(ReadFile("full/OLD.BIN"), "the file that stood there");
      EXPECT_EQ(disk.ErrorOf([&] { Extract(1, size, "full\\NEW.BIN"); }), console::kDiskFull);
      EXPECT_EQ(Listing(), (std::set<std::string>{"ARCH.BIN", "full", "full/OLD.BIN"}));
      EXPECT_EQ(con_.files().OpenCount(), 1);
    }
    // Room enough: the same folder takes the whole entry.
    EXPECT_EQ(disk.ErrorOf([&] { Extract(1, 30000, "full\\OLD.BIN"); }), 0);
    EXPECT_EQ(ReadFile("full/OLD.BIN"), Expected(1, 30000));
    std::filesystem::remove("full/OLD.BIN");
  }
}

// A link at the target's name is replaced by the new file, never written
// through, whether it leads to a file, to nothing, or to itself.
// A stop that comes while a copy runs ends it before the next piece (the
// kernel's pieces and the shell's own past the archive's end alike): the
// unfinished file is dropped, and whatever stood at the name stays.
TEST_F(ExtractTest, StopBetweenPiecesDropsTheUnfinishedFile) {
  host_.free_buffer_space = 3000;  // pieces of 2000 bytes
  constexpr std::int32_t kSize = 200000;
  for (int at : {1, 2, 10, 40}) {
    SCOPED_TRACE(at);
    WriteFile("out.bin", "old");
    host_.stop = false;
    host_.stop_checks = 0;
    host_.on_stop_check = [&] {
      if (host_.stop_checks == at) host_.stop = true;
    };
    bool stopped = false;
    try {
      Extract(1, kSize, "out.bin");
    } catch (const console::Terminated&) {
      stopped = true;
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(host_.stop_checks, at);  // not a piece more
    EXPECT_EQ(ReadFile("out.bin"), "old");
    EXPECT_EQ(Listing(), (std::set<std::string>{"ARCH.BIN", "out.bin"}));
    EXPECT_EQ(con_.files().OpenCount(), 1);
  }
  // Without a stop the same copy looks before every piece and ends whole.
  host_.on_stop_check = nullptr;
  host_.stop = false;
  host_.stop_checks = 0;
  Extract(1, kSize, "out.bin");
  EXPECT_EQ(ReadFile("out.bin"), Expected(1, kSize));
  EXPECT_GT(host_.stop_checks, (kSize - kArchiveLength) / 2000);
}

TEST_F(ExtractOnDiskTest, NeverWritesThroughALink) {
  std::filesystem::create_directory("away");
  WriteFile("away/kept.bin", "the user's own file");
  struct Case {
    std::string name, points_to;
  } cases[] = {
      {"DANGLING.BIN", "away/made.bin"},
      {"ABSOLUTE.BIN", (folder_ / "away/made.bin").string()},
      {"TOFILE.BIN", "away/kept.bin"},
      {"LOOP.BIN", "LOOP.BIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_symlink(c.points_to, c.name);
    Extract(1, 40000, c.name);
    EXPECT_FALSE(std::filesystem::is_symlink(c.name));
    EXPECT_EQ(ReadFile(c.name), Expected(1, 40000));
    EXPECT_FALSE(Exists("away/made.bin"));
    EXPECT_EQ(ReadFile("away/kept.bin"), "the user's own file");
  }
}

// The folder a target names must lie inside the current folder once its links
// are followed; a link to a folder inside it is as good as the folder.
TEST_F(ExtractOnDiskTest, FolderThroughALinkMustStayInside) {
  // The current folder is "inner"; "outside" lies beside it.
  std::filesystem::create_directories("outside");
  std::filesystem::create_directories("inner/sub/deeper");
  std::filesystem::current_path("inner");
  std::filesystem::create_directory_symlink(folder_ / "outside", "outlink");
  std::filesystem::create_directory_symlink("..", "top");
  std::filesystem::create_directory_symlink("..", "sub/up");
  std::filesystem::create_directory_symlink(folder_ / "inner/sub", "inlink");
  std::filesystem::create_directory_symlink("..", "sub/deeper/back");

  for (std::string name : {"outlink/x.bin", "OUTLINK\\x.bin", "top/x.bin", "inlink/up/top/x.bin",
                           "top/inner/../x.bin"}) {
    EXPECT_EQ(ErrorOf([&] { Extract(1, 10, name); }), console::kBadFileName) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "outside"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}),
            3);  // ARCH.BIN, inner, outside

  for (std::string name :
       {"inlink/a.bin", "sub/up/b.bin", "sub/deeper/back/c.bin", "top/inner/d.bin"}) {
    EXPECT_EQ(ErrorOf([&] { Extract(1, 10, name); }), 0) << name;
    EXPECT_EQ(ReadFile(name), Expected(1, 10)) << name;
  }
  EXPECT_EQ(con_.files().OpenCount(), 1);
}

TEST_F(ExtractTest, BadOutputNamesRaiseTheirErrors) {
  EXPECT_EQ(ErrorOf([&] { Extract(1, 10, "A+B.BIN"); }), console::kBadFileName);
  EXPECT_EQ(ErrorOf([&] { Extract(1, 10, ""); }), console::kBadFileName);
  EXPECT_EQ(ErrorOf([&] { Extract(1, 10, "NODIR\\X.BIN"); }), console::kPathNotFound);
  EXPECT_EQ(con_.files().OpenCount(), 1);
}

TEST(TempFileNames, NumberWithoutBlanks) {
  EXPECT_EQ(TempFileName(1), "ntem1.$$W");
  EXPECT_EQ(TempFileName(7), "ntem7.$$W");
  EXPECT_EQ(TempFileName(10), "ntem10.$$W");
  EXPECT_EQ(TempFileName(32767), "ntem32767.$$W");
}

template <typename Folder>
class TempFilesOn : public ExtractOn<Folder> {
 protected:
  using ExtractOn<Folder>::con_;
  using ExtractOn<Folder>::host_;
  using ExtractOn<Folder>::OpenArchive;
  void SetUp() override {
    ExtractOn<Folder>::SetUp();
    std::string cells;
    for (int i = 0; i < 2000; ++i) cells += std::string{static_cast<char>('A' + i % 26), 0x1F};
    image_ = ScreenImage(cells);
    OpenArchive(std::string(50, '#') + image_);
    entry_.position = 51;
    entry_.size = static_cast<std::int32_t>(image_.size());
  }
  std::string image_;
  DirectoryEntry entry_;
  TempFiles temps_;
};

using TempFilesTest = TempFilesOn<testing_support::MemoryFolder>;
using TempFilesOnDiskTest = TempFilesOn<testing_support::ScratchFolder>;

TEST_F(TempFilesTest, EachShowMakesANewFileAndLoadsIt) {
  console::Screen& screen = con_.screen();
  screen.Locate(5, 7);
  screen.Colour(3, 2);
  EXPECT_EQ(ShowEntryAsScreen(con_, temps_, entry_), 1);
  EXPECT_EQ(screen.At(1, 1).ch, 'A');
  EXPECT_EQ(screen.At(1, 1).attr, 0x1F);
  EXPECT_EQ(screen.At(25, 80).ch, 'A' + 1999 % 26);
  EXPECT_EQ(screen.CursorRow(), 5);  // the cursor and colours stay
  EXPECT_EQ(screen.CursorColumn(), 7);
  EXPECT_EQ(screen.Foreground(), 3);

  // The same entry again is a second file; extracting alone leaves the screen be.
  screen.ClearScreen();
  EXPECT_EQ(ExtractToTempFile(con_, temps_, entry_), 2);
  EXPECT_EQ(screen.At(1, 1).ch, ' ');
  EXPECT_EQ(temps_.counter, 2);
  EXPECT_EQ(ReadFile("ntem1.$$W"), image_);
  EXPECT_EQ(ReadFile("ntem2.$$W"), image_);
  EXPECT_EQ(entry_.position, 51);
  EXPECT_EQ(con_.files().OpenCount(), 1);

  DeleteTempFiles(con_, temps_);
  EXPECT_FALSE(Exists("ntem1.$$W"));
  EXPECT_FALSE(Exists("ntem2.$$W"));
}

TEST_F(TempFilesOnDiskTest, LinkAtATempNameIsReplacedNotFollowed) {
  std::filesystem::create_directory("away");
  std::filesystem::create_symlink("away/planted.bin", "ntem1.$$W");
  std::filesystem::create_symlink(folder_ / "away/planted2.bin", "ntem2.$$W");
  EXPECT_EQ(ShowEntryAsScreen(con_, temps_, entry_), 1);
  EXPECT_EQ(ShowEntryAsScreen(con_, temps_, entry_), 2);
  EXPECT_EQ(con_.screen().At(1, 1).ch, 'A');
  EXPECT_TRUE(std::filesystem::is_empty("away"));
  EXPECT_EQ(ReadFile("ntem1.$$W"), image_);
  DeleteTempFiles(con_, temps_);
  EXPECT_FALSE(std::filesystem::is_symlink("ntem1.$$W"));
  EXPECT_FALSE(Exists("ntem1.$$W"));
  EXPECT_FALSE(Exists("ntem2.$$W"));
}

TEST_F(TempFilesOnDiskTest, FullDiskLeavesNoTempFile) {
  FullDisk disk(FullDisk::kSizeLimit);
  entry_.size = 100000;  // past the limit
  EXPECT_EQ(disk.ErrorOf([&] { ShowEntryAsScreen(con_, temps_, entry_); }), console::kDiskFull);
  EXPECT_EQ(temps_.counter, 1);
  EXPECT_EQ(Listing(), (std::set<std::string>{"ARCH.BIN"}));
}

TEST_F(TempFilesTest, TooLittleMemoryLeavesNoFileToLoad) {
  host_.free_buffer_space = 1001;
  EXPECT_EQ(ErrorOf([&] { ShowEntryAsScreen(con_, temps_, entry_); }), console::kFileNotFound);
  EXPECT_EQ(temps_.counter, 1);  // raised all the same
  EXPECT_FALSE(Exists("ntem1.$$W"));
}

TEST_F(TempFilesTest, DeleteRemovesOnlyTheRunsOwnFiles) {
  // Counter 0: files of those names are none of this run's.
  WriteFile("ntem1.$$W", "x");
  DeleteTempFiles(con_, temps_);
  EXPECT_TRUE(Exists("ntem1.$$W"));

  // A stale file is taken over; one that went missing does not matter.
  ExtractToTempFile(con_, temps_, entry_);
  EXPECT_EQ(ReadFile("ntem1.$$W"), image_);
  ExtractToTempFile(con_, temps_, entry_);
  Remove("ntem2.$$W");
  temps_.counter = 4;  // numbers shown by no one: files of those names are not the run's
  WriteFile("ntem3.$$W", "not this run's");
  DeleteTempFiles(con_, temps_);
  EXPECT_FALSE(Exists("ntem1.$$W"));
  EXPECT_FALSE(Exists("ntem2.$$W"));
  EXPECT_TRUE(Exists("ntem3.$$W"));
  EXPECT_EQ(con_.files().OpenCount(), 1);
}

// Two consoles in one folder stand for two runs side by side.
TEST_F(TempFilesTest, TwoRunsInOneFolderKeepTheirOwnFiles) {
  console::MemoryHost other_host{&files_};
  console::Console other{other_host.host()};
  other.files().OpenBinary("ARCH.BIN", kArchiveFileNumber);
  TempFiles other_temps;

  EXPECT_EQ(ShowEntryAsScreen(con_, temps_, entry_), 1);
  EXPECT_EQ(ShowEntryAsScreen(other, other_temps, entry_), 2);  // 1 is held: the next
  EXPECT_EQ(ShowEntryAsScreen(con_, temps_, entry_), 3);
  EXPECT_EQ(ShowEntryAsScreen(other, other_temps, entry_), 4);

  DeleteTempFiles(other, other_temps);  // the second run ends
  EXPECT_FALSE(Exists("ntem2.$$W"));
  EXPECT_FALSE(Exists("ntem4.$$W"));
  con_.LoadScreenImage(TempFileName(1));  // the first still has its screens
  EXPECT_EQ(ReadFile("ntem3.$$W"), image_);
  EXPECT_EQ(ShowEntryAsScreen(con_, temps_, entry_), 4);

  DeleteTempFiles(con_, temps_);
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(Exists(TempFileName(i))) << i;
  other.files().CloseAllFiles();
}

TEST_F(TempFilesOnDiskTest, FileThatCannotBeDeletedFailsOnce) {
  // A folder standing at a name is another's: the run passes over it.
  std::filesystem::create_directory("ntem2.$$W");
  ExtractToTempFile(con_, temps_, entry_);
  EXPECT_EQ(ExtractToTempFile(con_, temps_, entry_), 3);
  EXPECT_EQ(ExtractToTempFile(con_, temps_, entry_), 4);
  // A folder put in place of one of the run's files cannot be removed.
  std::filesystem::remove("ntem3.$$W");
  std::filesystem::create_directory("ntem3.$$W");

  EXPECT_EQ(ErrorOf([&] { DeleteTempFiles(con_, temps_); }), console::kPathFileAccessError);
  EXPECT_FALSE(Exists("ntem1.$$W"));
  EXPECT_TRUE(Exists("ntem4.$$W"));
  // The shutdown that follows the error goes on past the file that failed.
  EXPECT_EQ(ErrorOf([&] { DeleteTempFiles(con_, temps_); }), 0);
  EXPECT_FALSE(Exists("ntem4.$$W"));
  EXPECT_EQ(ErrorOf([&] { DeleteTempFiles(con_, temps_); }), 0);
  EXPECT_EQ(con_.files().OpenCount(), 1);
  EXPECT_TRUE(std::filesystem::is_directory("ntem2.$$W"));

  // Files shown after a shutdown attempt are still removed by the next.
  EXPECT_EQ(ExtractToTempFile(con_, temps_, entry_), 5);
  DeleteTempFiles(con_, temps_);
  EXPECT_FALSE(Exists("ntem5.$$W"));
}

}  // namespace
}  // namespace archive
