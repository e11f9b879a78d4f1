// The packed DOS stamps of entry times: local time, as the C library converts it, on days with
// and without a change of the clock, and clamped to the years DOS can hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "machine/disk/disk.h"

namespace {

uint32_t Reference(time_t seconds) {
  struct tm tm;
  localtime_r(&seconds, &tm);
  uint32_t date = uint32_t(((tm.tm_year + 1900 - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  return (date << 16) | uint32_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Every case runs in a child of its own: the zone is set before its first stamp.
void ExpectStampsInZone(const char* zone) {
  EXPECT_EXIT(
      {
        setenv("TZ", zone, 1);
        tzset();
        int wrong = 0;
        // Both changes of the clock in 2021 (28 Mar and 31 Oct, 01:00 UTC), minute by minute
        // around them, and a spread over 1980..2100.
        for (time_t at : {time_t(1616893200), time_t(1635642000)})
          for (time_t s = at - 7200; s <= at + 7200; s += 61)
            wrong += machine::disk::DosStamp(s) != Reference(s);
        for (time_t s = 315532800 + 86400; s < 4102444800; s += 7777777)
          wrong += machine::disk::DosStamp(s) != Reference(s);
        std::exit(wrong == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(DiskAttributes, StampsAreLocalTimeAcrossChangesOfTheClock) {
  ExpectStampsInZone("UTC0");
  ExpectStampsInZone("CET-1CEST,M3.5.0,M10.5.0/3");
  ExpectStampsInZone("NZST-12NZDT,M9.5.0,M4.1.0/3");
  ExpectStampsInZone("<+0530>-5:30");
}

TEST(DiskAttributes, StampsAreClampedToTheYearsDosHolds) {
  EXPECT_EQ(machine::disk::DosStamp(0), uint32_t(((0 << 9) | (1 << 5) | 1) << 16));
  uint32_t last = machine::disk::DosStamp(time_t(5000000000));
  EXPECT_EQ(last >> 25, 127u);  // 2107
}

}  // namespace
