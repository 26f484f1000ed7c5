/*
 * Drives a program from scripted keys and a simulated clock, with no real waiting. Key polls and
 * clock readings share one count of local seconds since 1970, which the calendar helpers turn to
 * and from dates. Test callbacks run inside the stop check and the command call, so a test can
 * react mid-run.
 */
#include "testhost/memory_host.h"

#include <cmath>

#include "model/runtime_error.h"

namespace console {

namespace {
// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms).
std::int64_t DaysFromCivil(int y, int m, int d) {
  // January and February count as months of the year before, which puts the leap day last.
  // 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe 135080, and the result is 0.
  y -= m <= 2;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}
}  // namespace

// A given `disk` is not owned and must outlive the host.
MemoryHost::MemoryHost(FileSystem* disk) : files_(disk ? disk : &memory_files_) {
  SetTime(2026, 12, 21, 12, 0, 0);
}

void MemoryHost::CheckStop() {
  ++stop_checks;
  // Runs before the test of `stop`, so a callback that sets it ends this very check.
  if (on_stop_check) on_stop_check();
  if (stop) throw Terminated();
}

void MemoryHost::PushKeys(const std::vector<std::optional<Key>>& keys) {
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void MemoryHost::PushText(const std::string& text) {
  for (char c : text) keys_.push_back(Key(c));
}

// A blocking wait skips empty entries; a poll uses one up and moves the clock by its timeout. Only
// polls past the script's end count towards `max_idle_polls`, and later keys don't reset that
// count.
std::optional<Key> MemoryHost::WaitKey(int timeout_ms) {
  while (!keys_.empty()) {
    std::optional<Key> key = keys_.front();
    keys_.pop_front();
    if (key) return key;
    if (timeout_ms >= 0) {
      now_ += timeout_ms / 1000.0;
      return key;
    }
  }
  if (timeout_ms < 0 || ++idle_polls_ > max_idle_polls) throw Terminated();
  now_ += timeout_ms / 1000.0;
  return std::nullopt;
}

void MemoryHost::SetTime(int year, int month, int day, int hour, int minute, double second) {
  now_ = static_cast<double>(DaysFromCivil(year, month, day)) * 86400 + hour * 3600 + minute * 60 +
         second;
}

WallTime MemoryHost::Now() {
  double whole = std::floor(now_);
  auto secs = static_cast<std::int64_t>(whole);
  // Rounds down before 1970 too: second -1 gives day -1 and 86399 of that day, 23:59:59.
  std::int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  std::int64_t of_day = secs - days * 86400;
  WallTime t{};
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(of_day / 3600);
  t.minute = static_cast<int>(of_day / 60 % 60);
  t.second = static_cast<int>(of_day % 60);
  t.hundredths = static_cast<int>((now_ - whole) * 100);
  return t;
}

bool MemoryHost::ProgramExists(const std::string& name) {
  if (all_programs_exist) return true;
  for (const std::string& p : programs)
    if (p == name) return true;
  return false;
}

void MemoryHost::Run(const std::string& line, const Screen&) {
  commands.push_back(line);
  if (on_command) on_command(line);
}

}  // namespace console
