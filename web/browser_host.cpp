#include "web/browser_host.h"

#include <emscripten.h>

#include <cmath>
#include <ctime>

#include "console/cp437.h"
#include "web/browser_keys.h"

namespace web {

namespace {

// The buffer budget: as much as the copy routine ever takes, so extraction
// always runs at full speed.
constexpr std::int32_t kFreeBufferSpace = 600000;
// The PC speaker's error beep.
constexpr int kBellFrequency = 800;
constexpr double kBellSeconds = 0.25;

// The 16 CGA colours, red, green and blue.
constexpr std::uint8_t kCgaColours[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

// clang-format off
EM_JS(void, PagePalette, (const std::uint8_t* rgb), {
  Module.page.palette(HEAPU8.subarray(rgb, rgb + 48));
});
EM_ASYNC_JS(int, PageWaitKey, (int timeout_ms), {
  return await Module.page.waitKey(timeout_ms);
});
EM_ASYNC_JS(void, PageSleep, (double ms), {
  await Module.page.sleep(ms);
});
EM_JS(void, PageDraw, (const char* cells, const char* text, int cursor_row, int cursor_column), {
  Module.page.draw(HEAPU8.subarray(cells, cells + 4000), UTF8ToString(text), cursor_row,
                   cursor_column);
});
EM_JS(void, PageTone, (int frequency, double start, double seconds), {
  Module.page.tone(frequency, start, seconds);
});
EM_JS(void, PageStatus, (const char* text), {
  Module.page.status(UTF8ToString(text));
});
// clang-format on

}  // namespace

BrowserHost::BrowserHost() { PagePalette(&kCgaColours[0][0]); }

console::Key BrowserHost::WaitKey(int timeout_ms) {
  int number = PageWaitKey(timeout_ms);
  return number > 0 ? KeyFromNumber(number) : console::Key();
}

void BrowserHost::Present(const console::Screen& screen) {
  Frame now = FrameOf(screen);
  if (now == shown_) return;
  char cells[console::kRows * console::kColumns * 2];
  for (int row = 1; row <= console::kRows; ++row)
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::Cell& c = screen.At(row, column);
      std::size_t at = ((row - 1) * console::kColumns + (column - 1)) * 2;
      cells[at] = static_cast<char>(c.ch);
      cells[at + 1] = static_cast<char>(c.attr);
    }
  PageDraw(cells, RowsText(screen).c_str(), now.cursor_row, now.cursor_column);
  shown_ = now;
}

console::WallTime BrowserHost::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  return console::WallTime{local.tm_year + 1900,
                           local.tm_mon + 1,
                           local.tm_mday,
                           local.tm_hour,
                           local.tm_min,
                           local.tm_sec,
                           static_cast<int>(ts.tv_nsec / 10000000)};
}

double BrowserHost::Monotonic() { return emscripten_get_now() / 1000.0; }

void BrowserHost::Sleep(double seconds) { PageSleep(seconds > 0 ? seconds * 1000.0 : 0.0); }

void BrowserHost::Bell() { PageTone(kBellFrequency, Monotonic(), kBellSeconds); }

void BrowserHost::Tone(int frequency, double start, double seconds) {
  PageTone(frequency, start, seconds);
}

void BrowserHost::Run(const std::string& line, const console::Screen&) {
  PageStatus(("not run in the browser: " + console::Cp437ToUtf8(line)).c_str());
}

std::int32_t BrowserHost::FreeBufferSpace() { return kFreeBufferSpace; }

}  // namespace web
