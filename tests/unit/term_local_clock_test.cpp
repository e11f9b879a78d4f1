// The terminal's wall clock, read at every service entry: the cheap coarse reading, and the
// precise one first after a wait. Through a whole second it never steps back and never strays
// from the true local time by as much as a BIOS tick; after a wait it is the true time.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include "machine/terminal/terminal_host.h"

namespace {

constexpr int64_t kBiosTickMicros = 54925;

int64_t PreciseLocalMicros() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  return (int64_t(now.tv_sec) + local.tm_gmtoff) * 1000000 + now.tv_nsec / 1000;
}

TEST(TermLocalClock, FollowsTheTrueTimeThroughAWholeSecondWithoutSteppingBack) {
  machine::terminal::TerminalHost host;
  int64_t start = PreciseLocalMicros();
  int64_t past_second = (start / 1000000 + 1) * 1000000 + 20000;
  int64_t previous = host.LocalMicros();
  int64_t readings = 0;
  for (int64_t before = start; before < past_second; ++readings) {
    before = PreciseLocalMicros();
    int64_t reading = host.LocalMicros();
    int64_t after = PreciseLocalMicros();
    ASSERT_GE(reading, previous) << "reading " << readings;
    ASSERT_LE(reading, after) << "reading " << readings;
    ASSERT_GT(reading, before - kBiosTickMicros) << "reading " << readings;
    previous = reading;
  }
  EXPECT_GE(previous / 1000000, past_second / 1000000);
}

TEST(TermLocalClock, AfterAWaitTheTimeIsTheTrueOne) {
  machine::terminal::TerminalHost host;
  for (int i = 0; i < 20; ++i) {
    host.Sleep(3000);
    int64_t before = PreciseLocalMicros();
    EXPECT_GE(host.LocalMicros(), before) << "wait " << i;
  }
}

}  // namespace
