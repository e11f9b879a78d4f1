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
    std::vector<uint8_t> block(rng() % 40);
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

TEST(SearchPatternFinder, FoldRaisesOnlyAsciiLetters) {
  std::vector<uint8_t> all(256);
  for (int c = 0; c < 256; ++c) all[c] = uint8_t(c);
  FoldUpper(all.data(), all.size());
  for (int c = 0; c < 256; ++c) EXPECT_EQ(all[c], c >= 'a' && c <= 'z' ? c - 32 : c) << c;
}

}  // namespace
