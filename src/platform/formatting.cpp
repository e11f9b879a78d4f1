// String, number and date formatting. The widths here are the widths of the list columns,
// the status line and the INI values, so every routine gives exactly the text shown.
#include "platform/formatting.h"

#include <algorithm>
#include <cstring>

#include "machine/machine.h"
#include "platform/data_segment.h"

namespace {

constexpr const char* kMonthNames[13] = {"",    "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr char kHexDigits[] = "0123456789ABCDEF";

constexpr int kDirLimit = 259;  // SplitPath: directory part (a whole path's room)
constexpr int kNameLimit = 8;   // SplitPath: base name
constexpr int kExtLimit = 4;    // SplitPath: extension with its dot
constexpr int kPathBuffer = 261;
constexpr char kCutMark[] = "...";  // where EndPart left the beginning out

size_t Clamp(int n, size_t length) {
  return n <= 0 ? 0 : std::min(size_t(n), length);
}

// A DOS time stamp taken apart: date in the high word, time in the low word.
struct Stamp {
  int year, month, day, hour, minute, second;
};

Stamp Unpack(uint32_t ts) {
  uint16_t date = uint16_t(ts >> 16), time = uint16_t(ts & 0xFFFF);
  return {(date >> 9) + 1980, (date >> 5) & 0x0F, date & 0x1F,
          time >> 11,         (time >> 5) & 0x3F, (time & 0x1F) * 2};
}

bool Valid(const Stamp& s) {
  return s.hour <= 23 && s.minute <= 59 && s.second <= 59 && s.month >= 1 && s.month <= 12 &&
         s.day >= 1 && s.day <= 31 && s.year != 0;
}

// One step of the size format from 1,000 up: below `lower` * 10 one decimal ("1.5M"), below
// `lower` * 1000 a padded whole number ("150M").
struct SizeUnit {
  int64_t unit;
  char letter;
};
constexpr SizeUnit kSizeUnits[] = {
    {1'000'000LL, 'M'},
    {1'000'000'000LL, 'G'},
    {1'000'000'000'000LL, 'T'},
    {1'000'000'000'000'000LL, 'P'},
    {1'000'000'000'000'000'000LL, 'E'},
};

}  // namespace

std::string LeftPart(std::string_view s, int n) {
  return std::string(s.substr(0, Clamp(n, s.size())));
}

std::string RightPart(std::string_view s, int n) {
  size_t k = Clamp(n, s.size());
  return std::string(s.substr(s.size() - k));
}

std::string EndPart(std::string_view s, int width) {
  if (s.size() <= size_t(width)) return std::string(s);
  return kCutMark + RightPart(s, width - int(sizeof(kCutMark) - 1));
}

std::string AfterPosition(std::string_view s, int n) {
  size_t k = Clamp(n, s.size());
  return std::string(s.substr(k));
}

std::string DropRight(std::string_view s, int n) {
  size_t k = Clamp(n, s.size());
  return std::string(s.substr(0, s.size() - k));
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpperAscii(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

std::string DecimalText(int64_t n) {
  return std::to_string(n);
}

std::string PadNumber(int64_t n, int width) {
  std::string t = DecimalText(n);
  if (int(t.size()) < width) t.insert(0, width - t.size(), ' ');
  return t;
}

std::string ZeroPad(int64_t n, int width) {
  std::string t = DecimalText(n);
  if (int(t.size()) < width) t.insert(0, width - t.size(), '0');
  return t;
}

std::string HexText(uint32_t n, int digits) {
  std::string r;
  for (int i = 0; i < digits; ++i) {
    r.insert(r.begin(), kHexDigits[n & 0x0F]);
    n >>= 4;
  }
  return r;
}

int32_t TextToNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = i < s.size() && s[i] == '$';
  if (hex) ++i;
  if (i == s.size()) return 0;  // nothing, or a sign or "$" without a digit

  // The largest magnitude each kind may reach: a hexadecimal value is a 32-bit pattern.
  const uint64_t limit = hex ? 0xFFFFFFFFull : negative ? 2147483648ull : 2147483647ull;
  uint64_t value = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return 0;  // any other character, trailing blanks included
    }
    value = value * (hex ? 16 : 10) + digit;
    if (value > limit) return 0;
  }
  uint32_t pattern = uint32_t(value);
  if (negative) pattern = 0u - pattern;
  return int32_t(pattern);
}

std::string SizeText(int64_t n) {
  if (n < 1000) return PadNumber(n, 3) + "b";
  if (n < 10'000) return DecimalText(n / 1024) + "." + DecimalText((n % 1024) / 103) + "K";
  if (n < 1'000'000) return PadNumber(n / 1000, 3) + "K";
  const SizeUnit* unit = &kSizeUnits[0];
  for (const SizeUnit& u : kSizeUnits)
    if (n >= u.unit) unit = &u;
  std::string letter(1, unit->letter);
  // The top unit has no successor: int64 sizes end below 10 of it, so it only takes tenths.
  if (unit->unit > INT64_MAX / 10 || n < unit->unit * 10)
    return DecimalText(n / unit->unit) + "." + DecimalText((n % unit->unit) / (unit->unit / 10)) +
           letter;
  return PadNumber(n / unit->unit, 3) + letter;
}

std::string MonthAbbreviation(int month) {
  return month >= 1 && month <= 12 ? kMonthNames[month] : "   ";
}

std::string DateText(uint32_t ts) {
  Stamp s = Unpack(ts);
  if (!Valid(s)) return std::string(9, ' ');
  return ZeroPad(s.day, 2) + kMonthNames[s.month] + DecimalText(s.year);
}

std::string TimeText(uint32_t ts) {
  Stamp s = Unpack(ts);
  if (!Valid(s)) return std::string(6, ' ');
  int h = s.hour > 12 ? s.hour - 12 : s.hour;
  bool afternoon = s.hour * 3600 + s.minute * 60 + s.second > 43200;
  return ZeroPad(h, 2) + ":" + ZeroPad(s.minute, 2) + (afternoon ? "P" : "A");
}

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  size_t cut = path.find_last_of("\\:");
  std::string_view rest = path;
  if (cut != std::string_view::npos) {
    parts.dir = LeftPart(path.substr(0, cut + 1), kDirLimit);
    rest = path.substr(cut + 1);
  }
  size_t dot = rest.find('.');
  parts.name = LeftPart(rest.substr(0, dot), kNameLimit);
  if (dot != std::string_view::npos) parts.ext = LeftPart(rest.substr(dot), kExtLimit);
  return parts;
}

bool FileExists(std::string_view path) {
  // The path goes to DOS zero-terminated; the find data lands in the scratch area, since
  // a running directory search keeps its own copy of the transfer area.
  uint8_t* p = ds::At(ds::kPathIn);
  std::memset(p, 0, kPathBuffer);
  std::memcpy(p, path.data(), std::min(path.size(), size_t(kPathBuffer - 1)));
  machine::Regs r;
  r.ds = ds::kSegment;
  r.set_ah(0x1A);
  r.dx = ds::kScratch;
  machine::Int21(r);
  r = machine::Regs();
  r.ds = ds::kSegment;
  r.set_ah(0x4E);
  r.cx = 0x3F;
  r.dx = ds::kPathIn;
  machine::Int21(r);
  return !r.carry;
}
