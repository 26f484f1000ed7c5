#include "terminal/dev_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "model/cp437.h"
#include "model/memory_image.h"
#include "model/runtime_error.h"
#include "model/utf8.h"

namespace terminal {

namespace {

constexpr char kCtrlC = 3;
constexpr int kMostNoticeRows = 10;
constexpr std::uint8_t kNoticeAttribute = 0x4F;  // white on red

// The text in code page 437, a character the code page lacks (or a bad byte) as '?'.
std::string CodePage(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    console::Utf8Char c = console::DecodeUtf8(utf8);
    std::optional<std::uint8_t> code;
    if (c.kind == console::Utf8Char::Kind::kCharacter) code = console::UnicodeToCp437(c.cp);
    out += code ? static_cast<char>(*code) : '?';
    utf8.remove_prefix(c.kind == console::Utf8Char::Kind::kIncomplete ? utf8.size() : c.length);
  }
  return out;
}

}  // namespace

void PaintNotice(console::Screen& screen, const std::string& notice) {
  std::vector<std::string> lines;
  std::istringstream in(notice);
  for (std::string line; std::getline(in, line);) {
    // A line longer than a row goes on in the next, broken at its last blank
    // that leaves the row's part something.
    std::string rest = CodePage(line);
    while (rest.size() > console::kColumns) {
      std::size_t cut = rest.rfind(' ', console::kColumns);
      if (cut == std::string::npos || cut == 0) cut = console::kColumns;
      lines.push_back(rest.substr(0, cut));
      rest.erase(0, rest[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(rest);
  }
  if (lines.empty()) return;
  if (static_cast<int>(lines.size()) > kMostNoticeRows) {
    std::size_t more = lines.size() - (kMostNoticeRows - 1);
    lines.resize(kMostNoticeRows - 1);
    lines.push_back("... and " + std::to_string(more) + " more rows");
  }
  // Written into the cells through a memory image, which leaves the cursor,
  // the colours and the viewport as they are.
  std::string cells = screen.CellBytes();
  std::size_t at = static_cast<std::size_t>(console::kRows - lines.size()) * console::kColumns * 2;
  for (const std::string& line : lines) {
    for (int column = 0; column < console::kColumns; ++column, at += 2) {
      cells[at] = column < static_cast<int>(line.size()) ? line[column] : ' ';
      cells[at + 1] = static_cast<char>(kNoticeAttribute);
    }
  }
  screen.LoadMemoryImage(console::WholeScreenImage(cells));
}

std::optional<console::RunState> ReadRunStateFile(const std::string& path, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return console::RunState{};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = path + " is not a regular file (a FIFO, a device or a socket), so it is no state";
    return std::nullopt;
  }
  std::string text(kMostRunStateBytes, '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  text.resize(done);
  return console::ParseRunState(text);
}

DevRun::DevRun(std::string path, console::Host inner) : DevRun(path, {}, inner) {
  std::string ignored;
  start_ = ReadRunStateFile(path_, &ignored).value_or(console::RunState{});
  now_ = start_;
  now_.notice.clear();
}

DevRun::DevRun(std::string path, console::RunState start, console::Host inner)
    : path_(std::move(path)), inner_(inner), start_(std::move(start)) {
  now_ = start_;
  now_.notice.clear();
}

console::Host DevRun::host() {
  console::Host host{*this,
                     *this,
                     inner_.clock,
                     inner_.speaker,
                     inner_.commands,
                     inner_.delivery,
                     inner_.buffer_space,
                     inner_.files,
                     this};
  // A run of the live rebuild plays its tunes as any run does.
  host.music = inner_.music;
  return host;
}

std::optional<console::Key> DevRun::Checked(std::optional<console::Key> key) {
  if (key && !key->extended() && key->character() == kCtrlC) {
    // Ended in the middle of a screen, the run would hand the terminal back
    // with the prompt to come inside it: from now on it shows a blank screen,
    // so the prompt comes on a clean terminal, at its top.
    stopped_ = true;
    throw console::Terminated();
  }
  return key;
}

std::optional<console::Key> DevRun::WaitKey(int timeout_ms) {
  return Checked(inner_.keyboard.WaitKey(timeout_ms));
}

std::optional<console::Key> DevRun::WaitKeyOrFileChange(const std::string& path) {
  return Checked(inner_.keyboard.WaitKeyOrFileChange(path));
}

void DevRun::Present(const console::Screen& screen) {
  if (stopped_) {
    shown_ = console::Screen();
    inner_.display.Present(shown_);
    return;
  }
  if (start_.notice.empty()) {
    inner_.display.Present(screen);
    return;
  }
  shown_ = screen;
  PaintNotice(shown_, start_.notice);
  inner_.display.Present(shown_);
}

void DevRun::SoundCardAnswered(char digit) {
  if (now_.sound_card == digit) return;
  now_.sound_card = digit;
  Save();
}

void DevRun::Reached(const console::ResumePoint& place) {
  if (now_.place == place) return;
  now_.place = place;
  Save();
}

void DevRun::Save() {
  // Rewritten in place: only this run writes the file while it runs.
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out << console::FormatRunState(now_);
}

}  // namespace terminal
