/*
 * Turns keys into lines of text and writes them straight to a file descriptor, with no buffer of
 * its own. Create sends the opening line through the same Write that later takes the keys. A
 * failed write closes the descriptor and sets it to -1, which Create, Key and the destructor test.
 */
#include "terminal/tape_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "model/cp437.h"
#include "model/key_names.h"

namespace terminal {

std::unique_ptr<TapeFile> TapeFile::Create(const std::string& path, double start,
                                           const RecordingOptions& options, std::string* error) {
  int fd = OpenRecording(path, kMark, options, error);
  if (fd < 0) return nullptr;
  std::unique_ptr<TapeFile> file(new TapeFile(fd, start, options.idle_limit));
  file->Write(std::string(kMark) + "; \"wadpack play ZOK_P1.WAD FILE\" plays it again.\n");
  if (file->fd_ < 0) {
    *error = "cannot write the tape " + path + ": " + file->problem_;
    return nullptr;
  }
  return file;
}

TapeFile::TapeFile(int fd, double start, double idle_limit)
    : fd_(fd), last_(start), idle_limit_(idle_limit) {}

TapeFile::~TapeFile() {
  if (fd_ >= 0) close(fd_);
}

std::string TapeFile::Line(const console::Key& key) {
  std::string name = console::TapeKeyName(key);
  // "#" alone would be a comment, and a character without a name is typed.
  if (!name.empty() && name != "#") return name;
  if (key.extended() || key.character() == '\0') return "";
  return "type " + console::Cp437Utf8(static_cast<std::uint8_t>(key.character()));
}

void TapeFile::Key(const console::Key& key, double now) {
  if (fd_ < 0) return;
  std::string line = Line(key);
  // A key without a line leaves last_ alone, so its time counts towards the next key's wait.
  if (line.empty()) return;
  double pause = std::max(0.0, now - last_);
  last_ = now;
  if (idle_limit_ > 0) pause = std::min(pause, idle_limit_);
  // Rounds in hundredths of a second: 0.1234 s becomes 12, so 120 ms; 0.004 s becomes 0 and gets
  // no wait line.
  const long long ms = std::llround(pause * 100) * 10;
  Write((ms > 0 ? "wait " + std::to_string(ms) + "ms\n" : std::string()) + line + "\n");
}

void TapeFile::Write(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd_, text.data() + done, text.size() - done);
    if (n > 0) {
      // write may take only part of the text; the loop goes on from there.
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A full disk or a reader that went: the run goes on unrecorded.
      problem_ = n < 0 ? std::strerror(errno) : "nothing could be written";
      // Comes after errno is read, since close may change it.
      close(fd_);
      fd_ = -1;
      return;
    }
  }
}

}  // namespace terminal
