// The candidate search of the Grep scanner. Text is mostly lower-case letters, blanks and line
// ends, binaries mostly zeros and FFh, so the pattern's rarest byte is usually met only a few
// times per load, and the whole pattern is compared only there.
#include "search/pattern_finder.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// How often each byte occurs, per million bytes, in a mixed sample of files (headers, documents,
// programs, message catalogues); zero bytes and blanks are off the scale.
constexpr uint16_t kPerMillion[256] = {
    65535, 6512,  3440,  2335,  2713,  2627,  1505,  1651,
    4715,  3232,  13732, 1202,  1089,  1067,  2970,  6206,  // 00h
    2870,  1012,  1280,  684,   977,   1097,  699,   704,
    1969,  632,   636,   624,   784,   676,   611,   2110,  // 10h
    65535, 772,   1819,  2799,  6497,  2077,  1288,  1206,
    7478,  6921,  5145,  1026,  6032,  3135,  3798,  4094,  // 20h
    4356,  4705,  2238,  1485,  1297,  2368,  1095,  981,
    1857,  2337,  2781,  3281,  2362,  2371,  2156,  704,  // 30h
    1936,  8333,  3158,  5642,  5606,  8367,  2643,  2749,
    17704, 7410,  872,   1579,  8174,  3510,  5465,  5309,  // 40h
    4995,  736,   4984,  9508,  6975,  2744,  1526,  1109,
    2725,  1371,  827,   1410,  1527,  1504,  757,   28049,  // 50h
    1060,  18473, 4505,  13407, 12338, 34664, 9893,  5160,
    7852,  20822, 1008,  4785,  11797, 7147,  20882, 18170,  // 60h
    11107, 974,   18424, 21040, 27622, 9350,  3193,  3155,
    3463,  5491,  1724,  1433,  1417,  1572,  709,   710,  // 70h
    1648,  888,   708,   3330,  2511,  3433,  731,   648,
    947,   9143,  568,   5712,  825,   4815,  638,   606,  // 80h
    1196,  603,   532,   511,   707,   585,   537,   509,
    727,   628,   508,   584,   585,   581,   518,   494,  // 90h
    775,   508,   576,   537,   630,   514,   508,   492,
    650,   532,   519,   533,   575,   541,   507,   547,  // A0h
    772,   524,   518,   634,   620,   558,   1028,  615,
    873,   659,   1056,  583,   810,   649,   969,   1009,  // B0h
    3262,  1174,  1003,  2200,  1313,  1205,  1187,  1846,
    856,   803,   605,   567,   622,   568,   593,   569,  // C0h
    1155,  655,   970,   626,   574,   606,   594,   597,
    935,   605,   602,   803,   571,   566,   745,   1176,  // D0h
    1110,  651,   856,   586,   717,   650,   787,   868,
    5449,  2148,  730,   1382,  943,   810,   788,   1026,  // E0h
    1110,  622,   783,   735,   726,   641,   1161,  883,
    1594,  721,   837,   958,   961,   1106,  2291,  17322,  // F0h

};

// In a folded load every letter is upper case: A-Z stand for both cases.
uint32_t Frequency(uint8_t c, bool folded) {
  if (folded && c >= 'A' && c <= 'Z') return uint32_t(kPerMillion[c]) + kPerMillion[c + 0x20];
  return kPerMillion[c];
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

// Whether the pattern matches at a start position from start on, found by its anchor byte.
bool FindFrom(const uint8_t* bytes, size_t count, size_t start, const PreparedPattern& p) {
  size_t length = size_t(p.length), anchor = size_t(p.anchor);
  uint8_t key = p.bytes[anchor];
  const uint8_t* at = bytes + start + anchor;
  const uint8_t* end = bytes + (count - length) + anchor + 1;  // past the last anchor place
  while (at < end) {
    const void* hit = std::memchr(at, key, size_t(end - at));
    if (!hit) break;
    at = static_cast<const uint8_t*>(hit);
    if (MatchesAt(at - anchor, p)) return true;
    ++at;
  }
  return false;
}

#if defined(__x86_64__)
bool HaveWideVectors() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}

#define WIDE __attribute__((target("avx2")))

WIDE __m256i Load32(const uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// 32 bytes raised, a-z only: as signed bytes, everything from 80h up is below 'a'.
WIDE void Fold32(uint8_t* at) {
  const __m256i before_a = _mm256_set1_epi8('a' - 1), after_z = _mm256_set1_epi8('z' + 1);
  __m256i v = Load32(at);
  __m256i lower = _mm256_and_si256(_mm256_cmpgt_epi8(v, before_a), _mm256_cmpgt_epi8(after_z, v));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at),
                      _mm256_sub_epi8(v, _mm256_and_si256(lower, _mm256_set1_epi8(0x20))));
}

