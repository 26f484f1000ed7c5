#include "terminal/cast_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vt/asciicast.h"
#include "vt/sequences.h"

namespace terminal {

std::unique_ptr<CastFile> CastFile::Create(const std::string& path, double start,
                                           std::string* error) {
  // Emptied only once it is known to be no other file: a recording begins
  // with the header's first words.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot write the recording " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  const std::string header = vt::AsciicastHeader(console::kColumns, console::kRows);
  const std::string mark = header.substr(0, header.find(','));
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    std::string start(mark.size(), '\0');
    ssize_t n = pread(fd, start.data(), start.size(), 0);
    if (n != static_cast<ssize_t>(start.size()) || start != mark) {
      close(fd);
      *error = "will not record into " + path + ": it holds something other than a recording";
      return nullptr;
    }
  }
  if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    *error = "cannot write the recording " + path + ": " + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  std::unique_ptr<CastFile> file(new CastFile(fd, start));
  file->Write(header);
  if (file->fd_ < 0) {
    *error = "cannot write the recording " + path;
    return nullptr;
  }
  return file;
}

CastFile::CastFile(int fd, double start)
    : fd_(fd), start_(start), renderer_(vt::ColourDepth::k256) {}

CastFile::~CastFile() {
  if (fd_ >= 0) close(fd_);
}

void CastFile::Frame(const console::Screen& screen, bool bell, double now) {
  if (fd_ < 0) return;
  std::string frame(bell ? vt::kBell : "");
  renderer_.Render(screen, &frame);
  if (!frame.empty()) Write(vt::AsciicastOutput(now - start_, frame));
}

void CastFile::Write(const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(fd_, line.data() + done, line.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      problem_ = n < 0 ? std::strerror(errno) : "nothing could be written";
      close(fd_);
      fd_ = -1;
      return;
    }
  }
}

}  // namespace terminal
