// The candidate search of the Grep scanner. Text files are mostly lower-case letters, blanks
// and line ends, binaries mostly zeros and FFh, so an upper-case letter, a digit or a rare
// punctuation mark of the pattern is usually met only a few times per block.
#include "search/pattern_finder.h"

#include <cstring>

namespace {

constexpr uint8_t kAnyByte = 0x3F;

// How common a byte is, 0 (rare) to 255 (everywhere).
struct Commonness {
  uint8_t rank[256];
  constexpr Commonness() : rank() {
    for (int c = 0; c < 256; ++c) rank[c] = c >= 0x80 ? 60 : 40;  // controls, high bytes
    for (int c = 0x21; c < 0x7F; ++c) rank[c] = 110;              // punctuation
    for (int c = '0'; c <= '9'; ++c) rank[c] = 130;
    for (int c = 'A'; c <= 'Z'; ++c) rank[c] = 120;
    // Lower case in the order of English text, the commonest last.
    const char order[] = "zqjxkvbpgwyfmculdhrsnioate";
    for (int i = 0; order[i]; ++i) rank[uint8_t(order[i])] = uint8_t(150 + i * 4);
    const char upper_order[] = "ZQJXKVBPGWYFMCULDHRSNIOATE";
    for (int i = 0; upper_order[i]; ++i) rank[uint8_t(upper_order[i])] = uint8_t(100 + i * 2);
    rank[' '] = 255;
    rank[0x00] = 250;
    rank[0xFF] = 200;
    rank['\n'] = 220;
    rank['\t'] = 180;
    rank['\r'] = 160;
    rank['_'] = 170;
    rank['.'] = 175;
  }
};
constexpr Commonness kCommon;

// Folded text makes every letter upper case: then A-Z are as common as a-z are.
int RankOf(uint8_t c, bool folded) {
  if (folded && c >= 'A' && c <= 'Z') return kCommon.rank[c + 0x20];
  return kCommon.rank[c];
}

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

void Store64(uint8_t* p, uint64_t v) {
  std::memcpy(p, &v, sizeof(v));
}

bool MatchesAt(const uint8_t* at, const PreparedPattern& p) {
  if (!p.has_any) return std::memcmp(at, p.bytes, size_t(p.length)) == 0;
  for (int k = 0; k < p.length; ++k)
    if (p.bytes[k] != kAnyByte && p.bytes[k] != at[k]) return false;
  return true;
}

}  // namespace

void PreparePattern(std::string_view pattern, bool case_sensitive, PreparedPattern& out) {
  out.length = int(pattern.size() < size_t(kMaxPatternLength) ? pattern.size() : kMaxPatternLength);
  std::memcpy(out.bytes, pattern.data(), size_t(out.length));
  if (!case_sensitive) FoldUpper(out.bytes, size_t(out.length));
  out.anchor = -1;
  out.has_any = false;
  int best = 256;
  for (int k = 0; k < out.length; ++k) {
    uint8_t c = out.bytes[k];
    if (c == kAnyByte) {
      out.has_any = true;
      continue;
    }
    int rank = RankOf(c, !case_sensitive);
    if (rank < best) best = rank, out.anchor = k;
  }
}

void FoldUpper(uint8_t* bytes, size_t count) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  size_t i = 0;
  // Eight bytes at a time: a byte below 80h whose low seven bits lie in 'a'..'z' loses 20h.
  for (; i + 8 <= count; i += 8) {
    uint64_t v = Load64(bytes + i);
    uint64_t low = v & ~kHigh;
    uint64_t from_a = low + kOnes * (0x80 - 'a');
    uint64_t past_z = low + kOnes * (0x80 - 'z' - 1);
    uint64_t lower = from_a & ~past_z & ~v & kHigh;
    Store64(bytes + i, v ^ (lower >> 2));
  }
  for (; i < count; ++i)
    if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] = uint8_t(bytes[i] - 0x20);
}

bool BlockHasPattern(const uint8_t* bytes, size_t count, const PreparedPattern& p) {
  size_t length = size_t(p.length);
  if (count == 0 || length > count) return false;
  if (p.anchor < 0) return true;  // only "?" bytes (or none): any place long enough holds it
  size_t anchor = size_t(p.anchor);
  uint8_t key = p.bytes[anchor];
  const uint8_t* at = bytes + anchor;
  const uint8_t* end = bytes + (count - length) + anchor + 1;  // past the last anchor place
  while (at < end) {
    const void* hit = std::memchr(at, key, size_t(end - at));
    if (!hit) return false;
    at = static_cast<const uint8_t*>(hit);
    if (MatchesAt(at - anchor, p)) return true;
    ++at;
  }
  return false;
}
