// The size and date/time range syntax of FileFind, as tables of text to (low, high).
#include <gtest/gtest.h>

#include <cstdint>

#include "search/filefind_criteria.h"

namespace {

// A packed stamp worked out field by field, each word in 16 bits.
int64_t P(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  uint16_t date = uint16_t((year - 1980) * 512 + month * 32 + day);
  uint16_t time = uint16_t(hour * 2048 + minute * 32 + second / 2);
  return int64_t((uint32_t(date) << 16) | time);
}
int64_t Late(int year, int month, int day) {  // an upper bound without a time
  return P(year, month, day, 24, 60, 60);
}

constexpr int64_t kAll = kNoSizeHigh;

TEST(FileFindCriteria, SizeRangeRows) {
  struct Row {
    const char* text;
    int64_t low, high;
  };
  const Row rows[] = {
      {">1000", 1000, kAll},
      {">=1000", 999, kAll},
      {"<=5000", -1, 5001},
      {"<5000", -1, 5000},
      {"=0", -1, 1},
      {">10 <5", 10, 5},
      {"<5 >10", 10, 5},   // in any order
      {"1000", -1, kAll},  // no operator: no bounds
      {"", -1, kAll},
      {"> =1000", 999, 1001},  // a blank between the signs: an equal part
      {">=0", -1, kAll},
      {"> 100", 100, kAll},        // blanks before the number
      {">", 0, kAll},              // no number reads as 0
      {">>5", 0, kAll},            // the second sign is no number
      {"=1000 >5 <9", 999, 1001},  // the equal part wins
      {">5 =7", 6, 8},
      {">1= <9", -1, 1},  // an "=" that is no "<=" or ">=": equal to nothing
      {">=10<=20", 9, 21},
      {"<= 20", -1, 21},
      {">4294967296", 4294967296LL, kAll},  // sizes past 32 bits
      {"<3000000000", -1, 3000000000LL},
      {">99999999999999999999999", INT64_MAX - 1, kAll},  // held at the largest number
  };
  for (const Row& r : rows) {
    SizeRange got = ParseSizeRange(r.text);
    EXPECT_EQ(got.low, r.low) << "'" << r.text << "'";
    EXPECT_EQ(got.high, r.high) << "'" << r.text << "'";
  }
}

TEST(FileFindCriteria, SizesInsideRanges) {
  struct Row {
    const char* text;
    uint64_t size;
    bool inside;
  };
  const Row rows[] = {
      {">1000", 1000, false},
      {">1000", 1001, true},
      {">=1000", 1000, true},
      {"<=5000", 5000, true},
      {"<=5000", 5001, false},
      {"=0", 0, true},
      {"=0", 1, false},
      {">10 <5", 7, false},
      {"", 0, true},
      {"", 5000000000ULL, true},             // 64-bit sizes
      {">2000000000", 3000000000ULL, true},  // 2 GB and more
      {"<4294967296", 4294967296ULL, false},
      {"=4294967297", 4294967297ULL, true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(SizeInRange(r.size, ParseSizeRange(r.text)), r.inside) << r.text << " " << r.size;
}

TEST(FileFindCriteria, DateTimeRows) {
  struct Row {
    const char* text;
    bool lower;
    int64_t value;
  };
  const Row rows[] = {
      {"01/05/97", true, P(1997, 5, 1)},  // the day first
      {"01/05/97", false, Late(1997, 5, 1)},
      {"01-05-97", true, P(1997, 5, 1)},
      {"01.05.97", true, P(1997, 5, 1)},
      {"31/12/97", false, Late(1997, 12, 31)},
      {"01/05/97 2:30P", true, P(1997, 5, 1, 14, 30, 0)},
      {"01/05/97 2:30p", false, P(1997, 5, 1, 14, 30, 60)},  // upper: no seconds, the latest
      {"01/05/97 12:30P", true, P(1997, 5, 1, 12, 30, 0)},   // noon stays noon
      {"01/05/97 2:30", true, P(1997, 5, 1, 2, 30, 0)},
      {"01/05/97 2:30:10", false, P(1997, 5, 1, 2, 30, 10)},
      {"01/05/97 2:", false, P(1997, 5, 1, 2, 0, 60)},
      {"2:30 01/05/97", true, P(1997, 5, 1, 2, 30, 0)},  // any order
      {"05/97", true, kNoTimeLow},                       // no year: no bound
      {"05/97", false, kNoTimeHigh},
      {"", true, kNoTimeLow},
      {"", false, kNoTimeHigh},
      {"01/05/00", true, kNoTimeLow},  // 00 is no year
      {"01/05/2000", false, kNoTimeHigh},
      {"01/05/1997", true, P(1997, 5, 1)},  // only the last two digits count
      {"01/01/80", true, P(1980, 1, 1)},
      {"31/12/79", false, Late(2079, 12, 31)},
      {"1/1/1", true, P(2001, 1, 1)},
      {"/05/97", true, P(1997, 5, 0)},  // missing day and month
      {"/05/97", false, Late(1997, 5, 32)},
      {"//97", false, Late(1997, 13, 32)},
      {"//97", true, P(1997, 0, 0)},
      {"x/y/97", true, P(1997, 0, 0)},    // parts that are no numbers read as 0
      {"01/05/50", true, P(2050, 5, 1)},  // past 2043: still in order (unsigned)
  };
  for (const Row& r : rows)
    EXPECT_EQ(ParseDateTime(r.text, r.lower), r.value) << "'" << r.text << "' " << r.lower;
}

TEST(FileFindCriteria, TimeRangeRows) {
  struct Row {
    const char* text;
    int64_t low, high;
  };
  const Row rows[] = {
      {">01/05/97", P(1997, 5, 1), kNoTimeHigh},
      {"<31/12/97", kNoTimeLow, Late(1997, 12, 31)},
      {">01/05/97 <31/12/97", P(1997, 5, 1), Late(1997, 12, 31)},
      {"<31/12/97 >01/05/97", P(1997, 5, 1), Late(1997, 12, 31)},
      {">01/05/97 2:30P", P(1997, 5, 1, 14, 30), kNoTimeHigh},
      {"=01/05/97", P(1997, 5, 1) - 1, P(1997, 5, 1) + 1},
      {">=01/05/97", P(1997, 5, 1) - 1, kNoTimeHigh},  // inclusive, as in sizes
      {"<=31/12/97 2:00", kNoTimeLow, P(1997, 12, 31, 2, 0, 60) + 1},
      {">=01/05/97<=02/05/97", P(1997, 5, 1) - 1, Late(1997, 5, 2) + 1},
      {"> =01/05/97", P(1997, 5, 1) - 1, P(1997, 5, 1) + 1},  // the equal part wins
      {"01/05/97", kNoTimeLow, kNoTimeHigh},                  // no operator: no bounds
      {"", kNoTimeLow, kNoTimeHigh},
      {">01/01/50", P(2050, 1, 1), kNoTimeHigh},
  };
  for (const Row& r : rows) {
    TimeRange got = ParseTimeRange(r.text);
    EXPECT_EQ(got.low, r.low) << "'" << r.text << "'";
    EXPECT_EQ(got.high, r.high) << "'" << r.text << "'";
  }
}

TEST(FileFindCriteria, StampsInsideRanges) {
  struct Row {
    const char* text;
    int64_t stamp;
    bool inside;
  };
  const Row rows[] = {
      {">01/05/97", P(1997, 5, 1), false},
      {">01/05/97", P(1997, 5, 1, 0, 0, 2), true},
      {"<31/12/97", P(1997, 12, 31, 23, 59, 58), true},
      {"<31/12/97", P(1998, 1, 1), false},
      {"=01/05/97", P(1997, 5, 1), true},
      {"=01/05/97", P(1997, 5, 1, 0, 0, 2), false},
      {">=01/05/97", P(1997, 5, 1), true},
      {"<=01/05/97 10:00:00", P(1997, 5, 1, 10, 0, 0), true},
      {"<01/05/97 10:00:00", P(1997, 5, 1, 10, 0, 0), false},
      {">01/01/79", P(2107, 12, 31, 23, 59, 58), true},  // late stamps order last
      {"<01/01/79", P(2107, 12, 31, 23, 59, 58), false},
      {">01/01/50", P(2049, 12, 31), false},
      {"<01/01/50", P(2049, 12, 31), true},
      {"", P(1980, 1, 1), true},
      {"", P(2107, 12, 31, 23, 59, 58), true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(TimeInRange(uint32_t(r.stamp), ParseTimeRange(r.text)), r.inside) << r.text;
}

}  // namespace
