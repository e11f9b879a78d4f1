// The size and date/time range syntax of FileFind. Every text gives a range: pieces that are
// not numbers read as 0, missing date and time parts take the bound's default, and a text
// without an operator leaves both ends open.
#include "search/filefind_criteria.h"

#include <algorithm>

namespace {

constexpr char kOperators[] = "<=>";
constexpr char kWordBreaks[] = " <=>";
// A typed number never exceeds this, so that n + 1 still fits the bounds.
constexpr uint64_t kNumberCap = uint64_t(INT64_MAX) - 1;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The run of digits after any leading blanks; empty when something else comes first.
std::string_view LeadingDigits(std::string_view s) {
  size_t i = s.find_first_not_of(' ');
  if (i == std::string_view::npos) return {};
  size_t end = i;
  while (end < s.size() && IsDigit(s[end])) ++end;
  return s.substr(i, end - i);
}

uint64_t ReadNumber(std::string_view s) {
  uint64_t n = 0;
  for (char c : LeadingDigits(s)) n = std::min(kNumberCap, n * 10 + uint64_t(c - '0'));
  return n;
}

// Only the last two digits of a year count.
uint64_t ReadTwoDigitYear(std::string_view s) {
  std::string_view digits = LeadingDigits(s);
  if (digits.size() > 2) digits.remove_prefix(digits.size() - 2);
  return ReadNumber(digits);
}

// A size operator's piece: from the operator to the end of the first run of digits after it.
std::string_view SizePiece(std::string_view text, size_t at) {
  size_t end = at + 1;
  while (end < text.size() && !IsDigit(text[end])) ++end;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return text.substr(at, end - at);
}

// An "=" that stands alone, not as the second sign of "<=" or ">=".
size_t EqualSign(std::string_view text) {
  size_t p = text.find('=');
  if (p == std::string_view::npos || p == 0) return p;
  return text[p - 1] == '<' || text[p - 1] == '>' ? std::string_view::npos : p;
}

struct Bound {
  int64_t n = 0;
  bool inclusive = false;
};

// ">N", ">=N" (the "=" directly after the sign) and the like; found says whether the sign is
// in the text at all.
Bound SizeBound(std::string_view text, char sign, bool& found) {
  size_t at = text.find(sign);
  found = at != std::string_view::npos;
  if (!found) return {};
  std::string_view piece = SizePiece(text, at);
  Bound b;
  b.inclusive = piece.find('=') != std::string_view::npos;
  piece.remove_prefix(std::min(piece.size(), size_t(b.inclusive ? 2 : 1)));
  b.n = int64_t(ReadNumber(piece));
  return b;
}

// A time operator's piece: from the operator up to the next operator after it. ">=" and
// "<=" keep their "=" as part of the sign and make the bound inclusive.
std::string_view TimePiece(std::string_view text, size_t at, bool& inclusive) {
  size_t from = at + 1;
  inclusive = text[at] != '=' && from < text.size() && text[from] == '=';
  if (inclusive) ++from;
  size_t end = text.find_first_of(kOperators, from);
  if (end == std::string_view::npos) end = text.size();
  return text.substr(at, end - at);
}

// The blank- or operator-delimited word of text around position at.
std::string_view WordAt(std::string_view text, size_t at) {
  if (at == std::string_view::npos) return {};
  size_t first = text.find_last_of(kWordBreaks, at);
  first = first == std::string_view::npos ? 0 : first + 1;
  size_t end = text.find_first_of(kWordBreaks, at);
  if (end == std::string_view::npos) end = text.size();
  return text.substr(first, end - first);
}

// The parts of a token between separators: part 0 before the first, part 1 between the
// first and second, part 2 the rest; absent parts are reported as such.
struct Parts {
  std::string_view part[3];
  bool present[3] = {false, false, false};
};

Parts SplitParts(std::string_view token, char separator) {
  Parts p;
  for (int i = 0; i < 3; ++i) {
    p.present[i] = true;
    size_t cut = i < 2 ? token.find(separator) : std::string_view::npos;
    if (cut == std::string_view::npos) {
      p.part[i] = token;
      break;
    }
    p.part[i] = token.substr(0, cut);
    token.remove_prefix(cut + 1);
  }
  return p;
}

constexpr int kDosEpochYear = 1980;
constexpr int kCenturyTurn = 80;  // two-digit years from here on are 19xx, below it 20xx
constexpr uint64_t kLateDay = 32, kLateMonth = 13;
constexpr uint64_t kLateHour = 24, kLateMinute = 60, kLateSecond = 60;
constexpr uint64_t kAfternoon = 12;

uint32_t Pack(uint64_t year, uint64_t month, uint64_t day, uint64_t hour, uint64_t minute,
              uint64_t second) {
  // Each word is worked out in 16 bits: an upper day 32 or month 13 runs into the next field
  // and so lies after every real day of its month or year.
  uint16_t date = uint16_t((year - kDosEpochYear) * 512 + month * 32 + day);
  uint16_t time = uint16_t(hour * 2048 + minute * 32 + second / 2);
  return (uint32_t(date) << 16) | time;
}

}  // namespace

