// Grep with SubDirs against grep -rlF (and -rliF) on a generated tree with a directory larger
// than the list and a deep branch: the same files, where names beginning with "." (which no
// listing shows) are left out of grep's answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/search_differential.h"
#include "support/search_fixture.h"

namespace {

using namespace search_test;

Paths GrepFiles(const std::string& tree, const std::string& pattern, bool case_sensitive) {
  std::string flags = case_sensitive ? "-rlF" : "-rliF";
  return PeerPaths(tree, "LC_ALL=C grep " + flags + " -e '" + pattern + "' .");
}

Paths SiftwiseFiles(const std::string& tree, const std::string& pattern, bool case_sensitive) {
  Paths files;
  OnDrive(tree, [&] {
    ListCurrentDirectory();
    GrepScan("*", pattern, true, false, case_sensitive);
    files = ResultPaths(
        tree, [](const FileEntry& e) { return (e.Attr & (kAttrDirectory | kAttrVolume)) != 0; });
  });
  return files;
}

TEST(GrepDifferential, SameFilesAsGrep) {
  std::string tree = MakeCorpus("--files 600 --bytes 6000000 --max-depth 4 --seed 3");
  if (tree.empty()) return;  // the failure says why
  AddLargeAndDeepParts(tree);
  struct Row {
    const char* pattern;
    bool case_sensitive;
  } rows[] = {
      {"Zq7needleXw", true},                 // rare; a quarter straddle a load boundary
      {"zq7needlexw", false},                // the case variants too
      {"TODO", true},                        // common
      {"todo", false},        {"# ", true},  // punctuation and a blank
  };
  for (const Row& r : rows) {
    Paths expected = GrepFiles(tree, r.pattern, r.case_sensitive);
    Paths found = SiftwiseFiles(tree, r.pattern, r.case_sensitive);
    EXPECT_FALSE(expected.empty()) << r.pattern;
    EXPECT_EQ(found, expected) << r.pattern << (r.case_sensitive ? " case" : " any case");
  }
}

}  // namespace
