#include "console/file_names.h"

#include <optional>
#include <vector>

#include "console/file_calls.h"
#include "model/cp437.h"
#include "model/file_name_rules.h"
#include "model/runtime_error.h"

namespace console {

namespace {

// The entry of the host folder `dir` that `name` (code page 437) names: its
// spelling in UTF-8 when that exists, else the entry whose name, taken into
// the code page, equals `name` in upper case (the least such entry, so the
// choice does not depend on the listing's order), else the UTF-8 spelling.
std::string FindIgnoringCase(FileSystem& files, const std::string& dir, const std::string& name) {
  const std::string spelled = ToHostText(name);
  std::string joined = dir.empty() ? spelled : (dir == "/" ? "/" + spelled : dir + "/" + spelled);
  if (name == "." || name == ".." || PathExists(files, joined)) return spelled;
  std::vector<std::string> entries;
  if (files.List(kRootFolder, dir.empty() ? "." : dir, &entries) != 0) return spelled;
  const std::string wanted = NameUpper(name);
  std::string best;
  for (const std::string& candidate : entries) {
    std::optional<std::string> inside = FromHostText(candidate);
    if (inside && NameUpper(*inside) == wanted && (best.empty() || candidate < best))
      best = candidate;
  }
  return best.empty() ? spelled : best;
}

}  // namespace

std::string ResolveFileName(FileSystem& files, std::string_view name) {
  std::optional<FileNameParts> parts = SplitFileName(name);
  if (!parts) throw RuntimeError(kBadFileName);
  const std::string& dir = parts->folder;
  const std::string& base = parts->base;

  // Walk the folders, matching each part whatever its case.
  std::string resolved = !dir.empty() && dir.front() == '/' ? "/" : "";
  std::string::size_type start = resolved.size();
  while (start <= dir.size() && !dir.empty()) {
    std::string::size_type end = dir.find('/', start);
    if (end == std::string::npos) end = dir.size();
    std::string part = dir.substr(start, end - start);
    if (!part.empty()) {
      std::string found = FindIgnoringCase(files, resolved.empty() ? "" : resolved, part);
      resolved += (resolved.empty() || resolved.back() == '/') ? found : "/" + found;
    }
    start = end + 1;
  }
  std::string found = FindIgnoringCase(files, resolved, base);
  if (resolved.empty()) return found;
  return resolved.back() == '/' ? resolved + found : resolved + "/" + found;
}

}  // namespace console
