/*
 * Cuts a field down to the characters its unsigned length byte counts.
 */
#include "archive/key_table.h"

#include "model/runtime_error.h"

namespace archive {

std::string CountedValue(std::string_view text) {
  console::Require(!text.empty());
  std::size_t n = static_cast<unsigned char>(text[0]);
  return std::string(text.substr(1, n));
}

}  // namespace archive
