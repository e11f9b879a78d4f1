// What FileFind looks for: a name wildcard, a range of sizes or a range of last-change stamps,
// and the syntax in which the user types the two ranges.
//
// Both ranges are open: an entry lies inside when low < value < high. Sizes are whole 64-bit
// byte counts; stamps are DOS packed date/times (date word above the time word) read as
// unsigned 32-bit numbers, so that every year DOS can pack, 1980 to 2107, orders correctly.
// The bounds are wider than the values so that "no bound" and the "- 1" of an inclusive
// lower bound need no special case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The kinds of criterion, which are also the dialog's modes.
enum class FindKind : uint8_t { Wildcard = 0, Size = 1, Time = 2 };

constexpr int64_t kNoSizeLow = -1;                 // below every size
constexpr int64_t kNoSizeHigh = INT64_MAX;         // above every size a file can have
constexpr int64_t kNoTimeLow = 0;                  // below every real stamp (1 Jan 1980 is above)
constexpr int64_t kNoTimeHigh = int64_t(1) << 32;  // above every packed stamp

struct SizeRange {
  int64_t low = kNoSizeLow;
  int64_t high = kNoSizeHigh;
  bool operator==(const SizeRange&) const = default;
};

struct TimeRange {
  int64_t low = kNoTimeLow;
  int64_t high = kNoTimeHigh;
  bool operator==(const TimeRange&) const = default;
};

struct FindCriterion {
  FindKind kind = FindKind::Wildcard;
  std::string wildcard = "*";
  SizeRange size;
  TimeRange time;
};

// ">N" above N, "<N" below N, ">=N" and "<=N" with N itself, "=N" exactly N; the parts may
// stand in any order. Text that is not a number reads as 0; no operator gives no bounds.
SizeRange ParseSizeRange(std::string_view text);
// The same operators before dates and times: day/month/year (or with "-" or "."), then
// h:m:s with an optional "P" for the afternoon.
TimeRange ParseTimeRange(std::string_view text);
// One date/time as a packed stamp. lower says which bound it is: missing parts make a lower
// bound as early and an upper bound as late as the rest allows; without a year, a lower
// bound lies below every stamp and an upper bound above every one.
int64_t ParseDateTime(std::string_view text, bool lower);

inline bool SizeInRange(uint64_t size, const SizeRange& r) {
  return (r.low < 0 || size > uint64_t(r.low)) && r.high > 0 && size < uint64_t(r.high);
}
inline bool TimeInRange(uint32_t stamp, const TimeRange& r) {
  return r.low < int64_t(stamp) && int64_t(stamp) < r.high;
}
