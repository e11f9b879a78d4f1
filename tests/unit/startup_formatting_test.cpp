// The fixed-width texts of the list, status and INI values.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/startup.h"
#include "platform/formatting.h"
#include "platform/screen.h"

namespace {

// Packs a DOS stamp: the date in the upper 16 bits, the time in the lower, seconds in steps of
// two. 5 January 1997, 10:00 gives 0x22255000. Ranges are not checked, which the rows below use:
// month 13, hour 24, minute 60 and second 60 each still fit their own bits.
uint32_t Stamp(int year, int month, int day, int hour, int minute, int second) {
  uint32_t date = uint32_t(((year - 1980) << 9) | (month << 5) | day);
  uint32_t time = uint32_t((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

// Each text is four characters wide, and digits are cut, not rounded. From 1000 to 9999 the K is
// 1024 bytes, so 9999 gives 9.7K; from 10000 on the units are powers of 1000, so 10000 gives 10K
// and 1500000 gives 1.5M.
TEST(StartupFormatting, SizeTextRows) {
  struct Row {
    int64_t n;
    const char* text;
  };
  const Row rows[] = {
      {0, "  0b"},
      {-1, " -1b"},
      {5, "  5b"},
      {999, "999b"},
      {1000, "0.9K"},
      {1023, "0.9K"},
      {1024, "1.0K"},
      {8192, "8.0K"},
      {9999, "9.7K"},
      {10000, " 10K"},
      {999999, "999K"},
      {1000000, "1.0M"},
      {1500000, "1.5M"},
      {9999999, "9.9M"},
      {10000000, " 10M"},
      {999999999, "999M"},
      {1000000000, "1.0G"},
      {2147483647, "2.1G"},
      // Sizes of 4 GiB and more continue in the same style.
      {4294967296LL, "4.2G"},
      {9999999999LL, "9.9G"},
      {10000000000LL, " 10G"},
      {999999999999LL, "999G"},
      {1000000000000LL, "1.0T"},
      {9999999999999LL, "9.9T"},
      {10000000000000LL, " 10T"},
      {999999999999999LL, "999T"},
      {1000000000000000LL, "1.0P"},
      {INT64_MAX, "9.2E"},
  };
  for (const Row& row : rows) EXPECT_EQ(SizeText(row.n), row.text) << row.n;
}

// The whole text must be a number: blanks may lead but not follow. Hex takes up to 32 bits and
// wraps to negative, so $FFFFFFFF is -1, while a decimal must fit the signed range. One past
// either limit gives 0 and is not held at the limit.
TEST(StartupFormatting, TextToNumber) {
  struct Row {
    const char* text;
    int32_t value;
  };
  const Row rows[] = {
      {"12", 12},
      {"$1F", 31},
      {"$1f", 31},
      {"-$1F", -31},
      {"+7", 7},
      {" 42", 42},
      {"$04", 4},
      {"00000000000000000012", 12},
      {"$FFFFFFFF", -1},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      // Everything else reads as 0.
      {"", 0},
      {"12 ", 0},
      {"4 2", 0},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"-$", 0},
      {"0x10", 0},
      {"12a", 0},
      {"$1G", 0},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"$100000000", 0},
      {"99999999999999999999999", 0},
  };
  for (const Row& row : rows) EXPECT_EQ(TextToNumber(row.text), row.value) << row.text;
}

// One field out of range blanks both texts, at their full widths of 9 and 6, so columns stay
// aligned; stamp 0 fails by its month and day of 0. Exactly 12:00:00 still counts as A, P starts
// at the next two-second step, and the hour after midnight shows as 00.
TEST(StartupFormatting, DateAndTimeText) {
  struct Row {
    uint32_t ts;
    const char* date;
    const char* time;
  };
  const Row rows[] = {
      {Stamp(1997, 1, 5, 10, 0, 0), "05JAN1997", "10:00A"},
      {Stamp(1997, 3, 5, 12, 0, 0), "05MAR1997", "12:00A"},
      {Stamp(1997, 3, 5, 12, 0, 2), "05MAR1997", "12:00P"},
      {Stamp(2001, 12, 31, 13, 5, 0), "31DEC2001", "01:05P"},
      {Stamp(1980, 1, 1, 0, 30, 0), "01JAN1980", "00:30A"},
      {Stamp(2107, 6, 9, 23, 59, 58), "09JUN2107", "11:59P"},
      {0, "         ", "      "},
      {Stamp(1997, 13, 5, 10, 0, 0), "         ", "      "},
      {Stamp(1997, 1, 0, 10, 0, 0), "         ", "      "},
      {Stamp(1997, 1, 5, 24, 0, 0), "         ", "      "},
      {Stamp(1997, 1, 5, 10, 60, 0), "         ", "      "},
      {Stamp(1997, 1, 5, 10, 0, 60), "         ", "      "},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(DateText(row.ts), row.date) << std::hex << row.ts;
    EXPECT_EQ(TimeText(row.ts), row.time) << std::hex << row.ts;
  }
}

// The digit count is the exact width: higher digits are dropped, so 0x3F in one digit is F, and
// zeros fill any width beyond the number.
TEST(StartupFormatting, HexText) {
  struct Row {
    uint32_t n;
    int digits;
    const char* text;
  };
  const Row rows[] = {
      {0xF20, 4, "0F20"},          {0x3F, 1, "F"},      {0x3F, 0, ""},
      {0xDEADBEEF, 8, "DEADBEEF"}, {0xE000, 4, "E000"}, {0x12, 10, "0000000012"},
  };
  for (const Row& row : rows) EXPECT_EQ(HexText(row.n, row.digits), row.text);
}

// Here the width is only a minimum: 1234 padded to 3 keeps all its digits, unlike in HexText.
TEST(StartupFormatting, NumberTexts) {
  EXPECT_EQ(DecimalText(0), "0");
  EXPECT_EQ(DecimalText(-17), "-17");
  EXPECT_EQ(PadNumber(5, 3), "  5");
  EXPECT_EQ(PadNumber(1234, 3), "1234");
  EXPECT_EQ(ZeroPad(7, 2), "07");
  EXPECT_EQ(ZeroPad(123, 2), "123");
}

// The directory keeps its closing backslash or colon. The extension starts at the first dot after
// it, so a.tar.gz gives .tar, and name and extension are cut to 8 characters and to a dot plus 3.
TEST(StartupFormatting, SplitPath) {
  struct Row {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  };
  const Row rows[] = {
      {"C:\\DIR\\FILE.TXT", "C:\\DIR\\", "FILE", ".TXT"},
      {"a.tar.gz", "", "a", ".tar"},
      {"index.html", "", "index", ".htm"},
      {"C:NAME", "C:", "NAME", ""},
      {"C:\\DIR.X\\FILE", "C:\\DIR.X\\", "FILE", ""},
      {"verylongname.x", "", "verylong", ".x"},
      {"C:\\", "C:\\", "", ""},
  };
  for (const Row& row : rows) {
    PathParts parts = SplitPath(row.path);
    EXPECT_EQ(parts.dir, row.dir) << row.path;
    EXPECT_EQ(parts.name, row.name) << row.path;
    EXPECT_EQ(parts.ext, row.ext) << row.path;
  }
  // The directory of any path an entry holds comes whole; a longer one is kept to 259.
  std::string deep = "C:\\" + std::string(250, 'D') + "\\F.TXT";
  // 3 characters of root, 250 of D and the backslash make 254.
  EXPECT_EQ(SplitPath(deep).dir, deep.substr(0, 254));
  // Here F.TXT becomes a directory too: 259 + 1 + 20 + 1 = 281 characters, cut to 259.
  EXPECT_EQ(SplitPath(deep + "\\" + std::string(20, 'E') + "\\G").dir.size(), 259u);
  EXPECT_EQ(SplitPath(deep).name, "F");
}

// A count beyond the length is allowed: LeftPart and RightPart then give the whole text, DropRight
// and AfterPosition an empty one.
TEST(StartupFormatting, StringCutters) {
  EXPECT_EQ(RightPart("GREPA7", 1), "7");
  EXPECT_EQ(RightPart("ab", 5), "ab");
  EXPECT_EQ(LeftPart("WILD3", 4), "WILD");
  EXPECT_EQ(LeftPart("ab", 5), "ab");
  EXPECT_EQ(DropRight("SIFTWISE.EXE", 12), "");
  EXPECT_EQ(DropRight("abc", 5), "");
  EXPECT_EQ(DropRight("abcdef", 2), "abcd");
  EXPECT_EQ(AfterPosition("abcdef", 2), "cdef");
  EXPECT_EQ(AfterPosition("abc", 3), "");
  EXPECT_EQ(AfterPosition("abc", 5), "");
  // Only ASCII letters change case; bytes from 80h up stay as they are.
  EXPECT_EQ(UpperCase("aZ\x84 z1"), "AZ\x84 Z1");
  EXPECT_EQ(LowerCase(std::string(255, 'A')), std::string(255, 'a'));
  EXPECT_EQ(LowerCase("Ab\x8E"), "ab\x8E");
  // Padding never shortens a text that is already too long.
  EXPECT_EQ(PadRight(std::string(90, 'x'), 80), std::string(90, 'x'));
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
}

TEST(StartupFormatting, IniPathCutsTwelveCharacters) {
  EXPECT_EQ(MakeIniPath("C:\\TOOLS\\SIFTWISE.EXE"), "C:\\TOOLS\\SIFTWISE.INI");
  EXPECT_EQ(MakeIniPath("C:\\TOOLS\\SW.EXE"), "C:\\SIFTWISE.INI");  // not beside the program
  EXPECT_EQ(MakeIniPath("C:\\A.EXE"), "SIFTWISE.INI");
}

}  // namespace
