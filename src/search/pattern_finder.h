// Finding a Grep pattern in a block of bytes quickly: the pattern's rarest byte (by a fixed
// table of how common each byte is in files) is looked for with memchr, or where the processor
// has 32-byte vectors, together with the next rarest byte at its place, 64 places a step;
// only where they occur is the whole pattern compared, "?" bytes taking any byte. The answer is
// the one a comparison at every start position gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int kMaxPatternLength = 255;
constexpr uint8_t kAnyByte = 0x3F;  // a "?" byte of the pattern takes any byte

struct PreparedPattern {
  uint8_t bytes[kMaxPatternLength];
  int length = 0;
  int anchor = -1;       // position of the rarest byte that is not "?"; -1: none
  int second = -1;       // position of the next rarest such byte; -1: none
  bool has_any = false;  // some byte is "?"
};

// The pattern as the scanner compares it: cut to 255 bytes, a-z raised when case counts not.
void PreparePattern(std::string_view pattern, bool case_sensitive, PreparedPattern& out);
// a-z raised to A-Z in place; every other byte stays.
void FoldUpper(uint8_t* bytes, size_t count);
// Whether the pattern occurs whole within the count bytes.
bool BlockHasPattern(const uint8_t* bytes, size_t count, const PreparedPattern& pattern);
