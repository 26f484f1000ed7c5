// A command's outputs against its inputs, before anything is written. An
// output is the same file as an input when its name, or what the name links
// to, is the input by device and inode, however either is spelt: writing it
// would replace what the command has just read. Two outputs are one file when
// both exist as one file, or neither exists and both name one place (the
// same folder, by device and inode, and the same name), so the second would
// replace the first.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tools {

// The message for the first output that is one of `inputs` or an output
// before it ("OUT is also the input IN, which it would replace"); "" when
// there is none. Inputs that do not exist are skipped.
std::string OutputClash(const std::vector<std::filesystem::path>& inputs,
                        const std::vector<std::filesystem::path>& outputs);

}  // namespace tools
