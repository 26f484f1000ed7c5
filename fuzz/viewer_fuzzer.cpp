// The text viewer over a fuzzed text entry: the payload is a 32-bit start
// line, one byte that places the entry in its file, and the entry; the keys
// browse it. The viewer indexes the lines, draws, moves and leaves by Esc with
// rows 1..24 blank in 7 on 0 and the colours 7 on 0.
#include "archive/wad_format.h"
#include "console/console.h"
#include "fuzz/fuzz_support.h"
#include "model/runtime_error.h"
#include "testhost/memory_host.h"
#include "viewer/text_viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Parts parts = fuzz::Split(data, size);
  if (parts.payload.size() < 5) return 0;
  const std::int32_t start_line = archive::ReadInt32(parts.payload, 0);
  const int lead = static_cast<unsigned char>(parts.payload[4]) % 32;
  console::MemoryHost host;
  host.files().Put("TEXT.WAD", std::string(lead, 'x') + parts.payload.substr(5));
  host.PushKeys(fuzz::Keys(parts.keys));
  console::Console con(host.host());
  con.files().OpenBinary("TEXT.WAD", 1);
  try {
    viewer::ViewTextEntry(con, 1, lead + 1, start_line, "FUZZ");
  } catch (const console::RuntimeError&) {
    return 0;
  } catch (const console::Terminated&) {
    return 0;  // the keys ran out
  }
  const console::Screen& screen = con.screen();
  for (int r = 1; r <= 24; ++r)
    for (int c = 1; c <= console::kColumns; ++c)
      fuzz::Check(screen.At(r, c) == console::Cell{' ', 0x07}, "a cell is left after Esc");
  fuzz::Check(screen.Foreground() == 7 && screen.Background() == 0, "colours after Esc");
  return 0;
}
