#include "tools/make/archive_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>

#include "archive/reader.h"
#include "model/cp437.h"
#include "model/runtime_error.h"
#include "model/screen.h"
#include "tools/make/names.h"

namespace tools {

namespace {

// Bytes beyond the end of the file read as zero, but an entry that claims
// far more than the file holds is a damaged directory, not data to invent.
constexpr std::int64_t kMaxPastEnd = 1 << 20;

// Notes the slot being read, to name the key table whose position is bad.
class SlotTracker : public archive::ReadProgress {
 public:
  void ReadingEntry(std::int32_t i) override { slot = i; }
  std::int32_t slot = 0;
};

}  // namespace

std::string ReadWholeFile(const std::filesystem::path& path, std::int64_t limit,
                          std::string_view who_holds) {
  auto too_large = [&](const std::string& size) {
    return ToolError(
        path.string(), 0,
        "is " + size + " bytes; " + std::string(who_holds) + " at most " + std::to_string(limit));
  };
  // Opened without blocking, so a FIFO with no writer cannot hold the open up;
  // it is refused below like every other file that is not a regular one.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) throw ToolError(path.string(), 0, "no such file");
    throw ToolError(path.string(), 0, "cannot be read");
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) throw ToolError(path.string(), 0, "cannot be read");
  if (S_ISDIR(st.st_mode)) throw ToolError(path.string(), 0, "is a folder, not a file");
  if (!S_ISREG(st.st_mode))
    throw ToolError(path.string(), 0,
                    "is not a regular file (a FIFO, a device or a socket), so it is not read");
  if (st.st_size > limit) throw too_large(std::to_string(st.st_size));
  // One byte of room past the size sees the end of the file in the same
  // buffer; a file that grows while it is read is read up to one byte past
  // the limit, and refused.
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      const auto got = static_cast<std::int64_t>(done);
      if (got > limit) throw too_large("more than " + std::to_string(limit));
      bytes.resize(static_cast<std::size_t>(std::min(limit + 1, got * 2)));
    }
    ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ToolError(path.string(), 0, "cannot be read");
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

EntryKind KindOfData(std::string_view data) {
  if (archive::IsScreenImage(data)) return EntryKind::kScreenImage;
  if (archive::IsTextEntry(data)) return EntryKind::kTextEntry;
  return EntryKind::kOther;
}

std::string KindName(EntryKind kind) {
  switch (kind) {
    case EntryKind::kKeyTable:
      return "key table";
    case EntryKind::kScreenImage:
      return "screen image";
    case EntryKind::kTextEntry:
      return "text entry";
    case EntryKind::kOther:
      break;
  }
  return "other data";
}

ArchiveContents ReadArchive(std::string_view bytes, const std::string& file) {
  const std::string no_archive =
      "is not a WAD archive (it does not begin with \"" + std::string(archive::kMagic) + "\")";
  if (bytes.size() < archive::kHeaderSize) throw ToolError(file, 0, no_archive);
  archive::BytesSource source(bytes);
  auto catalogue = std::make_unique<archive::Catalogue>();
  auto keys = std::make_unique<archive::KeyTable>();
  SlotTracker tracker;
  archive::ReadResult read;
  try {
    read = archive::ReadCatalogue(source, *catalogue, *keys, tracker,
                                  archive::KeyOverflow::kReadFirst);
  } catch (const std::out_of_range&) {
    // Directory records lie after the header; only a key table can be read from before 1.
    throw ToolError(file, 0,
                    "the key table entry (slot " + std::to_string(tracker.slot) +
                        ") has position " +
                        std::to_string(catalogue->slots[tracker.slot].position) +
                        ", before the start of the file");
  }
  switch (read.status) {
    case archive::ReadStatus::kNotAnArchive:
      throw ToolError(file, 0, no_archive);
    case archive::ReadStatus::kNoEntries:
    case archive::ReadStatus::kTooManyEntries:
      throw ToolError(file, 0,
                      "lists " + std::to_string(read.listed_entries) +
                          " entries; the shell takes 1 to " + std::to_string(archive::kMaxEntries));
    case archive::ReadStatus::kRead:
    case archive::ReadStatus::kTooManyKeys:
    case archive::ReadStatus::kNoKeyTable:
      break;
  }

  ArchiveContents contents;
  for (std::int32_t i = 1; i <= catalogue->entry_count; ++i) {
    ArchiveEntry e;
    e.slot = i;
    e.directory = catalogue->slots[i];
    std::int64_t size = e.directory.size, position = e.directory.position;
    e.readable = size >= 0 && (position >= 1 || size == 0);
    if (e.readable) {
      std::int64_t end = (position >= 1 ? position - 1 : 0) + size;
      e.past_end = std::max<std::int64_t>(0, end - static_cast<std::int64_t>(bytes.size()));
      e.past_end = std::min(e.past_end, size);
      if (e.past_end > kMaxPastEnd)
        e.readable = false;
      else if (size > 0)
        e.data = source.ReadAt(position, size);
    }
    e.kind = e.directory.TrimmedName() == archive::kKeyTableName ? EntryKind::kKeyTable
                                                                 : KindOfData(e.data);
    contents.entries.push_back(std::move(e));
  }
  contents.key_table_slot = catalogue->keydef_index;
  if (contents.key_table_slot != 0) {
    contents.listed_keys = read.listed_keys;
    for (int j = 1; j <= keys->key_count; ++j) contents.keys.push_back(keys->slots[j]);
  }
  return contents;
}

std::string ScreenEntryCells(const ArchiveEntry& entry, const std::string& file) {
  std::string name = console::Cp437ToUtf8(entry.directory.TrimmedName());
  if (entry.kind != EntryKind::kScreenImage)
    throw ToolError(
        file, 0, "entry " + std::to_string(entry.slot) + " (" + name + ") is not a screen image");
  console::Screen screen;
  try {
    screen.LoadMemoryImage(entry.data);
  } catch (const console::RuntimeError&) {
    throw ToolError(
        file, 0,
        "entry " + std::to_string(entry.slot) + " (" + name + ") is too short for a screen image");
  }
  return screen.CellBytes();
}

std::optional<std::string> StoredTitle(const ArchiveContents& contents) {
  if (contents.key_table_slot == 0) return std::nullopt;
  const std::string title =
      archive::TitleOfKeyTableHeader(contents.entries[contents.key_table_slot - 1].data);
  if (title.empty()) return std::nullopt;
  return console::Cp437ToUtf8(title);
}

}  // namespace tools
