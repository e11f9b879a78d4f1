// FileFind with SubDirs against find on a generated tree: the same entries by name wildcard
// (-iname), by size range (-size in bytes) and by date/time range (-newermt), where names
// beginning with "." (which no listing shows) are left out of find's answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "machine/disk/disk.h"
#include "search/filefind_scanner.h"
#include "search/search_frame.h"
#include "support/search_fixture.h"

#ifndef SIFTWISE_CORPUS_SCRIPT
#define SIFTWISE_CORPUS_SCRIPT ""
#endif

namespace {

using namespace search_test;
using Entries = std::set<std::string>;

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

// find's answer below the tree, as paths relative to it.
Entries Find(const std::string& tree, const std::string& tests) {
  std::string out =
      Shell("cd '" + tree + "' && LC_ALL=C find . -mindepth 1 \\( " + tests + " \\) -print");
  Entries entries;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    std::string line = out.substr(start + 2, end - start - 2);  // after "./"
    if (!Hidden(line)) entries.insert(line);
    start = end + 1;
  }
  return entries;
}

Entries Siftwise(const std::string& tree, const FindCriterion& criterion) {
  Entries entries;
  OnDrive(tree, [&] {
    ListCurrentDirectory();
    FileFindScan(criterion, true, false);
    for (int32_t i = 0; i < EntryCount; ++i) {
      const FileEntry& e = EntryAt(i);
      std::string name = FieldText(e.LongName);
      if (name == kParentName || name == kNoFilesMatch) continue;
      namespace disk = machine::disk;
      std::string linux_path =
          disk::ResolvePath(FieldText(e.DisplayPath), disk::NameSpace::Short).Linux();
      entries.insert(linux_path.substr(tree.size() + 1));
    }
  });
  return entries;
}

std::string MakeCorpus() {
  std::string script = SIFTWISE_CORPUS_SCRIPT;
  if (script.empty() || !std::filesystem::exists(script)) return "";
  std::string tree = scripted::TempDir("corpus") + "/tree";
  Shell("python3 '" + script + "' '" + tree +
        "' --files 800 --bytes 8000000 --max-depth 4 --seed 4 >/dev/null 2>&1");
  return std::filesystem::exists(tree) ? tree : "";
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
  std::string tree = MakeCorpus();
  if (tree.empty()) GTEST_SKIP() << "no corpus generator";
  for (const Row& r : kRows) {
    std::string tests = r.find_tests;
    // The directories of the starting list are tested by their own stamp; those met in the
    // walk are not.
    if (r.kind == FindKind::Time)
      tests += " -o ! -path './*/*' -type d " + tests.substr(std::string("-type f ").size());
    Entries expected = Find(tree, tests);
    FindCriterion c;
    c.kind = r.kind;
    if (r.kind == FindKind::Wildcard) c.wildcard = r.text;
    if (r.kind == FindKind::Size) c.size = ParseSizeRange(r.text);
    if (r.kind == FindKind::Time) c.time = ParseTimeRange(r.text);
    Entries found = Siftwise(tree, c);
    EXPECT_FALSE(expected.empty()) << r.text;
    EXPECT_EQ(found, expected) << r.text << " against " << tests;
  }
}

}  // namespace
