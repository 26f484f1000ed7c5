// The few calls that every part of the file table shares: how a failed
// call's errno becomes a run-time error number, how a file is made without
// ever opening something that stood at its name, and an unlikely name for
// one. Nothing here keeps state but the generator of names.
#pragma once

#include <string>

#include "console/file_system.h"

namespace console {

// Creates a new file `name` in `folder` for reading and writing, failing
// rather than opening anything that stands there already, a link included;
// 0 and the handle, or the errno.
int CreateExclusive(FileSystem& files, FileHandle folder, const std::string& name,
                    FileHandle* made);

// The run-time error number for a failed call's errno; a missing file whose
// folder is missing too (by the path) is a missing path.
int ErrorFromErrno(int error, const std::string& path, FileSystem& files);
// The same where no path is known.
int ErrorFromErrno(int error);

// `prefix` and twelve random letters and digits: a name for a file or folder
// about to be made exclusively, unlikely to be taken (an exclusive create
// refuses one that is).
std::string UnlikelyName(const std::string& prefix);

// Whether anything, a dangling link included, stands at the path.
bool PathExists(FileSystem& files, const std::string& path);

}  // namespace console
