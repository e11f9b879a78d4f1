// The terminal back end's clock for waits and intervals: monotonic, in milliseconds.
#pragma once

#include <cstdint>
#include <ctime>

namespace machine::terminal {

inline int64_t MonotonicMillis() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace machine::terminal
