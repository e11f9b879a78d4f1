// Grep with SubDirs against grep -rlF (and -rliF) on a generated tree with a directory larger
// than the list and a deep branch: the same files, where names beginning with "." (which no
// listing shows) are left out of grep's answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "machine/disk/file_read_ahead.h"
#include "support/search_differential.h"
#include "support/search_fixture.h"

namespace {

using namespace search_test;

Paths GrepFiles(const std::string& tree, const std::string& pattern, bool case_sensitive) {
  std::string flags = case_sensitive ? "-rlF" : "-rliF";
  return PeerPaths(tree, "LC_ALL=C grep " + flags + " -e '" + pattern + "' .");
}

// read_ahead_kb: the machine's cache of the files the walk reads ahead (0: none); *served: the
// files its opens took from there.
Paths SiftwiseFiles(const std::string& tree, const std::string& pattern, bool case_sensitive,
                    int read_ahead_kb, uint64_t* served) {
  Paths files;
  uint64_t before = machine::disk::FileReadAheadCounters().served;
  OnDrive(
      tree,
      [&] {
        ListCurrentDirectory();
        GrepScan("*", pattern, true, false, case_sensitive);
        files = ResultPaths(tree, [](const FileEntry& e) {
          return (e.Attr & (kAttrDirectory | kAttrVolume)) != 0;
        });
      },
      true, {}, [&](scripted::Config& c) { c.read_ahead_kb = read_ahead_kb; });
  *served = machine::disk::FileReadAheadCounters().served - before;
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
    EXPECT_FALSE(expected.empty()) << r.pattern;
    // A small cache of files read ahead: most files take many chunks of it.
    for (int read_ahead_kb : {0, 256}) {
      uint64_t served = 0;
      Paths found = SiftwiseFiles(tree, r.pattern, r.case_sensitive, read_ahead_kb, &served);
      if (read_ahead_kb == 0) {
        EXPECT_EQ(served, 0u);
      } else if (std::thread::hardware_concurrency() >= 2) {
        EXPECT_GT(served, 0u);
      }
      EXPECT_EQ(found, expected) << r.pattern << (r.case_sensitive ? " case" : " any case")
                                 << ", reading ahead " << read_ahead_kb << " KB";
    }
  }
}

}  // namespace
