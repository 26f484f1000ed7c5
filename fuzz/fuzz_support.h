// Shared pieces of the fuzz targets: one input split into keys and a payload,
// keys made from bytes, a private scratch folder for the tool's outputs, and
// a hard stop when a promise is broken (libFuzzer keeps the input that did it).
//
// An input is a 16-bit little-endian length n, n bytes of keys, then the
// payload; an input too short for its length gives all it has to the keys.
// The seed maker writes inputs with Join, so seeds and targets agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/keys.h"

namespace fuzz {

struct Parts {
  std::string keys;
  std::string payload;
};

Parts Split(const std::uint8_t* data, std::size_t size);
std::string Join(std::string_view keys, std::string_view payload);

// Byte 0 and the byte after it are the extended key with that scan code;
// every other byte is the ordinary key that types it.
std::vector<std::optional<console::Key>> Keys(std::string_view bytes);
// The bytes Keys reads back as these keys.
std::string KeyBytes(const std::vector<console::Key>& keys);

// This process's scratch folder (removed at exit; in /dev/shm unless TMPDIR
// names another place), emptied; the current folder stays. The shell's own
// targets need none: their runs keep their files in memory.
std::filesystem::path FreshScratchFolder();

// Stops the run with a message; libFuzzer reports the input as a crash.
[[noreturn]] void Fail(const std::string& what);
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

}  // namespace fuzz
