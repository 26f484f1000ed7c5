// A live run's keys recorded as a key tape (tools/media/tape.h), so that
// "wadpack play" gives the same screens: each key the shell reads, one a
// line as a tape names it (a character no name has as "type X"), after a
// "wait" for the time since the key before, rounded to 10 ms and cut to the
// idle limit. Each line goes to the file as the key is read, so a run that
// is killed leaves a tape up to its last key.
#pragma once

#include <memory>
#include <string>

#include "model/keys.h"
#include "terminal/cast_file.h"

namespace terminal {

class TapeFile {
 public:
  // The first line of every recorded tape, by which one is known again.
  static constexpr char kMark[] = "# Recorded by wadshell --record-tape";

  // Creates the file (OpenRecording) and writes its first lines, the
  // recording starting at `start` (Monotonic seconds); nullptr with a message.
  static std::unique_ptr<TapeFile> Create(const std::string& path, double start,
                                          const RecordingOptions& options, std::string* error);
  ~TapeFile();
  TapeFile(const TapeFile&) = delete;
  TapeFile& operator=(const TapeFile&) = delete;

  // Records a key the shell read at `now`.
  void Key(const console::Key& key, double now);
  // Why the recording ended before the run did ("" while it goes on).
  const std::string& problem() const { return problem_; }

  // The tape line of a key: its name, "type X" for one without, "" for NUL.
  static std::string Line(const console::Key& key);

 private:
  TapeFile(int fd, double start, double idle_limit);
  void Write(const std::string& text);

  int fd_;
  double last_;
  double idle_limit_;
  std::string problem_;
};

}  // namespace terminal
