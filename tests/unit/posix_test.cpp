// The POSIX layer on the real system: descriptors, the signal wake-up,
// folder watches, children, and files replaced in one step.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "posix/child.h"
#include "posix/descriptor.h"
#include "posix/file_watch.h"
#include "posix/replace_file.h"
#include "posix/signal_wake.h"
#include "posix/wait.h"

namespace posix {
namespace {

namespace fs = std::filesystem;

// A fresh folder of the test's own, named by absolute path (the process's folder stays).
class PosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wadshell-posix-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string At(const std::string& name) const { return (folder_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  fs::path folder_;
};

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST_F(PosixTest, ADescriptorClosesOnceWhenItsLastOwnerGoes) {
  Pipe pipe = OpenPipe();
  ASSERT_TRUE(pipe.read && pipe.write);
  const int fd = pipe.read.get();
  {
    Descriptor moved = std::move(pipe.read);
    EXPECT_FALSE(pipe.read.valid());
    EXPECT_TRUE(IsOpen(fd));
  }
  EXPECT_FALSE(IsOpen(fd));
  const int kept = pipe.write.Release();
  EXPECT_TRUE(IsOpen(kept));
  ::close(kept);
}

void NoteUsr1(int) {}

TEST_F(PosixTest, ACaughtSignalWakesAWaitAndItsHandlerGoesBackAfter) {
  struct sigaction before {};
  sigaction(SIGUSR1, nullptr, &before);
  {
    std::unique_ptr<SignalWake> wake = SignalWake::Open();
    ASSERT_TRUE(wake);
    wake->Catch(SIGUSR1, NoteUsr1);
    EXPECT_EQ(wake->Handled(), std::vector<int>{SIGUSR1});
    EXPECT_EQ(WaitReadable({wake->fd()}, 0).result, 0);
    ::raise(SIGUSR1);  // before the wait: the byte waits in the pipe
    Readiness ready = WaitReadable({-1, wake->fd()}, -1);
    EXPECT_EQ(ready.result, 1);
    EXPECT_TRUE(ready.Readable(1));
    wake->Drain();
    EXPECT_EQ(WaitReadable({wake->fd()}, 0).result, 0);
    EXPECT_TRUE(wake->Seen(SIGUSR1));
    EXPECT_TRUE(wake->Take(SIGUSR1));
    EXPECT_FALSE(wake->Take(SIGUSR1));
  }
  struct sigaction after {};
  sigaction(SIGUSR1, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(PosixTest, AFolderWatchTellsTheNamesSavedInItsFolders) {
  fs::create_directory(folder_ / "a");
  FolderWatch watch;
  ASSERT_TRUE(watch.Open());
  ASSERT_TRUE(watch.Add(At("a")));
  EXPECT_FALSE(watch.Add(At("missing")));
  Write(At("a/one.txt"), "1");
  Write(At("other.txt"), "elsewhere");
  Write(At("a/.two"), "2");
  fs::rename(At("a/.two"), At("a/two.txt"));
  fs::create_directory(At("a/sub"));
  fs::remove(At("a/one.txt"));
  std::vector<FolderWatch::Saved> saved = watch.TakeSaved();
  const std::vector<FolderWatch::Saved> expected = {
      {At("a"), "one.txt", true},                             // written (its making counts not)
      {At("a"), ".two", true},     {At("a"), ".two", false},  // moved away
      {At("a"), "two.txt", true},                             // moved in
      {At("a"), "sub", false},                                // a folder made
      {At("a"), "one.txt", false},                            // removed
  };
  EXPECT_EQ(saved, expected);
  EXPECT_TRUE(watch.TakeSaved().empty());
}

// Waits for the child to end (its SIGCHLD is no one's to catch here).
ExitStatus Ended(Child& child) {
  for (;;) {
    if (std::optional<ExitStatus> status = child.TryWait()) return *status;
    ::poll(nullptr, 0, 5);
  }
}

TEST_F(PosixTest, AChildRunsInItsFolderAndTellsHowItEnded) {
  fs::create_directory(folder_ / "play");
  Child child = Child::Spawn("sh", {"sh", "-c", "pwd > where; exit 3"}, At("play"), "x: ");
  ASSERT_TRUE(child.running());
  ExitStatus status = Ended(child);
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 3);
  EXPECT_FALSE(status.Succeeded());
  EXPECT_FALSE(child.running());
  EXPECT_EQ(Read(At("play/where")), fs::canonical(At("play")).string() + "\n");
  EXPECT_NE(fs::current_path(), fs::canonical(At("play")));

  // A program that cannot start: the child says so and exits 127.
  int err = ::open(At("err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(err, 0);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(err, STDERR_FILENO);
  Child missing = Child::Spawn(At("no-such-program"), {"x"}, At("play"), "cannot run: ");
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(err);
  EXPECT_EQ(Ended(missing).code, 127);
  EXPECT_EQ(Read(At("err")), std::string("cannot run: ") + std::strerror(ENOENT) + "\n");

  // One still running when it goes is ended.
  {
    Child sleeper = Child::Spawn("sleep", {"sleep", "1000"}, At("play"), "x: ");
    ASSERT_TRUE(sleeper.running());
  }
}

TEST_F(PosixTest, AReplacedFileChangesInOneStepAndNeverThroughALink) {
  Write(At("target"), "outside");
  fs::create_symlink(At("target"), At("out.txt"));
  ReplaceFile(At("out.txt"), "new");
  EXPECT_FALSE(fs::is_symlink(At("out.txt")));
  EXPECT_EQ(Read(At("out.txt")), "new");
  EXPECT_EQ(Read(At("target")), "outside");

  fs::create_directory(folder_ / "dir");
  try {
    ReplaceFile(At("dir"), "x");
    ADD_FAILURE() << "a folder was replaced";
  } catch (const FileError& e) {
    EXPECT_EQ(e.error(), EISDIR);
    EXPECT_EQ(e.path(), At("dir"));
  }
  EXPECT_THROW(ReplaceFileMadeBy(At("made"), [](const std::string&) { throw FileError("m", EIO); }),
               FileError);
  ReplaceFiles(folder_.string(), {{"a", "1"}, {"b", "2"}});
  EXPECT_EQ(Read(At("a")) + Read(At("b")), "12");
  // Nothing hidden is left behind, also after the failures.
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// A new folder appears with all its files at once, where nothing was or an
// empty folder (whose permissions it keeps); a failure leaves nothing, and a
// place that holds something is left to ReplaceFiles.
TEST_F(PosixTest, APublishedFolderAppearsWholeOrNotAtAll) {
  struct Case {
    const char* name;
    bool sync;
  };
  for (const Case& c : {Case{"new", false}, Case{"new-synced", true}}) {
    ASSERT_TRUE(PublishFolder(At(c.name) + "/", {{"a", "1"}, {"b", "2"}}, c.sync)) << c.name;
    EXPECT_EQ(Read(At(c.name) + "/a") + Read(At(c.name) + "/b"), "12") << c.name;
  }
  fs::create_directory(folder_ / "empty");
  fs::permissions(folder_ / "empty", fs::perms::owner_all | fs::perms::group_read);
  ASSERT_TRUE(PublishFolder(At("empty"), {{"a", "1"}}));
  EXPECT_EQ(Read(At("empty/a")), "1");
  EXPECT_EQ(fs::status(folder_ / "empty").permissions(),
            fs::perms::owner_all | fs::perms::group_read);

  // A file that cannot be written (here: in a folder that is not there) takes the others with it.
  try {
    PublishFolder(At("failed"), {{"a", "1"}, {"missing/b", "2"}});
    ADD_FAILURE() << "a file that cannot be written";
  } catch (const FileError& e) {
    EXPECT_EQ(e.error(), ENOENT);
    EXPECT_EQ(e.path(), At("failed/missing/b"));
  }
  EXPECT_FALSE(fs::exists(folder_ / "failed"));

  fs::create_directory(folder_ / "full");
  Write(At("full/old"), "kept");
  Write(At("file"), "kept");
  EXPECT_FALSE(PublishFolder(At("full"), {{"a", "1"}}));
  EXPECT_FALSE(PublishFolder(At("file"), {{"a", "1"}}));
  EXPECT_FALSE(fs::exists(folder_ / "full/a"));
  EXPECT_EQ(Read(At("file")), "kept");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"empty", "file", "full", "new", "new-synced"}));
}

TEST_F(PosixTest, AStreamIsWrittenInPlaceAndNothingElseButFilesIsReplaced) {
  // Once a FIFO or a device at the place was renamed over, as /dev/null was by root.
  ASSERT_EQ(mkfifo(At("pipe").c_str(), 0600), 0);
  fs::create_symlink(At("pipe"), At("stdout"));
  // What a reader of the pipe gets; the writer waits for it to open.
  auto drained = [&](const std::function<void(const std::string&)>& write) {
    std::string got;
    std::thread reader([&] { got = Read(At("pipe")); });
    write(At("stdout"));
    reader.join();
    return got;
  };
  EXPECT_EQ(drained([](const std::string& path) { ReplaceFile(path, "whole"); }), "whole");
  EXPECT_EQ(drained([](const std::string& path) {
              ReplacingFile file(path);
              file.Write("piece ");
              EXPECT_FALSE(file.WriteAt(0, "x"));  // a pipe cannot go back
              file.Write("by piece");
              file.Commit();
            }),
            "piece by piece");
  EXPECT_EQ(drained([](const std::string& path) {
              ReplaceFileMadeBy(path, [](const std::string& hidden) {
                EXPECT_EQ(hidden.find(".stdout."), std::string::npos);  // nothing beside it
                std::ofstream(hidden) << "made";
              });
            }),
            "made");
  struct stat st {};
  ASSERT_EQ(lstat(At("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(fs::is_symlink(At("stdout")));
  // A character device of the test's own, where it may make one (root).
  if (mknod(At("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    ReplaceFile(At("null"), "gone");
    ASSERT_EQ(lstat(At("null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  // A socket is refused, and so is a stream among the files of a folder.
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", At("sock").c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(sock);
  for (const auto& [name, write] : std::vector<std::pair<std::string, std::function<void()>>>{
           {"sock", [&] { ReplaceFile(At("sock"), "x"); }},
           {"pipe", [&] {
              ReplaceFiles(folder_.string(), {{"a", "1"}, {"pipe", "2"}});
            }}}) {
    try {
      write();
      ADD_FAILURE() << name << " was written";
    } catch (const FileError& e) {
      EXPECT_EQ(e.path(), At(name));
      EXPECT_EQ(e.reason(), "it is not a regular file (a FIFO, a device or a socket)");
    }
  }
  EXPECT_FALSE(fs::exists(At("a")));
  ASSERT_EQ(lstat(At("sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

}  // namespace
}  // namespace posix
