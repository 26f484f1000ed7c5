// The real file system under the shell's services: each call of
// console/file_system.h is the POSIX call it stands for, on the process's
// descriptors, with the root the process's current folder. Every open is
// close-on-exec, never waits and never takes a terminal.
#pragma once

#include "console/file_system.h"

namespace terminal {

class PosixFileSystem : public console::FileSystem {
 public:
  int Open(console::FileHandle folder, const std::string& name, const console::OpenHow& how,
           console::FileHandle* opened) override;
  int Close(console::FileHandle file) override;
  int Duplicate(console::FileHandle file, console::FileHandle* copy) override;
  bool ReadsAndWrites(console::FileHandle file) override;
  int ReadAt(console::FileHandle file, std::int64_t offset, char* bytes, std::int64_t count,
             std::int64_t* done) override;
  int WriteAt(console::FileHandle file, std::int64_t offset, const char* bytes, std::int64_t count,
              std::int64_t* done) override;
  std::int64_t CopyRange(console::FileHandle in, std::int64_t in_offset, console::FileHandle out,
                         std::int64_t out_offset, std::int64_t count) override;
  int Truncate(console::FileHandle file, std::int64_t size) override;
  int Lock(console::FileHandle file) override;
  int Status(console::FileHandle file, console::FileStatus* status) override;
  int StatusAt(console::FileHandle folder, const std::string& name,
               console::FileStatus* status) override;
  int List(console::FileHandle folder, const std::string& name,
           std::vector<std::string>* names) override;
  int Remove(console::FileHandle folder, const std::string& name, bool is_folder) override;
  int Rename(console::FileHandle folder, const std::string& from, const std::string& to) override;
  int MakeFolder(console::FileHandle parent, const std::string& name) override;
  int MakePrivate(console::FileHandle folder) override;
  std::vector<std::string> TemporaryFolders() override;
  std::string PathThrough(console::FileHandle folder, const std::string& path) override;
};

}  // namespace terminal
