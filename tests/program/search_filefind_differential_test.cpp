// FileFind with SubDirs against find on a generated tree with a directory larger than the
// list and a deep branch: the same entries by name wildcard
// (-iname), by size range (-size in bytes) and by date/time range (-newermt), where names
// beginning with "." (which no listing shows) are left out of find's answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "filelist/list_shortfall.h"
#include "search/filefind_scanner.h"
#include "search/search_frame.h"
#include "support/search_differential.h"
#include "support/search_fixture.h"

namespace {

using namespace search_test;

// find's answer below the tree, as paths relative to it.
Paths Find(const std::string& tree, const std::string& tests) {
  return PeerPaths(tree, "LC_ALL=C find . -mindepth 1 \\( " + tests + " \\) -print");
}

Paths Siftwise(const std::string& tree, const FindCriterion& criterion, std::string& notice) {
  Paths entries;
  OnDrive(tree, [&] {
    ListCurrentDirectory();
    FileFindScan(criterion, true, false);
    entries = ResultPaths(tree, [](const FileEntry& e) {
      std::string name = FieldText(e.LongName);
      return name == kParentName || name == kNoFilesMatch;
    });
    notice = ShortfallText();
  });
  return entries;
}

struct Row {
  FindKind kind;
  const char* text;
  const char* find_tests;
};

// Stamps are kept to the even second below: a lower bound at D keeps what changed from D + 2
// seconds on, which find reads as newer than D + 1; an upper bound at D keeps what changed
// before D, which is not newer than D - 1.
const Row kRows[] = {
    {FindKind::Wildcard, "*", "-true"},
    {FindKind::Wildcard, "needle", "-iname '*needle*'"},
    {FindKind::Wildcard, "*.txt", "-iname '*.txt'"},
    {FindKind::Wildcard, "*.C", "-iname '*.c'"},
    {FindKind::Wildcard, "report*", "-iname 'report*'"},
    {FindKind::Size, ">3000", "-type f -size +3000c"},
    {FindKind::Size, "<500", "-type f -size -500c"},
    {FindKind::Size, ">=1000 <=2000", "-type f -size +999c -size -2001c"},
    {FindKind::Size, ">100000", "-type f -size +100000c"},
    {FindKind::Time, ">01/06/20 08:30", "-type f -newermt '2020-06-01 08:30:01'"},
    {FindKind::Time, "<01/01/17 12:00:00", "-type f ! -newermt '2017-01-01 11:59:59'"},
    {FindKind::Time, ">=15/03/19 <=15/09/19",
     "-type f -newermt '2019-03-14 23:59:59' ! -newermt '2019-09-15 23:59:59'"},
};

TEST(FileFindDifferential, SameEntriesAsFind) {
  std::string tree = MakeCorpus("--files 800 --bytes 8000000 --max-depth 4 --seed 4");
  if (tree.empty()) return;  // the failure says why
  AddLargeAndDeepParts(tree);
  for (const Row& r : kRows) {
    std::string tests = r.find_tests;
    // The directories of the starting list are tested by their own stamp; those met in the
    // walk are not.
    if (r.kind == FindKind::Time)
      tests += " -o ! -path './*/*' -type d " + tests.substr(std::string("-type f ").size());
    Paths expected = Find(tree, tests);
    FindCriterion c;
    c.kind = r.kind;
    if (r.kind == FindKind::Wildcard) c.wildcard = r.text;
    if (r.kind == FindKind::Size) c.size = ParseSizeRange(r.text);
    if (r.kind == FindKind::Time) c.time = ParseTimeRange(r.text);
    std::string notice;
    Paths found = Siftwise(tree, c, notice);
    EXPECT_FALSE(expected.empty()) << r.text;
    if (expected.size() < size_t(kListLimit)) {
      EXPECT_EQ(found, expected) << r.text << " against " << tests;
      EXPECT_EQ(notice, "") << r.text;
      continue;
    }
    // More than the list holds: find's entries as far as the list took them (the directories
    // still to walk held their places too), and the notice.
    EXPECT_LE(found.size(), size_t(kListLimit - 1)) << r.text;
    EXPECT_GT(found.size(), size_t(kListLimit / 2)) << r.text;
    EXPECT_TRUE(std::includes(expected.begin(), expected.end(), found.begin(), found.end()))
        << r.text;
    EXPECT_EQ(notice, "List Full at 2800 entries.") << r.text;
  }
}

}  // namespace
