// The wildcard matcher and the plain word rule of the searches.
#include <gtest/gtest.h>

#include <string>

#include "search/search_frame.h"
#include "search/wildcard.h"

namespace {

TEST(SearchWildcard, MatchRows) {
  struct Row {
    const char* name;
    const char* wildcard;
    bool match;
  };
  const Row rows[] = {
      {"AAAAAA.TXT", "*A.TXT", true},  // more backtracking than any step limit allows
      {"XA.TXT", "*A.TXT", true},
      {"A.TXT", "*A.TXT", true},
      {"B.TXT", "*A.TXT", false},
      {"readme.txt", "README.TXT", true},  // case does not count
      {"README.TXT", "readme.*", true},
      {"README", "*.*", false},  // the dot is a character like any other
      {"README.", "*.*", true},
      {"a.b.c", "*.c", true},
      {"abc", "*", true},
      {"", "*", true},
      {"", "", true},
      {"a", "", false},
      {"", "?", false},
      {"ab", "?", false},
      {"ab", "??", true},
      {"abc", "*?", true},  // "?" right after a star takes one character
      {"abc", "*??c", true},
      {"ac", "*??c", false},
      {"abXcd", "*X*", true},
      {"abcd", "*X*", false},
      {"mississippi", "m*iss*ppi", true},
      {"mississippi", "m*iss*ipi", false},
      {"\x8E"
       "x",
       "\x84X", false},  // bytes above 7Fh compare exactly
      {"\x84x", "\x84X", true},
      {"ab*", "ab*", true},
      {"abc", "a**c", true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(WildcardMatch(r.name, r.wildcard), r.match) << r.name << " / " << r.wildcard;
}

TEST(SearchWildcard, PlainWordsMatchAnywhere) {
  EXPECT_EQ(SearchWildcard("ABC"), "*ABC*");
  EXPECT_EQ(SearchWildcard("A?C"), "A?C");
  EXPECT_EQ(SearchWildcard("*.TXT"), "*.TXT");
  EXPECT_EQ(SearchWildcard(""), "**");
  EXPECT_TRUE(WildcardMatch("XXABCYY", SearchWildcard("abc")));
}

}  // namespace
