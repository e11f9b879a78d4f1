// The pure parts of tagging by initial: the scan-code table of the chord and the shifted
// digits of the US layout.
#include <gtest/gtest.h>

#include "app/tag_operations.h"

namespace {

TEST(BrowserScanCodeTable, GivesDigitsAndLettersOnlyForTheirKeys) {
  std::string initials;
  for (int code = 0; code < kScanCodes; ++code)
    if (IsInitial(ScanCodeTable[code])) initials += ScanCodeTable[code];
  EXPECT_EQ(initials, "1234567890QWERTYUIOPASDFGHJKLZXCVBNM");
  struct Case {
    uint8_t code;
    char c;
  };
  const Case cases[] = {{0x02, '1'}, {0x0B, '0'}, {0x10, 'Q'}, {0x1E, 'A'}, {0x26, 'L'},
                        {0x2C, 'Z'}, {0x32, 'M'}, {0x00, 0},   {0x1C, '\r'}};
  for (const Case& c : cases) EXPECT_EQ(ScanCodeTable[c.code], c.c) << int(c.code);
}

TEST(BrowserScanCodeTable, ShiftedDigits) {
  const std::string shifted = "!@#$%^&*()", digits = "1234567890";
  for (size_t i = 0; i < shifted.size(); ++i) {
    EXPECT_TRUE(IsShiftedDigit(shifted[i]));
    EXPECT_EQ(ShiftedDigit(shifted[i]), digits[i]);
  }
  for (char c : std::string("A1-_+ ")) {
    EXPECT_FALSE(IsShiftedDigit(c)) << c;
    EXPECT_EQ(ShiftedDigit(c), c);
  }
  EXPECT_FALSE(IsShiftedDigit('\0'));
}

}  // namespace
