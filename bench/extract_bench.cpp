// Copies one range of a file with ExtractEntry, as the ExtractFile event does,
// and reports the seconds the copy took on stdout. The free buffer space is
// taken as plentiful, so the pieces are full-sized.
//
// Usage: extract_bench ARCHIVE POSITION SIZE OUTPUT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/extract.h"
#include "model/runtime_error.h"
#include "terminal/posix_file_system.h"
#include "testhost/memory_host.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s ARCHIVE POSITION SIZE OUTPUT\n", argv[0]);
    return 2;
  }
  terminal::PosixFileSystem disk;  // the extraction's speed on the real disk
  console::MemoryHost host(&disk);
  console::Console con(host.host());
  try {
    con.files().OpenBinary(argv[1], archive::kArchiveFileNumber);
    const auto position = static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10));
    const auto size = static_cast<std::int32_t>(std::strtol(argv[3], nullptr, 10));
    const auto start = std::chrono::steady_clock::now();
    archive::ExtractEntry(con, archive::kArchiveFileNumber, position, size, argv[4]);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", took.count());
  } catch (const console::RuntimeError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
