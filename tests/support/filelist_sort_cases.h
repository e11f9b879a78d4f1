// The sort orders as tables: for each key and direction, entries in the order the list must
// show them. Used by the comparison tests and by the sorts on the scripted machine.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "filelist/file_entry.h"
#include "filelist/sorting.h"

namespace sort_cases {

struct Item {
  Item(std::string name, uint8_t attr = 0x20, uint64_t size = 0, uint32_t time = 0,
       std::string path = "")
      : name(std::move(name)), attr(attr), size(size), time(time), path(std::move(path)) {}
  std::string name;
  uint8_t attr;
  uint64_t size;
  uint32_t time;
  std::string path;  // DisplayPath: "C:\" + name when empty
};

inline FileEntry MakeEntry(const Item& item, uint16_t added) {
  FileEntry e = {};
  SetField(e.LongName, item.name);
  SetField(e.DisplayPath, item.path.empty() ? "C:\\" + item.name : item.path);
  e.Attr = item.attr;
  SetEntrySize(e, item.size);
  e.Time = item.time;
  e.AddedIndex = added;
  return e;
}

constexpr uint8_t kDir = 0x10;
constexpr uint64_t kGiB = 1ull << 30;

constexpr uint32_t Stamp(int year, int month, int day) {
  return uint32_t(((year - 1980) << 9) | (month << 5) | day) << 16;
}

struct OrderCase {
  const char* what;
  uint8_t sort_type;
  bool ascending;
  std::vector<Item> order;
};

inline const std::vector<OrderCase>& OrderCases() {
  static const std::vector<OrderCase> cases = {
      {"name ascending",
       kSortName,
       true,
       {{"..", kDir},
        {"A", kDir},
        {"b", kDir},
        {"C", kDir},
        {"_X"},
        {"1.TXT"},
        {"A.TXT"},
        {"AB"},
        {"abc"}}},
      {"name descending",
       kSortName,
       false,
       {{"..", kDir},
        {"C", kDir},
        {"b", kDir},
        {"A", kDir},
        {"abc"},
        {"AB"},
        {"A.TXT"},
        {"1.TXT"},
        {"_X"}}},
      // Sizes run upwards in both directions, whole 64-bit values compared unsigned; a
      // directory of size 0 leads every file.
      {"size ascending",
       kSortSize,
       true,
       {{"..", kDir},
        {"D", kDir},
        {"z0"},
        {"s1", 0x20, 1},
        {"a", 0x20, 100},
        {"b", 0x20, 100},
        {"big", 0x20, 3 * kGiB},
        {"huge", 0x20, 5 * kGiB}}},
      {"size descending",
       kSortSize,
       false,
       {{"..", kDir},
        {"D", kDir},
        {"z0"},
        {"s1", 0x20, 1},
        {"b", 0x20, 100},
        {"a", 0x20, 100},
        {"big", 0x20, 3 * kGiB},
        {"huge", 0x20, 5 * kGiB}}},
      // Stamps compare unsigned: years from 2044 on set the top bit.
      {"time ascending",
       kSortTime,
       true,
       {{"..", kDir},
        {"dir", kDir, 0, Stamp(2090, 1, 1)},
        {"old", 0x20, 0, Stamp(1980, 1, 1)},
        {"t1", 0x20, 0, Stamp(2043, 12, 31)},
        {"t2", 0x20, 0, Stamp(2043, 12, 31)},
        {"new", 0x20, 0, Stamp(2044, 1, 1)},
        {"last", 0x20, 0, Stamp(2107, 12, 31)}}},
      {"time descending",
       kSortTime,
       false,
       {{"..", kDir},
        {"dir", kDir, 0, Stamp(2090, 1, 1)},
        {"old", 0x20, 0, Stamp(1980, 1, 1)},
        {"t2", 0x20, 0, Stamp(2043, 12, 31)},
        {"t1", 0x20, 0, Stamp(2043, 12, 31)},
        {"new", 0x20, 0, Stamp(2044, 1, 1)},
        {"last", 0x20, 0, Stamp(2107, 12, 31)}}},
      // .HTML and .HTM are both cut to four characters and then ordered by name.
      {"extension ascending",
       kSortExtension,
       true,
       {{"..", kDir},
        {"SUB.DIR", kDir},
        {"README"},
        {"A.BAT"},
        {"Z.BAT"},
        {"B.COM"},
        {"X.HTML"},
        {"Y.HTM"}}},
      {"extension descending",
       kSortExtension,
       false,
       {{"..", kDir},
        {"SUB.DIR", kDir},
        {"Y.HTM"},
        {"X.HTML"},
        {"B.COM"},
        {"Z.BAT"},
        {"A.BAT"},
        {"README"}}},
      {"path ascending",
       kSortPath,
       true,
       {{"..", kDir},
        {"Z", kDir, 0, 0, "C:\\A\\Z"},
        {"Z.TXT", 0x20, 0, 0, "C:\\A\\Z.TXT"},
        {"A.TXT", 0x20, 0, 0, "C:\\B\\A.TXT"},
        {"B.TXT", 0x20, 0, 0, "C:\\B\\B.TXT"},
        {"A.TXT", 0x20, 0, 0, "C:\\C\\D\\A.TXT"}}},
      {"path descending",
       kSortPath,
       false,
       {{"..", kDir},
        {"Z", kDir, 0, 0, "C:\\A\\Z"},
        {"A.TXT", 0x20, 0, 0, "C:\\C\\D\\A.TXT"},
        {"B.TXT", 0x20, 0, 0, "C:\\B\\B.TXT"},
        {"A.TXT", 0x20, 0, 0, "C:\\B\\A.TXT"},
        {"Z.TXT", 0x20, 0, 0, "C:\\A\\Z.TXT"}}},
      // Plain codes after upper-casing: "_" (5Fh) comes after the letters.
      {"ASCII ascending",
       kSortAscii,
       true,
       {{"..", kDir}, {"_d", kDir}, {"1.TXT"}, {"a"}, {"B"}, {"_X"}, {"\x81"}}},
      {"ASCII descending",
       kSortAscii,
       false,
       {{"..", kDir}, {"_d", kDir}, {"\x81"}, {"_X"}, {"B"}, {"a"}, {"1.TXT"}}},
  };
  return cases;
}

}  // namespace sort_cases
