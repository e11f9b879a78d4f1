// String, number and date formatting: the fixed-width texts of the list and status lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string LeftPart(std::string_view s, int n);
std::string RightPart(std::string_view s, int n);
// A text for a field `width` wide: itself when it fits, else "..." and its end (a path's end
// names the place).
std::string EndPart(std::string_view s, int width);
std::string AfterPosition(std::string_view s, int n);
std::string DropRight(std::string_view s, int n);
// a-z raised to A-Z, every other code as it is: the one case rule of names, keys and texts.
constexpr uint8_t UpperAscii(uint8_t c) {
  return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c;
}
constexpr char UpperAscii(char c) {
  return char(UpperAscii(uint8_t(c)));
}
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

std::string DecimalText(int64_t n);
std::string PadNumber(int64_t n, int width);
std::string ZeroPad(int64_t n, int width);
std::string HexText(uint32_t n, int digits);
int32_t TextToNumber(std::string_view s);
std::string SizeText(int64_t n);  // sizes are whole 64-bit values (files of 4 GiB and more)

std::string MonthAbbreviation(int month);  // "JAN" .. "DEC" for 1 .. 12, else three blanks
std::string DateText(uint32_t ts);
std::string TimeText(uint32_t ts);

struct PathParts {
  std::string dir, name, ext;
};
PathParts SplitPath(std::string_view path);
bool FileExists(std::string_view path);
