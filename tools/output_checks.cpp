#include "tools/output_checks.h"

#include <sys/stat.h>

#include <optional>

namespace tools {

namespace {

struct Identity {
  dev_t device;
  ino_t inode;
  std::string name;  // for a place where nothing is yet: its name in the folder there
  bool operator==(const Identity&) const = default;
};

Identity Existing(const struct stat& st) { return {st.st_dev, st.st_ino, ""}; }

// The file a name reaches, following links.
std::optional<Identity> FileAt(const std::filesystem::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return Existing(st);
}

// What writing `path` would replace or write into: the name itself and, for
// a link, what it links to. A place where nothing is is its folder and name.
std::vector<Identity> OutputAt(const std::filesystem::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    struct stat in {};
    if (stat(folder.c_str(), &in) != 0) return {};
    return {{in.st_dev, in.st_ino, path.filename().string()}};
  }
  std::vector<Identity> ids{Existing(st)};
  if (S_ISLNK(st.st_mode))
    if (std::optional<Identity> target = FileAt(path)) ids.push_back(*target);
  return ids;
}

}  // namespace

std::string OutputClash(const std::vector<std::filesystem::path>& inputs,
                        const std::vector<std::filesystem::path>& outputs) {
  std::vector<std::pair<Identity, const std::filesystem::path*>> read;
  for (const std::filesystem::path& input : inputs)
    if (std::optional<Identity> id = FileAt(input)) read.push_back({*id, &input});
  std::vector<std::pair<std::vector<Identity>, const std::filesystem::path*>> written;
  for (const std::filesystem::path& output : outputs) {
    std::vector<Identity> ids = OutputAt(output);
    for (const auto& [id, input] : read)
      for (const Identity& mine : ids)
        if (mine == id)
          return output.string() + " is also the input " + input->string() +
                 ", which it would replace";
    for (const auto& [others, other] : written)
      for (const Identity& mine : ids)
        for (const Identity& theirs : others)
          if (mine == theirs)
            return output.string() + " and " + other->string() +
                   " are one file: both outputs cannot be written";
    written.push_back({std::move(ids), &output});
  }
  return "";
}

}  // namespace tools
