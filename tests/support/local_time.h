// Local dates and times for fixtures: the seconds since the epoch of a local time, and a
// file's modification time set to one.
#pragma once

#include <sys/time.h>

#include <ctime>
#include <filesystem>

namespace test_support {

inline time_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Sets the modification (and access) time of the file itself, not of a link's target.
inline void SetMtime(const std::filesystem::path& p, time_t seconds) {
  struct timeval tv[2] = {{seconds, 0}, {seconds, 0}};
  lutimes(p.c_str(), tv);
}

}  // namespace test_support
