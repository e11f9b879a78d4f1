// The clock: BIOS ticks since midnight at 18.2 Hz, the DOS date and time, and the BIOS wait.
#include <gtest/gtest.h>

#include <cstring>

#include "support/core_fixture.h"

namespace {

using core_test::Call;
using core_test::OnMachine;

constexpr int64_t kSecond = 1000000;
// 27 years of 365 days, 7 leap days and the 63 days from 1 January to 5 March: 9855 + 7 + 63 =
// 9925.
constexpr int64_t kDay1997_03_05 = 9925;  // days since 1970-01-01

// Reads the counter as it stands in memory and does not advance it, so a test makes a DOS call
// first once time has moved.
uint32_t Ticks() {
  uint32_t t;
  std::memcpy(&t, machine::Far(machine::kBiosDataSegment, machine::kBdaTimerTicks), 4);
  return t;
}

TEST(CoreTimer, TicksDateAndTime) {
  struct Case {
    int64_t into_day;  // microseconds after midnight
    uint32_t ticks;
    uint8_t hour, minute, second, hundredths;
  };
  // The expected ticks follow 1,573,040 per day, rounded down: 10:00 gives 655433.3, noon exactly
  // 786520, and 10 ms before midnight 1573039.8, so 1573039.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0},
      {10 * 3600 * kSecond, 655433, 10, 0, 0, 0},
      {12 * 3600 * kSecond, 786520, 12, 0, 0, 0},
      {86400 * kSecond - 10000, 1573039, 23, 59, 59, 99},
  };
  for (const Case& c : cases) {
    OnMachine(
        [&] {
          machine::Regs time = Call(machine::Int21, 0x2C00);  // the service brings the ticks up
          EXPECT_EQ(Ticks(), c.ticks);
          EXPECT_EQ(time.ch(), c.hour);
          EXPECT_EQ(time.cl(), c.minute);
          EXPECT_EQ(time.dh(), c.second);
          EXPECT_EQ(time.dl(), c.hundredths);
          machine::Regs date = Call(machine::Int21, 0x2A00);
          EXPECT_EQ(date.cx, 1997);
          EXPECT_EQ(date.dh(), 3);
          EXPECT_EQ(date.dl(), 5);
          EXPECT_EQ(date.al(), 3);  // Wednesday
        },
        [&](scripted::Config& config) {
          config.start_local_micros = kDay1997_03_05 * 86400 * kSecond + c.into_day;
        });
  }
}

TEST(CoreTimer, WaitMovesTheClockAndTheTicks) {
  OnMachine([] {
    uint32_t before = Ticks();
    int64_t start = scripted::VirtualMicros();
    // CX:DX holds the microseconds, high word in CX: 3 * 65536 + 0x0D40 (3392) = 200000.
    machine::Regs r = Call(machine::Int15, 0x8600, 0, 0x0003, 0x0D40);  // 200,000 us
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(scripted::VirtualMicros() - start, 200000);
    Call(machine::Int21, 0x2C00);
    // Unrounded, the later value is 655436.97, so the stored count is 655436, not 655437.
    EXPECT_EQ(Ticks() - before, 3u);  // 655433.3 to 655437.0: three whole ticks
  });
}

// The count follows the clock through every tick, the first microsecond of a tick included,
// and through midnight, where it starts again and the BIOS notes the day's change once.
TEST(CoreTimer, TicksFollowTheClockThroughTicksAndMidnight) {
  constexpr int64_t kTicksPerDay = 1573040;
  constexpr int64_t kDay = 86400 * kSecond;
  constexpr int64_t kTickOneStarts = 54926;  // the first microsecond with m * 1573040 >= a day
  auto midnight_flag = [] { return *machine::Far(machine::kBiosDataSegment, 0x70); };
  auto expected = [&] {
    int64_t into_day = scripted::VirtualMicros() % kDay;
    return uint32_t(into_day * kTicksPerDay / kDay);
  };
  auto wait = [](int64_t micros) {
    Call(machine::Int15, 0x8600, 0, uint16_t(micros >> 16), uint16_t(micros & 0xFFFF));
  };
  OnMachine(
      [&] {
        Call(machine::Int21, 0x2C00);
        EXPECT_EQ(Ticks(), 0u);
        wait(1);
        Call(machine::Int21, 0x2C00);
        EXPECT_EQ(Ticks(), 1u);
        EXPECT_EQ(midnight_flag(), 0);
      },
      [&](scripted::Config& config) {
        config.start_local_micros = kDay1997_03_05 * kDay + kTickOneStarts - 1;
      });
  OnMachine(
      [&] {
        // Steps shorter than a tick and not in step with it, across midnight.
        int crossed = 0;
        for (int i = 0; i < 300; ++i) {
          uint8_t flag_before = midnight_flag();
          wait(7919);
          machine::Regs time = Call(machine::Int21, 0x2C00);
          ASSERT_EQ(Ticks(), expected()) << "step " << i;
          EXPECT_EQ(time.dh(), scripted::VirtualMicros() % kDay / kSecond % 60);
          if (midnight_flag() != flag_before) ++crossed;
        }
        EXPECT_EQ(crossed, 1);
        EXPECT_EQ(midnight_flag(), 1);
      },
      [&](scripted::Config& config) {
        config.start_local_micros = (kDay1997_03_05 + 1) * kDay - kSecond;
      });
}

}  // namespace
