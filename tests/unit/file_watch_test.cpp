// The watch the terminal's key wait keeps on the user screen's file, on the
// real file system: what counts as a change of the file and what does not.
#include "posix/file_watch.h"

#include <poll.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "test_support.h"

namespace posix {
namespace {

using FileWatchTest = testing_support::ScratchFolder;

bool Readable(int fd) {
  struct pollfd p {
    fd, POLLIN, 0
  };
  return poll(&p, 1, 0) == 1;
}

TEST_F(FileWatchTest, ChangesOfTheFileAndItsNameCountOthersDoNot) {
  WriteFile("ntem1.$$W", "first");
  FileWatch watch;
  ASSERT_TRUE(watch.Watch("ntem1.$$W"));
  struct Step {
    const char* what;
    std::function<void()> act;
    bool changed;
  } steps[] = {
      {"nothing", [] {}, false},
      {"a read", [] { ReadFile("ntem1.$$W"); }, false},
      {"another file made and written", [] { WriteFile("ntem2.$$W", "other"); }, false},
      {"another file removed", [] { std::filesystem::remove("ntem2.$$W"); }, false},
      {"written in place", [] { WriteFile("ntem1.$$W", "second"); }, true},
      {"a file renamed over it",
       [] {
         WriteFile("new", "third");
         std::filesystem::rename("new", "ntem1.$$W");
       },
       true},
      // The watch follows the name to the file that now stands there.
      {"the new file written", [] { WriteFile("ntem1.$$W", "fourth"); }, true},
      {"its mode changed",
       [] { std::filesystem::permissions("ntem1.$$W", std::filesystem::perms::owner_read); }, true},
      {"removed", [] { std::filesystem::remove("ntem1.$$W"); }, true},
      {"made anew", [] { WriteFile("ntem1.$$W", "fifth"); }, true},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(watch.TakeChanges(), step.changed) << step.what;
    // Everything was read: the descriptor rests until the next news.
    EXPECT_FALSE(Readable(watch.fd())) << step.what;
  }
}

TEST_F(FileWatchTest, AStoppedWatchHoldsNothingAndCanWatchAgain) {
  WriteFile("ntem1.$$W", "first");
  FileWatch watch;
  ASSERT_TRUE(watch.Watch("ntem1.$$W"));
  const int fd = watch.fd();
  watch.Stop();
  EXPECT_EQ(watch.fd(), -1);
  // The instance is this process's no more (the child that ends it holds it).
  EXPECT_FALSE(std::filesystem::exists("/proc/self/fd/" + std::to_string(fd)) &&
               std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string() ==
                   "anon_inode:inotify");
  std::filesystem::remove("ntem1.$$W");
  EXPECT_FALSE(watch.TakeChanges());
  WriteFile("ntem1.$$W", "second");
  ASSERT_TRUE(watch.Watch("ntem1.$$W"));
  WriteFile("ntem1.$$W", "third");
  EXPECT_TRUE(watch.TakeChanges());
}

TEST_F(FileWatchTest, AFileInAnotherFolderAndAFolderThatCannotBeWatched) {
  std::filesystem::create_directory("private");
  WriteFile("private/ntem1.$$W", "x");
  FileWatch watch;
  ASSERT_TRUE(watch.Watch(std::filesystem::absolute("private/ntem1.$$W").string()));
  WriteFile("ntem1.$$W", "same name, other folder");
  EXPECT_FALSE(watch.TakeChanges());
  WriteFile("private/ntem1.$$W", "y");
  EXPECT_TRUE(watch.TakeChanges());

  EXPECT_FALSE(watch.Watch("missing-folder/ntem1.$$W"));
  EXPECT_EQ(watch.fd(), -1);
  EXPECT_FALSE(watch.TakeChanges());
}

}  // namespace
}  // namespace posix
