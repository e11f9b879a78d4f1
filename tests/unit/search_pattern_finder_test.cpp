// The pattern finder of the Grep scanner, checked against a comparison at every place.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "search/pattern_finder.h"

namespace {

// The answer at every start position, as the plain definition gives it.
bool Naive(const std::vector<uint8_t>& block, const std::string& pattern, bool case_sensitive) {
  auto up = [&](uint8_t c) {
    return !case_sensitive && c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c;
  };
  if (block.empty()) return false;
  for (size_t j = 0; j < block.size(); ++j) {
    size_t k = 0;
    for (; k < pattern.size(); ++k) {
      uint8_t p = up(uint8_t(pattern[k]));
      if (j + k >= block.size() || (p != '?' && p != up(block[j + k]))) break;
    }
    if (k == pattern.size()) return true;
  }
  return false;
}

TEST(SearchPatternFinder, AgreesWithEveryPlaceComparison) {
  std::mt19937 rng(7);
  const std::string alphabet = "aAbB?\x80\xE4\xC4 ";
  for (int round = 0; round < 20000; ++round) {
    std::vector<uint8_t> block(rng() % (round % 4 == 0 ? 120 : 40));
    for (uint8_t& b : block) b = uint8_t(alphabet[rng() % alphabet.size()]);
    std::string pattern(rng() % 5, ' ');
    for (char& c : pattern) c = alphabet[rng() % alphabet.size()];
    bool case_sensitive = rng() % 2;
    PreparedPattern p;
    PreparePattern(pattern, case_sensitive, p);
    std::vector<uint8_t> work = block;
    if (!case_sensitive) FoldUpper(work.data(), work.size());
    ASSERT_EQ(BlockHasPattern(work.data(), work.size(), p), Naive(block, pattern, case_sensitive))
        << "pattern '" << pattern << "' case " << case_sensitive;
  }
}

// A pattern at every place of a longer block, whole or cut short by the block's end, among
// bytes that each hold one of the pattern's bytes (so that one byte in place proves nothing).
TEST(SearchPatternFinder, FindsThePatternAtEveryPlaceOfALongBlock) {
  struct Row {
    const char* pattern;
    bool case_sensitive;
    const char* noise;  // repeated around the pattern
  } rows[] = {
      {"Zq7needleXw", true, "Zq7nedlXwzQ"},
      {"zq7needlexw", false, "ZQ7NEDLXW"},
      {"ab", true, "aAbB"},
      {"A?B", false, "ab?"},
      {"\xE4x\xC4", true, "\xE4\xC4xX"},
      {"QQ", true, "Q"},
  };
  for (const Row& r : rows) {
    std::string pattern = r.pattern, noise = r.noise;
    for (size_t size = 60; size <= 140; size += 40)
      for (size_t at = 0; at + 1 < size; ++at) {
        std::vector<uint8_t> block(size);
        for (size_t i = 0; i < size; ++i) block[i] = uint8_t(noise[(i * 7 + at) % noise.size()]);
        for (size_t k = 0; k < pattern.size() && at + k < size; ++k)
          block[at + k] = uint8_t(pattern[k]);
        PreparedPattern p;
        PreparePattern(pattern, r.case_sensitive, p);
        std::vector<uint8_t> work = block;
        if (!r.case_sensitive) FoldUpper(work.data(), work.size());
        ASSERT_EQ(BlockHasPattern(work.data(), work.size(), p),
                  Naive(block, pattern, r.case_sensitive))
            << "pattern '" << pattern << "' at " << at << " of " << size;
      }
  }
}

TEST(SearchPatternFinder, FoldRaisesOnlyAsciiLetters) {
  std::vector<uint8_t> all(256);
  for (int c = 0; c < 256; ++c) all[c] = uint8_t(c);
  FoldUpper(all.data(), all.size());
  for (int c = 0; c < 256; ++c) EXPECT_EQ(all[c], c >= 'a' && c <= 'z' ? c - 32 : c) << c;
  // Every length and start, so that each step width meets each byte.
  for (size_t start = 0; start < 3; ++start)
    for (size_t n = 0; start + n <= 100; ++n) {
      std::vector<uint8_t> text(103, 'q');
      FoldUpper(text.data() + start, n);
      for (size_t i = 0; i < text.size(); ++i)
        ASSERT_EQ(text[i], i >= start && i < start + n ? 'Q' : 'q') << start << " " << n;
    }
}

}  // namespace
