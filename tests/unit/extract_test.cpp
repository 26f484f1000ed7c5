#include "archive/extract.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "archive/catalogue.h"
#include "archive/writer.h"
#include "console/memory_host.h"
#include "console/runtime_error.h"
#include "test_support.h"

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
class ExtractTest : public testing_support::ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    archive_ = Pattern(kArchiveLength);
    OpenArchive(archive_);
  }
  void TearDown() override {
    con_.files().CloseAllFiles();
    ScratchFolder::TearDown();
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

  console::MemoryHost host_;
  console::Console con_{host_.host()};
  std::string archive_;
};

TEST(ExtractChunk, PieceSizeFromFreeSpace) {
  const std::int32_t cases[][2] = {
      {600000, 32000}, {32768, 32000}, {32000, 32000}, {31999, 30999},
      {1002, 2},       {1001, 1},      {1000, 0},      {0, -1000},
  };
  for (const auto& c : cases) EXPECT_EQ(ChunkSize(c[0]), c[1]) << "free " << c[0];
}

TEST_F(ExtractTest, CopiesExactlyTheRangeWhateverThePieceSize) {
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

TEST_F(ExtractTest, PositionBelowOneIsError63AfterTheFileIsMade) {
  struct Case {
    std::int32_t position, size;
  } cases[] = {{0, 10}, {-5, 10}, {0, 0}, {0, 32000}, {0, 70000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + ", " + std::to_string(c.size));
    WriteFile("OUT.BIN", "old contents");
    EXPECT_EQ(ErrorOf([&] { Extract(c.position, c.size, "OUT.BIN"); }), console::kBadRecordNumber);
    EXPECT_EQ(ReadFile("OUT.BIN"), "");
    EXPECT_EQ(con_.files().OpenCount(), 1);
  }
}

TEST_F(ExtractTest, NegativeSizes) {
  // Above -chunk the remainder is negative and its buffer cannot be made:
  // error 5. At -chunk and below nothing is copied. Either way the output is new and empty.
  struct Case {
    std::int32_t free_space, size;
    int error;
  } cases[] = {
      {32000, -1, console::kIllegalFunctionCall},
      {32000, -31999, console::kIllegalFunctionCall},
      {32000, -32000, 0},
      {32000, -70000, 0},
      {1002, -1, console::kIllegalFunctionCall},
      {1002, -2, 0},
      {31999, -30998, console::kIllegalFunctionCall},
      {31999, -30999, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.free_space) + ", " + std::to_string(c.size));
    host_.free_buffer_space = c.free_space;
    WriteFile("OUT.BIN", "old contents");
    EXPECT_EQ(ErrorOf([&] { Extract(1, c.size, "OUT.BIN"); }), c.error);
    EXPECT_EQ(ReadFile("OUT.BIN"), "");
    EXPECT_EQ(con_.files().OpenCount(), 1);
  }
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

class TempFilesTest : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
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

TEST_F(TempFilesTest, EachShowMakesANewFileAndLoadsIt) {
  console::Screen& screen = con_.screen();
  screen.Locate(5, 7);
  screen.Colour(3, 2);
  EXPECT_EQ(ShowEntryAsScreen(con_, temps_, entry_, true), 1);
  EXPECT_EQ(screen.At(1, 1).ch, 'A');
  EXPECT_EQ(screen.At(1, 1).attr, 0x1F);
  EXPECT_EQ(screen.At(25, 80).ch, 'A' + 1999 % 26);
  EXPECT_EQ(screen.CursorRow(), 5);  // the cursor and colours stay
  EXPECT_EQ(screen.CursorColumn(), 7);
  EXPECT_EQ(screen.Foreground(), 3);

  // The same entry again is a second file; without load the screen is left alone.
  screen.ClearScreen();
  EXPECT_EQ(ShowEntryAsScreen(con_, temps_, entry_, false), 2);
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

TEST_F(TempFilesTest, TooLittleMemoryLeavesNoFileToLoad) {
  host_.free_buffer_space = 1001;
  EXPECT_EQ(ErrorOf([&] { ShowEntryAsScreen(con_, temps_, entry_, true); }),
            console::kFileNotFound);
  EXPECT_EQ(temps_.counter, 1);  // raised all the same
  EXPECT_FALSE(Exists("ntem1.$$W"));
}

TEST_F(TempFilesTest, DeleteRemovesWhateverIsLeft) {
  // Counter 0: files of those names are none of this run's.
  WriteFile("ntem1.$$W", "x");
  DeleteTempFiles(con_, temps_);
  EXPECT_TRUE(Exists("ntem1.$$W"));

  // Missing and empty files do not matter; all of 1..counter are gone afterwards.
  temps_.counter = 4;
  WriteFile("ntem3.$$W", "");
  WriteFile("ntem4.$$W", "abc");
  WriteFile("ntem5.$$W", "not this run's");
  DeleteTempFiles(con_, temps_);
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(Exists(TempFileName(i))) << i;
  EXPECT_TRUE(Exists("ntem5.$$W"));
  EXPECT_EQ(con_.files().OpenCount(), 1);
}

TEST_F(TempFilesTest, FileThatCannotBeDeletedFailsOnce) {
  ShowEntryAsScreen(con_, temps_, entry_, false);
  ++temps_.counter;  // a folder stands where the second file would be
  std::filesystem::create_directory("ntem2.$$W");
  ShowEntryAsScreen(con_, temps_, entry_, false);
  ASSERT_EQ(temps_.counter, 3);

  EXPECT_EQ(ErrorOf([&] { DeleteTempFiles(con_, temps_); }), console::kPathFileAccessError);
  EXPECT_FALSE(Exists("ntem1.$$W"));
  EXPECT_TRUE(Exists("ntem3.$$W"));
  // The shutdown that follows the error goes on past the file that failed.
  EXPECT_EQ(ErrorOf([&] { DeleteTempFiles(con_, temps_); }), 0);
  EXPECT_FALSE(Exists("ntem3.$$W"));
  EXPECT_EQ(ErrorOf([&] { DeleteTempFiles(con_, temps_); }), 0);
  EXPECT_EQ(con_.files().OpenCount(), 1);

  // Files shown after a shutdown attempt are still removed by the next.
  ShowEntryAsScreen(con_, temps_, entry_, false);
  DeleteTempFiles(con_, temps_);
  EXPECT_FALSE(Exists("ntem4.$$W"));
}

}  // namespace
}  // namespace archive
