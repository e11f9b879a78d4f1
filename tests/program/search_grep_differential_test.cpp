// Grep with SubDirs against grep -rlF (and -rliF) on a generated tree: the same files, where
// names beginning with "." (which no listing shows) are left out of grep's answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "machine/disk/disk.h"
#include "support/search_fixture.h"

#ifndef SIFTWISE_CORPUS_SCRIPT
#define SIFTWISE_CORPUS_SCRIPT ""
#endif

namespace {

using namespace search_test;
using Files = std::set<std::string>;

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

bool Hidden(const std::string& relative) {
  return relative[0] == '.' || relative.find("/.") != std::string::npos;
}

Files GrepFiles(const std::string& tree, const std::string& pattern, bool case_sensitive) {
  std::string flags = case_sensitive ? "-rlF" : "-rliF";
  std::string out =
      Shell("cd '" + tree + "' && LC_ALL=C grep " + flags + " -e '" + pattern + "' .");
  Files files;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    std::string line = out.substr(start + 2, end - start - 2);  // after "./"
    if (!Hidden(line)) files.insert(line);
    start = end + 1;
  }
  return files;
}

Files SiftwiseFiles(const std::string& tree, const std::string& pattern, bool case_sensitive) {
  Files files;
  OnDrive(tree, [&] {
    ListCurrentDirectory();
    GrepScan("*", pattern, true, false, case_sensitive);
    for (int32_t i = 0; i < EntryCount; ++i) {
      const FileEntry& e = EntryAt(i);
      if (e.Attr & (kAttrDirectory | kAttrVolume)) continue;
      namespace disk = machine::disk;
      std::string linux_path =
          disk::ResolvePath(FieldText(e.DisplayPath), disk::NameSpace::Short).Linux();
      files.insert(linux_path.substr(tree.size() + 1));
    }
  });
  return files;
}

TEST(GrepDifferential, SameFilesAsGrep) {
  std::string script = SIFTWISE_CORPUS_SCRIPT;
  if (script.empty() || !std::filesystem::exists(script)) GTEST_SKIP() << "no corpus generator";
  std::string tree = scripted::TempDir("corpus") + "/tree";
  Shell("python3 '" + script + "' '" + tree +
        "' --files 600 --bytes 6000000 --max-depth 4 --seed 3 >/dev/null 2>&1");
  ASSERT_TRUE(std::filesystem::exists(tree));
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
    Files expected = GrepFiles(tree, r.pattern, r.case_sensitive);
    Files found = SiftwiseFiles(tree, r.pattern, r.case_sensitive);
    EXPECT_FALSE(expected.empty()) << r.pattern;
    EXPECT_EQ(found, expected) << r.pattern << (r.case_sensitive ? " case" : " any case");
  }
}

}  // namespace
