#include "terminal/cast_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vt/asciicast.h"
#include "vt/sequences.h"

namespace terminal {

std::unique_ptr<CastFile> CastFile::Create(const std::string& path, double start,
                                           std::string* error) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot write the recording " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<CastFile> file(new CastFile(fd, start));
  file->Write(vt::AsciicastHeader(console::kColumns, console::kRows));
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
      close(fd_);
      fd_ = -1;
      return;
    }
  }
}

}  // namespace terminal
