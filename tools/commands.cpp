#include "tools/commands.h"

#include <sys/stat.h>

#include <cstdlib>

#include "tools/make/archive_reader.h"

namespace tools {

std::string Counted(std::int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::int64_t FileBytes(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

std::string ArchiveSummary(const std::string& bytes, const std::string& file) {
  ArchiveContents contents = ReadArchive(bytes, file);
  return Counted(static_cast<std::int64_t>(contents.entries.size()), "entry", "entries") + ", " +
         Counted(static_cast<std::int64_t>(contents.keys.size()), "key", "keys") + ", " +
         Counted(static_cast<std::int64_t>(bytes.size()), "byte", "bytes");
}

CheckOptions CheckOptionsHere() {
  CheckOptions options;
  const char* path = std::getenv("PATH");
  options.path = path ? path : "";
  return options;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace tools
