#include "web/browser_host.h"

#include <emscripten.h>

#include <cmath>
#include <ctime>

#include "model/colours.h"
#include "web/browser_keys.h"
#include "web/key_buttons.h"

namespace web {

namespace {

// The buffer budget: as much as the copy routine ever takes, so extraction
// always runs at full speed.
constexpr std::int32_t kFreeBufferSpace = 600000;
// The PC speaker's error beep.
constexpr int kBellFrequency = 800;
constexpr double kBellSeconds = 0.25;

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
// A key the page already holds, or a sleep a replay skips, without
// suspending the player: a replayed link runs through its keys at once.
EM_JS(int, PageKeyAtOnce, (), {
  return Module.page.keyAtOnce();
});
EM_JS(int, PageSkipsSleep, (double ms), {
  return Module.page.skipSleep(ms) ? 1 : 0;
});
EM_JS(void, PageDraw, (const char* cells, const char* text, int cursor_row, int cursor_column), {
  Module.page.draw(HEAPU8.subarray(cells, cells + 4000), UTF8ToString(text), cursor_row,
                   cursor_column);
});
EM_JS(void, PageTone, (int frequency, double start, double seconds), {
  Module.page.tone(frequency, start, seconds);
});
EM_JS(void, PageDeliver, (const char* path, const char* bytes, int size), {
  Module.page.deliver(UTF8ToString(path), HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, PageOffer, (const char* text), {
  Module.page.offer(UTF8ToString(text));
});
EM_JS(void, PageStatus, (const char* text), {
  Module.page.status(UTF8ToString(text));
});
// How far the run's clock is ahead of the page's, in milliseconds: a replay
// skips its waits and the clock jumps over them.
EM_JS(double, PageClockShift, (), {
  return Module.page.shift();
});
// The local date and time the run's clock shows, into seven ints.
EM_JS(void, PageWallTime, (int* fields), {
  const d = new Date(Date.now() + Module.page.shift());
  HEAP32.set([d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes(),
              d.getSeconds(), Math.floor(d.getMilliseconds() / 10)], fields >> 2);
});
// clang-format on

}  // namespace

BrowserHost::BrowserHost(console::MemoryFileSystem& files) : files_(files) {
  // The page draws with the screen's own colour table, red, green and blue.
  std::uint8_t rgb[16 * 3];
  for (int i = 0; i < 16; ++i) {
    rgb[i * 3] = static_cast<std::uint8_t>(console::kCgaRgb[i] >> 16);
    rgb[i * 3 + 1] = static_cast<std::uint8_t>(console::kCgaRgb[i] >> 8);
    rgb[i * 3 + 2] = static_cast<std::uint8_t>(console::kCgaRgb[i]);
  }
  PagePalette(rgb);
}

void BrowserHost::Offer(const console::KeyOffer& offer) {
  std::string text = OfferText(offer);
  if (text == offered_) return;
  PageOffer(text.c_str());
  offered_ = std::move(text);
}

std::optional<console::Key> BrowserHost::WaitKey(int timeout_ms) {
  int number = PageKeyAtOnce();
  if (number <= 0) number = PageWaitKey(timeout_ms);
  if (number <= 0) return std::nullopt;
  return KeyFromNumber(number);
}

std::optional<console::Key> BrowserHost::WaitKeyOrFileChange(const std::string& path) {
  if (path != watched_) {
    watched_ = path;
    return std::nullopt;
  }
  return WaitKey(-1);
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
  int f[7];
  PageWallTime(f);
  return console::WallTime{f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
}

double BrowserHost::Monotonic() { return (emscripten_get_now() + PageClockShift()) / 1000.0; }

void BrowserHost::Sleep(double seconds) {
  const double ms = seconds > 0 ? seconds * 1000.0 : 0.0;
  if (!PageSkipsSleep(ms)) PageSleep(ms);
}

void BrowserHost::Bell() { PageTone(kBellFrequency, Monotonic(), kBellSeconds); }

void BrowserHost::Tone(int frequency, double start, double seconds) {
  PageTone(frequency, start, seconds);
}

void BrowserHost::Run(const std::string& line, const console::Screen&) {
  PageStatus(("not run in the browser: " + line).c_str());
}

void BrowserHost::Delivered(const std::string& path) {
  const std::string bytes = files_.Get(path).value_or("");
  PageDeliver(path.c_str(), bytes.data(), static_cast<int>(bytes.size()));
}

std::int32_t BrowserHost::FreeBufferSpace() { return kFreeBufferSpace; }

}  // namespace web
