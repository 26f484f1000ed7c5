/*
 * Checks the whole name before splitting it, so one refused character in the folder part also
 * yields nothing.
 */
#include "model/file_name_rules.h"

#include <cstring>

namespace console {

bool RefusedInFileName(unsigned char c) {
  // The test below 32 comes first because strchr would find NUL as the string's own terminator.
  return c < 32 || std::strchr("\"+,:;<=>[]|", c) != nullptr;
}

std::optional<FileNameParts> SplitFileName(std::string_view name) {
  for (char c : name)
    if (RefusedInFileName(static_cast<unsigned char>(c))) return std::nullopt;
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  FileNameParts parts;
  std::string::size_type slash = path.rfind('/');
  parts.folder = slash == std::string::npos ? "" : path.substr(0, slash);
  parts.base = slash == std::string::npos ? path : path.substr(slash + 1);
  // A slash at index 0 leaves the folder empty, which would mean the current one, so the root is
  // restored.
  if (slash == 0) parts.folder = "/";
  std::string& base = parts.base;
  if (base != "." && base != "..") {
    std::string::size_type dot = base.find('.');
    // Cutting precedes trimming: "A.B  C" becomes "A.B  ", then "A.B".
    if (dot != std::string::npos && base.size() > dot + 4) base.resize(dot + 4);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (!base.empty() && base.back() == '.' && base.find('.') == base.size() - 1) base.pop_back();
  }
  if (base.empty()) return std::nullopt;
  return parts;
}

}  // namespace console
