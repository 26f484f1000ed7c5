// Placeholder until the terminal host lands.
#include "console/terminal_host.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace console {

// Opens a host only when descriptors 0 and 1 are both terminals, and serves time and sleep from
// the system clocks; key, drawing, sound and command calls return at once without effect.
struct TerminalHost::State {};

TerminalHost::TerminalHost() : state_(std::make_unique<State>()) {}
// Defaulted here, below State's definition, because unique_ptr needs the complete type to delete
// it.
TerminalHost::~TerminalHost() = default;

std::unique_ptr<TerminalHost> TerminalHost::Open(std::string* error) {
  if (!isatty(0) || !isatty(1)) {
    *error = "standard input and output must be a terminal";
    return nullptr;
  }
  return std::unique_ptr<TerminalHost>(new TerminalHost());
}

Key TerminalHost::WaitKey(int) { return ""; }
void TerminalHost::Present(const Screen&) {}
WallTime TerminalHost::Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and 3.
  return WallTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}
double TerminalHost::Monotonic() {
  // The steady clock's epoch is arbitrary, so only differences between readings mean anything.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
void TerminalHost::Sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}
void TerminalHost::Bell() {}
void TerminalHost::Tone(int, double, double) {}
void TerminalHost::Run(const std::string&, const Screen&) {}
std::int32_t TerminalHost::FreeBufferSpace() { return 600000; }

}  // namespace console
