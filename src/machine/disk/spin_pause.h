// A pause inside a wait that spins: it lets the other hardware thread of the core run, and
// costs the waiter a few nanoseconds of wake-up instead of a sleep's many microseconds.
#pragma once

#include <thread>

namespace machine::disk {

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace machine::disk