SizeRange ParseSizeRange(std::string_view text) {
  SizeRange r;
  bool found = false;
  Bound lower = SizeBound(text, '>', found);
  if (found) r.low = lower.inclusive ? lower.n - 1 : lower.n;
  Bound upper = SizeBound(text, '<', found);
  if (found) r.high = upper.inclusive ? upper.n + 1 : upper.n;
  size_t p = EqualSign(text);
  if (p != std::string_view::npos) {
    int64_t n = int64_t(ReadNumber(SizePiece(text, p).substr(1)));
    r.low = n - 1;
    r.high = n + 1;
  }
  return r;
}

TimeRange ParseTimeRange(std::string_view text) {
  TimeRange r;
  bool inclusive = false;
  size_t at = text.find('>');
  std::string_view piece = at == std::string_view::npos ? "" : TimePiece(text, at, inclusive);
  r.low = ParseDateTime(piece, true) - (inclusive ? 1 : 0);
  at = text.find('<');
  inclusive = false;
  piece = at == std::string_view::npos ? "" : TimePiece(text, at, inclusive);
  r.high = ParseDateTime(piece, false) + (inclusive ? 1 : 0);
  size_t p = EqualSign(text);
  if (p != std::string_view::npos) {
    int64_t v = ParseDateTime(TimePiece(text, p, inclusive), true);
    r.low = v - 1;
    r.high = v + 1;
  }
  return r;
}

int64_t ParseDateTime(std::string_view text, bool lower) {
  char separator = '.';
  if (text.find('/') != std::string_view::npos)
    separator = '/';
  else if (text.find('-') != std::string_view::npos)
    separator = '-';
  Parts date = SplitParts(WordAt(text, text.find(separator)), separator);
  uint64_t year = ReadTwoDigitYear(date.part[2]);
  if (year == 0) return lower ? kNoTimeLow : kNoTimeHigh;
  year += year >= kCenturyTurn ? 1900 : 2000;
  uint64_t day = ReadNumber(date.part[0]), month = ReadNumber(date.part[1]);
  if (day == 0 && !lower) day = kLateDay;
  if (month == 0 && !lower) month = kLateMonth;

  std::string_view token = WordAt(text, text.find(':'));
  bool afternoon = !token.empty() && (token.back() == 'P' || token.back() == 'p');
  if (afternoon) token.remove_suffix(1);
  Parts clock = token.empty() ? Parts() : SplitParts(token, ':');
  const uint64_t late[3] = {kLateHour, kLateMinute, kLateSecond};
  uint64_t value[3];
  for (int i = 0; i < 3; ++i)
    value[i] = clock.present[i] ? ReadNumber(clock.part[i]) : (lower ? 0 : late[i]);
  // 12:30P is half past noon, not half past midnight of the next day.
  if (afternoon && value[0] < kAfternoon) value[0] += kAfternoon;
  return Pack(year, month, day, value[0], value[1], value[2]);
}
