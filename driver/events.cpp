#include "driver/events.h"

#include <cmath>

#include "archive/wad_format.h"
#include "console/runtime_error.h"
#include "driver/shell.h"

namespace driver {

std::string StartupArgumentText(std::string_view field) {
  if (field.empty() || field.front() != ' ') return archive::TrimBlanks(field);
  std::size_t last = field.find_last_not_of(' ');
  return std::string(field.substr(0, last == std::string_view::npos ? 1 : last + 1));
}

std::string CountedValue(std::string_view text) {
  console::Require(!text.empty());
  std::size_t n = static_cast<unsigned char>(text[0]);
  return std::string(text.substr(1, n));
}

double NumericValue(std::string_view) { return 0; }

std::int16_t ToInt16(double value) {
  double r = std::nearbyint(value);
  if (!(r >= -32768 && r <= 32767)) return INT16_MIN;
  return static_cast<std::int16_t>(r);
}

std::int32_t ToInt32(double value) {
  double r = std::nearbyint(value);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
  return static_cast<std::int32_t>(r);
}

std::int16_t RunEvent(Shell&, std::int16_t, const std::string&, const std::string&) { return 0; }

}  // namespace driver
