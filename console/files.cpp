/*
 * Keeps the shell's numbered files: a name is located, opened into the slot of its number, and
 * from then on read, written, copied and measured through that number until it is closed.
 * Positions count from 1, while the file system's offsets count from 0. Operations that touch a
 * file's contents run the activity hook first, so the screen can keep up with long work.
 * ReadExisting and DeleteFile go straight from a name to the file system and use no slot.
 */
#include "console/files.h"

#include <algorithm>
#include <cerrno>
#include <functional>

#include "model/runtime_error.h"

namespace console {

namespace {

// Each piece of a kernel copy ends within about 0.1 s, so the piece hook runs often enough.
constexpr std::int64_t kKernelPiece = std::int64_t{64} << 20;

bool RegularFile(FileSystem& files, FileHandle file) {
  FileStatus status;
  return files.Status(file, &status) == 0 && status.kind == FileKind::kFile;
}

OpenHow Access(FileAccess access, bool create) {
  OpenHow how;
  how.access = access;
  how.create = create;
  return how;
}

}  // namespace

// Slots are indexed by file number, so there is one more than kMaxFiles and slot 0 stays empty.
FileTable::FileTable(FileSystem& files)
    : files_(files), fds_(kMaxFiles + 1, kNoFile), held_(files) {}

FileTable::~FileTable() { CloseAllFiles(); }

// Gives the lowest free number without reserving it: until a file is opened there, the next call
// gives the same one.
int FileTable::NextFreeFileNumber() const {
  for (int n = 1; n <= kMaxFiles; ++n)
    if (fds_[n] == kNoFile) return n;
  throw RuntimeError(kTooManyFiles);
}

bool FileTable::IsOpen(int number) const {
  return number >= 1 && number <= kMaxFiles && fds_[number] != kNoFile;
}

int FileTable::OpenCount() const {
  int count = 0;
  for (int n = 1; n <= kMaxFiles; ++n) count += fds_[n] != kNoFile;
  return count;
}

FileHandle FileTable::Handle(int number) const {
  if (!IsOpen(number)) throw RuntimeError(kBadFileNumber);
  return fds_[number];
}

void FileTable::OpenBinary(std::string_view name, int number) { Open(name, number, true); }

bool FileTable::OpenExisting(std::string_view name, int number) {
  return Open(name, number, false);
}

bool FileTable::Open(std::string_view name, int number, bool create) {
  Active();
  if (number < 1 || number > kMaxFiles || fds_[number] != kNoFile)
    throw RuntimeError(kBadFileNumber);
  const HeldFiles::Place at = Locate(name);
  FileHandle fd = kNoFile;
  const int first_error =
      files_.Open(at.folder, at.base, Access(FileAccess::kReadWrite, create), &fd);
  // A file that refuses reading and writing together is tried for writing, then for reading, so a
  // read-only file still opens and only a later write fails. If all three fail, the first error is
  // the one reported.
  if (first_error == EACCES || first_error == EPERM || first_error == EROFS) {
    if (files_.Open(at.folder, at.base, Access(FileAccess::kWriteOnly, create), &fd) != 0)
      files_.Open(at.folder, at.base, Access(FileAccess::kReadOnly, false), &fd);
  }
  if (fd == kNoFile || fd < 0) {
    const int error = ErrorFromErrno(first_error, at.path, files_);
    // A missing file gives false only when its folder exists; a missing folder throws even here.
    if (!create && error == kFileNotFound) return false;
    throw RuntimeError(error);
  }
  // Tested before the slot is filled, so a refused file leaves the number free.
  if (!RegularFile(files_, fd)) {
    files_.Close(fd);
    throw RuntimeError(kPathFileAccessError);
  }
  fds_[number] = fd;
  return true;
}

std::string FileTable::ReadAt(int number, std::int64_t position, std::int64_t count) {
  Active();
  FileHandle fd = Handle(number);
  if (position < 1) throw RuntimeError(kBadRecordNumber);
  Require(count >= 0);
  std::string bytes(static_cast<std::size_t>(count), '\0');
  std::int64_t done = 0;
  while (done < count) {
    std::int64_t got = 0;
    // Position 3 is offset 2. Reading 5 bytes from there in a 5-byte file gets 3, then 0 ends the
    // loop, and the result is still 5 bytes long with two NULs at the end.
    if (int error = files_.ReadAt(fd, position - 1 + done, bytes.data() + done, count - done, &got))
      throw RuntimeError(ErrorFromErrno(error));
    if (got == 0) break;  // past the end: the rest stays zero
    done += got;
  }
  return bytes;
}

void FileTable::WriteAt(int number, std::int64_t position, std::string_view bytes) {
  Active();
  FileHandle fd = Handle(number);
  if (position < 1) throw RuntimeError(kBadRecordNumber);
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::int64_t put = 0;
    if (int error =
            files_.WriteAt(fd, position - 1 + static_cast<std::int64_t>(done), bytes.data() + done,
                           static_cast<std::int64_t>(bytes.size() - done), &put))
      throw RuntimeError(ErrorFromErrno(error));
    // A write that puts nothing and reports no error would repeat forever, so it counts as a full
    // disk.
    if (put == 0) throw RuntimeError(kDiskFull);
    done += static_cast<std::size_t>(put);
  }
}

