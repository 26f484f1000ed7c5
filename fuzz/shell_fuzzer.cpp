// The whole shell on the in-memory host: the payload is the archive, the
// keys are typed from the sound-card question on. Whatever the archive holds,
// the run ends with every file closed and no temporary file left.
#include "catalogue/extract.h"
#include "console/console.h"
#include "driver/shell.h"
#include "fuzz/fuzz_support.h"
#include "testhost/memory_host.h"

namespace {

// Files a run may write stay small: past the end of the archive an entry
// reads as zero bytes, so one directory record could ask for 2 GB.
constexpr std::int64_t kLargestFile = 256 * 1024;

// Sleeps jump ahead (by less than a day, which the pause's midnight rule
// needs), so the longest pause in an archive costs a few thousand steps.
class FastClockHost : public console::MemoryHost {
 public:
  void Sleep(double seconds) override { Advance(seconds < 72000 ? 72000 : seconds); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Parts parts = fuzz::Split(data, size);
  // The run's files are in memory: a write past the limit is a failed write (error 61).
  FastClockHost host;
  host.files().LimitFileSize(kLargestFile);
  host.files().Put("ZOK_P1.WAD", parts.payload);
  host.max_idle_polls = 3;
  host.PushKeys(fuzz::Keys(parts.keys));
  console::Console con(host.host());
  driver::Shell shell(con);
  shell.Run();
  fuzz::Check(con.files().OpenCount() == 0, "a file is still open after the run");
  // Only the run's own: an archive may extract files under such names too.
  for (std::int32_t n = 1; n <= shell.temps.counter; ++n)
    fuzz::Check(!host.files().Get(archive::TempFileName(n)),
                "a temporary file is left after the run");
  return 0;
}
