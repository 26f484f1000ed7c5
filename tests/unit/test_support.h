// Shared pieces of the unit tests: a scratch folder as the current directory,
// files written into it, and ways to run a check in a child process: as an
// unprivileged user, or within a time limit.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "console/memory_file_system.h"
#include "model/runtime_error.h"
#include "terminal/posix_file_system.h"

namespace testing_support {

// The real file system, for the tests of what only a disk has (links,
// owners, locks between processes, full disks); the others keep the run's
// files in the in-memory host's own.
inline terminal::PosixFileSystem& Disk() {
  static terminal::PosixFileSystem disk;
  return disk;
}

// The number of the RuntimeError the call raises, or 0 when it raises none.
inline int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const console::RuntimeError& e) {
    return e.number();
  }
  return 0;
}

// Runs `body` in a child process and returns what it reports ("" when all is
// well): "hung" when it has not ended within `seconds` (0: no limit), and
// what it got to report with " (the child died)" when it ended without
// finishing its report.
inline std::string InChild(int seconds, const std::function<std::string()>& body) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(report[0]);
    std::string message;
    try {
      message = body();
    } catch (const console::RuntimeError& e) {
      message = "raised error " + std::to_string(e.number());
    } catch (const std::exception& e) {
      message = std::string("raised: ") + e.what();
    }
    message += '\n';  // the end of the report, so an empty one is told from a hang
    ssize_t ignored = ::write(report[1], message.data(), message.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(report[1]);
  std::string message;
  struct pollfd ready {
    report[0], POLLIN, 0
  };
  char bytes[256];
  bool timed_out = false;
  for (;;) {
    const int polled = ::poll(&ready, 1, seconds > 0 ? seconds * 1000 : -1);
    if (polled == 0) timed_out = true;
    if (polled <= 0) break;
    ssize_t n = ::read(report[0], bytes, sizeof bytes);
    if (n <= 0) break;
    message.append(bytes, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  const bool reported = !message.empty() && message.back() == '\n';
  if (!reported) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (reported) {
    message.pop_back();
    return message;
  }
  return timed_out ? "hung" : message + " (the child died)";
}

// Runs `body` in a child process as a user without privileges and returns
// what it reports ("" when all is well). The tests often run as root (CI
// does), who may read and write every file whatever its mode; the child then
// becomes "nobody", and the current folder is handed to it first.
inline std::string AsUnprivilegedUser(const std::function<std::string()>& body) {
  return InChild(0, [&]() -> std::string {
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      uid_t uid = nobody ? nobody->pw_uid : 65534;
      gid_t gid = nobody ? nobody->pw_gid : 65534;
      if (::chown(".", uid, gid) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 ||
          ::setuid(uid) != 0 || ::geteuid() == 0)
        return "could not give up root";
    }
    return body();
  });
}

// Runs `body` in a child process and returns what it reports ("" when all is
// well), or "hung" when it has not ended within `seconds`: a call that
// blocks for ever fails its test instead of stopping the suite.
inline std::string WithinSeconds(int seconds, const std::function<std::string()>& body) {
  return InChild(seconds, body);
}

// Runs each test in a new, empty current folder, removed afterwards.
class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wadshell-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(folder_);
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }
  static void Remove(const std::string& name) { std::filesystem::remove(name); }

  std::filesystem::path folder_, old_;
};

// The same helpers on a file system in memory, for the tests whose runs
// need no disk: every host of the test is made on `files_`.
class MemoryFolder : public ::testing::Test {
 protected:
  void WriteFile(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(files_.Put(name, bytes)) << name;
  }
  std::string ReadFile(const std::string& name) const { return files_.Get(name).value_or(""); }
  bool Exists(const std::string& name) {
    console::FileStatus status;
    return files_.StatusAt(console::kRootFolder, name, &status) == 0;
  }
  void Remove(const std::string& name) { files_.Remove(console::kRootFolder, name, false); }

  console::MemoryFileSystem files_;
};

}  // namespace testing_support
