/*
 * Records screens as timed lines of text on a descriptor that does not block. Create opens the
 * file and writes the header; Frame then turns each change of the screen into a line, which Write
 * adds to held_ and Flush passes on as far as the descriptor takes it. Drop is the way out on
 * failure: it closes the descriptor and sets fd_ to -1, after which Frame and Finish do nothing.
 */
#include "terminal/cast_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "vt/asciicast.h"
#include "vt/sequences.h"

namespace terminal {

int OpenRecording(const std::string& path, const std::string& mark, const RecordingOptions& options,
                  std::string* error) {
  // Emptied only once it is known to be no other file: a recording begins
  // with the mark. Without blocking: a FIFO opened to read and write needs
  // no reader to open, and then no write may wait for one.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    *error = "cannot write the recording " + path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    std::string start(mark.size(), '\0');
    // Reading at a given offset leaves the file position at 0, where the header goes. A file
    // shorter than the mark gives a short count and is refused too.
    ssize_t n = pread(fd, start.data(), start.size(), 0);
    if (n != static_cast<ssize_t>(start.size()) || start != mark) {
      close(fd);
      *error = "will not record into " + path + ": it holds something other than a recording";
      return -1;
    }
    if (!options.overwrite) {
      close(fd);
      *error = path + " holds an earlier recording; --overwrite records over it";
      return -1;
    }
  }
  if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    *error = "cannot write the recording " + path + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

std::unique_ptr<CastFile> CastFile::Create(const std::string& path, double start,
                                           std::string* error, const RecordingOptions& options) {
  vt::AsciicastAbout about;
  about.idle_time_limit = options.idle_limit;
  const std::string header = vt::AsciicastHeader(console::kColumns, console::kRows, about);
  // The mark is the header up to its first comma, so what follows may differ between recordings.
  int fd = OpenRecording(path, header.substr(0, header.find(',')), options, error);
  if (fd < 0) return nullptr;
  std::unique_ptr<CastFile> file(new CastFile(fd, start, options.idle_limit));
  file->Write(header);
  // Write returns nothing, so a failed header shows only in the descriptor Drop has closed.
  if (file->fd_ < 0) {
    *error = "cannot write the recording " + path;
    return nullptr;
  }
  return file;
}

CastFile::CastFile(int fd, double start, double idle_limit)
    : fd_(fd), idle_limit_(idle_limit), last_(start), renderer_(vt::ColourDepth::k256) {}

CastFile::~CastFile() {
  if (fd_ >= 0) close(fd_);
}

void CastFile::Frame(const console::Screen& screen, bool bell, double now) {
  if (fd_ < 0) return;
  std::string frame(bell ? vt::kBell : "");
  renderer_.Render(screen, &frame);
  // last_ stays as it was, so the still time counts towards the next frame's pause.
  if (frame.empty()) return;
  const double pause = std::max(0.0, now - last_);
  // With a limit of 2, frames at 10 s and 15 s lie 2 s apart in the recording; one at 15.5 s then
  // adds 0.5, as last_ keeps the real time.
  recorded_ += idle_limit_ > 0 ? std::min(pause, idle_limit_) : pause;
  last_ = now;
  Write(vt::AsciicastOutput(recorded_, frame));
}

void CastFile::Write(const std::string& line) {
  held_ += line;
  if (!Flush()) return;
  // Measured after the flush, so only bytes the descriptor refused count.
  if (held_.size() > kMostBehind)
    Drop("its reader did not keep up (" + std::to_string(held_.size() / 1024) + " KiB not taken)");
}

bool CastFile::Flush() {
  std::size_t done = 0;
  while (done < held_.size()) {
    ssize_t n = write(fd_, held_.data() + done, held_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      break;  // the reader has not taken the last bytes yet
    } else {
      Drop(n < 0 ? std::strerror(errno) : "nothing could be written");
      return false;
    }
  }
  // A line may be taken in part; the rest stays in front and goes out first next time.
  held_.erase(0, done);
  return true;
}

void CastFile::Finish(int wait_ms) {
  if (fd_ < 0) return;
  struct timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  // Flush may empty held_ or, through Drop, end the recording; either way there is nothing left to
  // wait for.
  while (!held_.empty() && Flush() && !held_.empty()) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long waited =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= wait_ms) break;
    struct pollfd out {
      fd_, POLLOUT, 0
    };
    // The time left is above zero here: with 500 ms allowed and 120 gone, it waits up to 380. An
    // early return only leads to another flush.
    poll(&out, 1, static_cast<int>(wait_ms - waited));
  }
  if (!held_.empty())
    Drop("its reader did not take the last " + std::to_string(held_.size()) + " bytes");
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void CastFile::Drop(const std::string& problem) {
  problem_ = problem;
  held_.clear();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace terminal
