/*
 * Builds the local date, time and hundredths from a single clock reading, so they all belong to
 * one instant.
 */
#include "console/host.h"

#include <ctime>

namespace console {

WallTime LocalWallTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  // Hundredths are cut, not rounded: 999999999 ns gives 99, so they stay within 0..99.
  return WallTime{local.tm_year + 1900,
                  local.tm_mon + 1,
                  local.tm_mday,
                  local.tm_hour,
                  local.tm_min,
                  local.tm_sec,
                  static_cast<int>(ts.tv_nsec / 10000000)};
}

}  // namespace console
