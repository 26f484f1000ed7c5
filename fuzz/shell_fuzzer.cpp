// The whole shell on the in-memory host: the payload is the archive, the
// keys are typed from the sound-card question on. Whatever the archive holds,
// the run ends with every file closed and no temporary file left.
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "catalogue/extract.h"
#include "console/console.h"
#include "driver/shell.h"
#include "fuzz/fuzz_support.h"
#include "testhost/memory_host.h"

namespace {

// Files a run may write stay small: past the end of the archive an entry
// reads as zero bytes, so one directory record could ask for 2 GB.
constexpr rlim_t kLargestFile = 256 * 1024;

// Sleeps jump ahead (by less than a day, which the pause's midnight rule
// needs), so the longest pause in an archive costs a few thousand steps.
class FastClockHost : public console::MemoryHost {
 public:
  void Sleep(double seconds) override { Advance(seconds < 72000 ? 72000 : seconds); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = [] {
    // Set here, after libFuzzer's own handlers: a write past the limit is
    // then a failed write (error 61), not a signal.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{kLargestFile, kLargestFile};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }();
  fuzz::Check(limited, "no file size limit");
  fuzz::Parts parts = fuzz::Split(data, size);
  fuzz::FreshScratchFolder();
  fuzz::WriteFile("ZOK_P1.WAD", parts.payload);
  FastClockHost host;
  host.max_idle_polls = 3;
  host.PushKeys(fuzz::Keys(parts.keys));
  console::Console con(host.host());
  driver::Shell shell(con);
  shell.Run();
  fuzz::Check(con.files().OpenCount() == 0, "a file is still open after the run");
  // Only the run's own: an archive may extract files under such names too.
  for (std::int32_t n = 1; n <= shell.temps.counter; ++n)
    fuzz::Check(!std::filesystem::exists(archive::TempFileName(n)),
                "a temporary file is left after the run");
  return 0;
}
