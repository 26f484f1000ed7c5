#include "console/file_names.h"

#include <dirent.h>

#include <cstring>
#include <optional>

#include "console/cp437.h"
#include "console/file_calls.h"
#include "console/runtime_error.h"

namespace console {

namespace {

bool RefusedCharacter(unsigned char c) {
  return c < 32 || std::strchr("\"+,:;<=>[]|", c) != nullptr;
}

// The entry of the host folder `dir` that `name` (code page 437) names: its
// spelling in UTF-8 when that exists, else the entry whose name, taken into
// the code page, equals `name` in upper case (the least such entry, so the
// choice does not depend on the listing's order), else the UTF-8 spelling.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  const std::string spelled = ToHostText(name);
  std::string joined = dir.empty() ? spelled : (dir == "/" ? "/" + spelled : dir + "/" + spelled);
  if (name == "." || name == ".." || PathExists(joined)) return spelled;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return spelled;
  const std::string wanted = NameUpper(name);
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string candidate = e->d_name;
    std::optional<std::string> inside = FromHostText(candidate);
    if (inside && NameUpper(*inside) == wanted && (best.empty() || candidate < best))
      best = candidate;
  }
  ::closedir(d);
  return best.empty() ? spelled : best;
}

}  // namespace

std::string ResolveFileName(std::string_view name) {
  for (char c : name)
    if (RefusedCharacter(static_cast<unsigned char>(c))) throw RuntimeError(kBadFileName);
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';

  // Split into folders and the file name proper.
  std::string::size_type slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (slash == 0) dir = "/";
  if (base != "." && base != "..") {
    std::string::size_type dot = base.find('.');
    if (dot != std::string::npos && base.size() > dot + 4) base.resize(dot + 4);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (!base.empty() && base.back() == '.' && base.find('.') == base.size() - 1) base.pop_back();
  }
  if (base.empty()) throw RuntimeError(kBadFileName);

  // Walk the folders, matching each part whatever its case.
  std::string resolved = path.front() == '/' ? "/" : "";
  std::string::size_type start = resolved.size();
  while (start <= dir.size() && !dir.empty()) {
    std::string::size_type end = dir.find('/', start);
    if (end == std::string::npos) end = dir.size();
    std::string part = dir.substr(start, end - start);
    if (!part.empty()) {
      std::string found = FindIgnoringCase(resolved.empty() ? "" : resolved, part);
      resolved += (resolved.empty() || resolved.back() == '/') ? found : "/" + found;
    }
    start = end + 1;
  }
  std::string found = FindIgnoringCase(resolved, base);
  if (resolved.empty()) return found;
  return resolved.back() == '/' ? resolved + found : resolved + "/" + found;
}

}  // namespace console
