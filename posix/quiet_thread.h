// Threads that take no signal. The program's signals are turned into wake-ups
// of its main thread (signal_wake.h); a helper thread started with every
// signal blocked can never be the one the kernel picks to run a handler in.
#pragma once

#include <functional>
#include <thread>

namespace posix {

// Starts `body` on a thread of its own with every signal blocked.
std::thread ThreadWithoutSignals(std::function<void()> body);

}  // namespace posix