// Raises a-z in 64-byte steps; the bytes done.
WIDE size_t FoldWide(uint8_t* bytes, size_t count) {
  size_t i = 0;
  for (; i + 64 <= count; i += 64) {
    Fold32(bytes + i);
    Fold32(bytes + i + 32);
  }
  return i;
}

// Bit k: both bytes are in place for start i + k.
WIDE uint64_t BothInPlace(const uint8_t* first, const uint8_t* second, __m256i want_first,
                          __m256i want_second, size_t i) {
  __m256i in_place = _mm256_and_si256(_mm256_cmpeq_epi8(Load32(first + i), want_first),
                                      _mm256_cmpeq_epi8(Load32(second + i), want_second));
  return uint32_t(_mm256_movemask_epi8(in_place));
}

// The next 64 start positions from *at on, in steps of 64, where the two rarest bytes are both
// in place: a mask (bit k for start *at + k), 0 when no whole step of them is left (*at then
// the first start not examined). Kept free of calls, so that its vectors stay in registers.
WIDE uint64_t NextCandidates(const uint8_t* bytes, size_t starts, const PreparedPattern& p,
                             size_t* at) {
  const uint8_t* first = bytes + p.anchor;
  const uint8_t* second = bytes + p.second;
  const __m256i want_first = _mm256_set1_epi8(char(p.bytes[p.anchor]));
  const __m256i want_second = _mm256_set1_epi8(char(p.bytes[p.second]));
  size_t i = *at;
  for (; i + 64 <= starts; i += 64) {
    uint64_t mask = BothInPlace(first, second, want_first, want_second, i) |
                    BothInPlace(first, second, want_first, want_second, i + 32) << 32;
    if (mask != 0) {
      *at = i;
      return mask;
    }
  }
  *at = i;
  return 0;
}

#undef WIDE

// Whether the pattern matches at a start position whose two rarest bytes are in place, 64
// places at a time; *done: the first start position not examined.
bool FindWide(const uint8_t* bytes, size_t count, const PreparedPattern& p, size_t* done) {
  size_t starts = count - size_t(p.length) + 1;
  size_t at = 0;
  while (uint64_t mask = NextCandidates(bytes, starts, p, &at)) {
    for (; mask != 0; mask &= mask - 1)
      if (MatchesAt(bytes + at + size_t(__builtin_ctzll(mask)), p)) return true;
    at += 64;
  }
  *done = at;
  return false;
}
#endif

}  // namespace

void PreparePattern(std::string_view pattern, bool case_sensitive, PreparedPattern& out) {
  out.length = int(pattern.size() < size_t(kMaxPatternLength) ? pattern.size() : kMaxPatternLength);
  std::memcpy(out.bytes, pattern.data(), size_t(out.length));
  if (!case_sensitive) FoldUpper(out.bytes, size_t(out.length));
  out.anchor = out.second = -1;
  out.has_any = false;
  uint32_t best = UINT32_MAX, next = UINT32_MAX;
  for (int k = 0; k < out.length; ++k) {
    uint8_t c = out.bytes[k];
    if (c == kAnyByte) {
      out.has_any = true;
      continue;
    }
    uint32_t frequency = Frequency(c, !case_sensitive);
    if (frequency < best) {
      next = best, out.second = out.anchor;
      best = frequency, out.anchor = k;
    } else if (frequency < next) {
      next = frequency, out.second = k;
    }
  }
}

void FoldUpper(uint8_t* bytes, size_t count) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  size_t i = 0;
#if defined(__x86_64__)
  if (HaveWideVectors()) i = FoldWide(bytes, count);
#endif
#if defined(__SSE2__)
  // Sixteen bytes at a time: as signed bytes, everything from 80h up is below 'a'.
  const __m128i before_a = _mm_set1_epi8('a' - 1), after_z = _mm_set1_epi8('z' + 1);
  const __m128i case_bit = _mm_set1_epi8(0x20);
  for (; i + 16 <= count; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, before_a), _mm_cmplt_epi8(v, after_z));
    v = _mm_sub_epi8(v, _mm_and_si128(lower, case_bit));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), v);
  }
#endif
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
  size_t start = 0;
#if defined(__x86_64__)
  if (p.second >= 0 && HaveWideVectors() && FindWide(bytes, count, p, &start)) return true;
#endif
  return FindFrom(bytes, count, start, p);
}