void FileTable::CopyAt(int from, std::int64_t from_position, int to, std::int64_t to_position,
                       std::int64_t count, std::int64_t piece) {
  Active();
  const FileHandle in = Handle(from);
  const FileHandle out = Handle(to);
  if (from_position < 1 || to_position < 1) throw RuntimeError(kBadRecordNumber);
  Require(count >= 0 && piece >= 1);
  // The system copies what it can, stopping at the source's end or wherever
  // it declines (another file system, no support, a refusal of any kind);
  // the reads and writes below do the rest and report what really fails.
  std::int64_t done = 0;
  while (done < count) {
    Active();
    // This hook may throw to end the run, leaving the pieces already copied in the target.
    Piece();
    const std::int64_t n =
        files_.CopyRange(in, from_position - 1 + done, out, to_position - 1 + done,
                         std::min(count - done, kKernelPiece));
    if (n <= 0) break;
    done += n;
  }
  // Goes on from the same count. If the system copied 4 of 10 bytes and then declined, a piece of
  // 4 makes this loop copy 4 and then 2. Past the source's end ReadAt gives zeros, so the target
  // still receives the full count.
  while (done < count) {
    Piece();
    const std::int64_t n = std::min(piece, count - done);
    WriteAt(to, to_position + done, ReadAt(from, from_position + done, n));
    done += n;
  }
}

std::int64_t FileTable::FileLength(int number) {
  Active();
  FileStatus status;
  if (int error = files_.Status(Handle(number), &status)) throw RuntimeError(ErrorFromErrno(error));
  return status.size;
}

// Closing an empty slot does nothing and a failed close is not raised. FileReplacement::Discard
// relies on both: it is noexcept, and Commit may already have emptied the slot.
void FileTable::CloseFile(int number) {
  if (!IsOpen(number)) return;
  files_.Close(fds_[number]);
  fds_[number] = kNoFile;
}

void FileTable::CloseAllFiles() {
  for (int n = 1; n <= kMaxFiles; ++n) CloseFile(n);
}

std::string FileTable::ReadExisting(std::string_view name, std::int64_t max_bytes) {
  Active();
  const HeldFiles::Place at = Locate(name);
  const std::string& path = at.path;
  FileHandle fd = kNoFile;
  if (int error = files_.Open(at.folder, at.base, Access(FileAccess::kReadOnly, false), &fd))
    throw RuntimeError(ErrorFromErrno(error, path, files_));
  FileStatus status;
  if (files_.Status(fd, &status) != 0 || status.kind != FileKind::kFile) {
    files_.Close(fd);
    throw RuntimeError(kPathFileAccessError);
  }
  // A longer file is cut to max_bytes, not refused: with a limit of 4000, a file of 10000 bytes
  // gives its first 4000.
  const std::int64_t wanted = std::min<std::int64_t>(max_bytes, status.size);
  std::string bytes(static_cast<std::size_t>(wanted), '\0');
  std::int64_t done = 0;
  while (done < wanted) {
    std::int64_t got = 0;
    if (int error = files_.ReadAt(fd, done, bytes.data() + done, wanted - done, &got)) {
      // The handle is in no slot, so CloseAllFiles would never reach it; it has to be closed
      // before each throw.
      files_.Close(fd);
      throw RuntimeError(ErrorFromErrno(error, path, files_));
    }
    if (got == 0) break;
    done += got;
  }
  files_.Close(fd);
  // Unlike ReadAt, the result is not padded: if the file shrank after its size was read, only the
  // bytes that came are returned.
  bytes.resize(static_cast<std::size_t>(done));
  return bytes;
}

void FileTable::DeleteFile(std::string_view name) {
  Active();
  const HeldFiles::Place at = Locate(name);
  if (int error = files_.Remove(at.folder, at.base, false))
    throw RuntimeError(ErrorFromErrno(error, at.path, files_));
}

bool FileTable::IsLink(std::string_view name) const {
  FileStatus status;
  const HeldFiles::Place at = Locate(name);
  return files_.StatusAt(at.folder, at.base, &status) == 0 && status.kind == FileKind::kLink;
}

// The run's held files come first, since they may lie in a private folder that the name alone does
// not lead to. Any other name is resolved to a host path, which then serves as both base and path
// under the root folder.
HeldFiles::Place FileTable::Locate(std::string_view name) const {
  if (const HeldFiles::Place* held = held_.Find(name)) return *held;
  std::string path = ResolveFileName(files_, name);
  return HeldFiles::Place{kRootFolder, path, path};
}

std::string FileTable::PathOf(std::string_view name) const { return Locate(name).path; }

}  // namespace console
