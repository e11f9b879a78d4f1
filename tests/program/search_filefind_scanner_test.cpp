// The FileFind scanner on the scripted machine over real temporary directories: each kind
// over the list and through the branches, from a listing and from the drive list, Scan
// Selected, which directories stay, the key, the limit and the walk's safety.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crt.h"
#include "search/filefind_scanner.h"
#include "search/search_frame.h"
#include "support/search_fixture.h"

namespace {

using namespace search_test;
using filelist_test::SetLocalTime;
using V = std::vector<std::string>;

// Gives the position of the first entry whose long name equals name exactly, letter case included,
// or -1 when the list has none.
int32_t IndexOf(const std::string& name) {
  for (int32_t i = 0; i < EntryCount; ++i)
    if (FieldText(EntryAt(i).LongName) == name) return i;
  return -1;
}

// Fills only the member that belongs to kind and leaves the others at their defaults. Size and
// time texts go through the range parsers, so the rows below can be written as a user would type
// them.
FindCriterion Criterion(FindKind kind, const std::string& text) {
  FindCriterion c;
  c.kind = kind;
  if (kind == FindKind::Wildcard) c.wildcard = text;
  if (kind == FindKind::Size) c.size = ParseSizeRange(text);
  if (kind == FindKind::Time) c.time = ParseTimeRange(text);
  return c;
}

// The current list (C:\WORK) holds big.txt, small.c and the directories a and b.
std::string MakeTree() {
  std::string root = scripted::TempDir("find");
  std::string w = root + "/work";
  WriteFile(w + "/big.txt", std::string(2000, 'x'));
  WriteFile(w + "/small.c", std::string(10, 'x'));
  WriteFile(w + "/a/one.txt", std::string(1500, 'x'));
  WriteFile(w + "/a/deep/two.c", std::string(5000, 'x'));
  WriteFile(w + "/a/deep/three.txt", "");
  WriteFile(w + "/b/four.dat", std::string(100, 'x'));
  // By name and size this file would pass both "*.txt" and ">1000", yet no row expects it: names
  // beginning with "." stay out of the results.
  WriteFile(w + "/b/.hidden.txt", std::string(3000, 'x'));
  // Lies beside C:\WORK. It would turn up under ">1000" if a walk from WORK strayed outside its
  // own branch; only the scan of whole drives expects it.
  WriteFile(root + "/other/outside.txt", std::string(4000, 'x'));
  // The stamps come after all the writing, because creating an entry renews the modification time
  // of its directory and would undo the dates given to a, b and deep.
  SetLocalTime(w + "/big.txt", 2019, 6, 1, 12, 0, 0);
  SetLocalTime(w + "/small.c", 1995, 1, 1, 8, 0, 0);
  SetLocalTime(w + "/a/one.txt", 2020, 1, 1, 0, 0, 0);
  // The seconds are even, so they survive the two-second steps of a DOS stamp and "=03/03/90
  // 3:03:04" can match exactly.
  SetLocalTime(w + "/a/deep/two.c", 1990, 3, 3, 3, 3, 4);
  SetLocalTime(w + "/a/deep/three.txt", 2021, 2, 2, 2, 2, 2);
  SetLocalTime(w + "/b/four.dat", 2019, 6, 1, 0, 0, 0);
  SetLocalTime(root + "/other/outside.txt", 2019, 6, 1, 0, 0, 0);
  SetLocalTime(w + "/a/deep", 2022, 1, 1, 0, 0, 0);  // walked directories are never tested
  SetLocalTime(w + "/a", 2019, 6, 15, 0, 0, 0);
  SetLocalTime(w + "/b", 1990, 1, 1, 0, 0, 0);
  return root;
}

TEST(FileFindScanner, KindsOverTheListAndThroughTheBranches) {
  struct Row {
    FindKind kind;
    const char* text;
    bool sub_dirs;
    V names;
  };
  using K = FindKind;
  // Dates are day first, and a date without a time means midnight: ">=01/06/19 12:00 <02/06/19"
  // takes big.txt, stamped at noon on 1 June, but not four.dat, stamped at 00:00 that day. The
  // bounds of ">=1500 <=2000" are both inclusive, as one.txt has 1500 bytes and big.txt 2000.
  const Row rows[] = {
      {K::Wildcard, "*.txt", false, {"..", "big.txt"}},
      {K::Wildcard, "*.txt", true, {"..", "big.txt", "one.txt", "three.txt"}},
      {K::Wildcard, "o", true, {"..", "four.dat", "one.txt", "two.c"}},  // *o*
      {K::Wildcard, "d*", true, {"..", "deep"}},          // a walked directory's name matches
      {K::Wildcard, "a", false, {"..", "a", "small.c"}},  // so does one of the list
      {K::Wildcard, "zzz", true, {kNoFilesMatch}},
      {K::Size, ">1000", false, {"..", "big.txt"}},
      {K::Size, ">1000", true, {"..", "big.txt", "one.txt", "two.c"}},
      {K::Size, ">=1500 <=2000", true, {"..", "big.txt", "one.txt"}},
      {K::Size, "=0", true, {"..", "three.txt"}},  // directories, of size 0, never
      {K::Size,
       "",
       true,
       {"..", "big.txt", "four.dat", "one.txt", "small.c", "three.txt", "two.c"}},
      {K::Time, ">01/01/19", false, {"..", "a", "big.txt"}},  // a directory of the list stays
      {K::Time, ">01/01/19", true, {"..", "a", "big.txt", "four.dat", "one.txt", "three.txt"}},
      {K::Time, "<01/01/96", true, {"..", "b", "small.c", "two.c"}},
      {K::Time, "=01/06/19", true, {"..", "four.dat"}},  // 00:00:00 exactly
      {K::Time, "=03/03/90 3:03:04", true, {"..", "two.c"}},
      {K::Time, ">=01/06/19 12:00 <02/06/19", true, {"..", "big.txt"}},
  };
  for (const Row& r : rows) {
    OnDrive(MakeTree(), [&] {
      // The scan replaces the list with its result, so each row starts from a fresh listing.
      ListDir("C:\\WORK");
      FileFindScan(Criterion(r.kind, r.text), r.sub_dirs, false);
      EXPECT_EQ(SortedNames(), r.names) << int(r.kind) << " '" << r.text << "' " << r.sub_dirs;
      // Sorting hides positions, so the unsorted first entry is checked too: the return entry, or
      // the message when it stands alone.
      EXPECT_EQ(Names()[0], r.names.size() > 1 ? ".." : kNoFilesMatch);
      EXPECT_EQ(PathAt(0), "C:\\WORK");  // as DOS reports it
      // Whatever branches were walked, the current directory ends up at C:\WORK.
      EXPECT_EQ(GetShortCurrentDir(0), "C:\\WORK\\");
      EXPECT_TRUE(ListIsSearchResult);
      EXPECT_EQ(TaggedCount, 0);
    });
  }
}

TEST(FileFindScanner, HitsCarryTheirPathsSizesAndStamps) {
  std::string root = MakeTree();
  OnDrive(root, [&] {
    ListDir("C:\\WORK");
    // Only two.c, with 5000 bytes, is above 4000. It lies two levels down, so its path shows that
    // the walk joins the directory names correctly.
    FileFindScan(Criterion(FindKind::Size, ">4000"), true, false);
    int32_t i = IndexOf("two.c");
    ASSERT_GE(i, 0);
    EXPECT_EQ(PathAt(i), "C:\\WORK\\A\\DEEP\\TWO.C");
    EXPECT_EQ(EntrySize(EntryAt(i)), 5000u);
    EXPECT_EQ(uint32_t(EntryAt(i).Time),
              filelist_test::PackedLocalTime(root + "/work/a/deep/two.c"));
  });
}

TEST(FileFindScanner, ScanSelectedWithOnlyDirectoriesTagged) {
  struct Row {
    FindKind kind;
    const char* text;
    V names;
  };
  const Row rows[] = {
      {FindKind::Wildcard, "*", {"..", "b", "four.dat"}},
      {FindKind::Size, ">50", {"..", "four.dat"}},  // the tagged directory is walked only
      {FindKind::Time, "<01/01/91", {"..", "b"}},
  };
  for (const Row& r : rows) {
    OnDrive(MakeTree(), [&] {
      ListDir("C:\\WORK");
      // The flag and TaggedCount are set together by hand, as no key does the tagging here. The
      // untagged a, big.txt and small.c must then drop out, even for "*".
      EntryAt(IndexOf("b")).Tagged = 1;
      TaggedCount = 1;
      FileFindScan(Criterion(r.kind, r.text), true, true);
      EXPECT_EQ(SortedNames(), r.names) << r.text;
    });
  }
}

TEST(FileFindScanner, FromTheDriveListEveryDriveOrTheTaggedOneIsWalked) {
  std::string d = scripted::TempDir("d");
  WriteFile(d + "/x/found.txt", std::string(1200, 'x'));
  for (bool selected : {false, true}) {
    OnDrive(
        MakeTree(),
        [&] {
          ListDrives(false, false);
          if (selected) {
            EntryAt(1).Tagged = 1;  // D:
            TaggedCount = 1;
          }
          FileFindScan(Criterion(FindKind::Size, ">1000"), true, selected);
          V all = {"..", "big.txt", "found.txt", "one.txt", "outside.txt", "two.c"};
          EXPECT_EQ(SortedNames(), selected ? V({"..", "found.txt"}) : all);
          EXPECT_EQ(PathAt(0), ">");
          // This second scan starts from the result of the first. No file is larger than 5000
          // bytes, so a single message entry is left, marked with the volume attribute.
          FileFindScan(Criterion(FindKind::Size, ">100000"), true, false);
          ASSERT_EQ(EntryCount, 1);
          EXPECT_EQ(Names()[0], kNoFilesMatch);
          EXPECT_EQ(EntryAt(0).Attr, kAttrVolume);
        },
        true, {},
        [&](scripted::Config& c) {
          // D: is added behind C:, which makes it entry 1 of the drive list, the one tagged above.
          c.drives.push_back({'D', d, false});
        });
  }
}

TEST(FileFindScanner, AResultIsSearchedAgainWithoutItsParentEntry) {
  OnDrive(MakeTree(), [] {
    ListDir("C:\\WORK");
    FileFindScan(Criterion(FindKind::Wildcard, "*.txt"), true, false);
    // SubDirs is off, yet one.txt from directory a is found, because the scan tests the entries of
    // the list. three.txt is empty and drops out; a parent entry carried over would show as a
    // second "..".
    FileFindScan(Criterion(FindKind::Size, ">1000"), false, false);
    EXPECT_EQ(SortedNames(), (V{"..", "big.txt", "one.txt"}));
  });
}

TEST(FileFindScanner, LinksAndVanishedDirectoriesAreNotWalked) {
  std::string root = MakeTree();
  // If this link were walked, one.txt and three.txt would be listed twice.
  fs::create_directory_symlink(root + "/work/a", root + "/work/link");
  fs::create_directory_symlink("..", root + "/work/b/up");
  OnDrive(root, [&] {
    ListDir("C:\\WORK");
    // The list still holds b when the scan begins. The scan has to pass over it and keep the hits
    // from a.
    fs::remove_all(root + "/work/b");  // gone since the listing
    FileFindScan(Criterion(FindKind::Wildcard, "*.txt"), true, false);
    EXPECT_EQ(SortedNames(), (V{"..", "big.txt", "one.txt", "three.txt"}));
  });
}

TEST(FileFindScanner, AKeyEndsTheWalkAfterTheDirectoryBeingWalked) {
  std::string root = scripted::TempDir("key");
  for (int i = 1; i <= 5; ++i)
    WriteFile(root + "/d" + std::to_string(i) + "/x" + std::to_string(i) + ".txt", "x");
  bool typed = false;
  scripted::Script script;
  for (int i = 0; i < 100; ++i)
    script
        .Then([&] {
          // The comma keeps both actions under the one condition, so a single key is typed even if
          // the row names D2 at several steps. A second key would remain waiting and fail the
          // KeyPressed check.
          if (!typed && scripted::ScreenRow(25).find("C:\\D2\\") != std::string::npos)
            TypeNow('x'), typed = true;
        })
        .Wait(0);
  OnDrive(
      root,
      [] {
        ListCurrentDirectory();
        FileFindScan(Criterion(FindKind::Wildcard, "*.txt"), true, false);
        // D2 is finished although the key came during its walk; D3 to D5 are never entered.
        EXPECT_EQ(SortedNames(), (V{"..", "x1.txt", "x2.txt"}));
        EXPECT_FALSE(crt::KeyPressed());  // the key was thrown away
      },
      true, script);
  EXPECT_TRUE(typed);
}

TEST(FileFindScanner, TheWalkStopsAtTheListLimit) {
  std::string root = scripted::TempDir("limit");
  for (int i = 0; i < 2900; ++i) WriteFile(root + "/many/f" + std::to_string(i), "");
  // Sits one level below the directory that already overfills the list, so finding it would mean
  // the walk went on past the limit.
  WriteFile(root + "/many/z/late.txt", "");
  OnDrive(root, [] {
    ListCurrentDirectory();
    FileFindScan(Criterion(FindKind::Wildcard, "*"), true, false);
    // "many" itself, the return entry and the files up to the limit.
    EXPECT_EQ(EntryCount, kListLimit);
    EXPECT_EQ(IndexOf("late.txt"), -1);
  });
}

// More directories than the list holds, but never more than it holds at once still to walk:
// the walk reaches the last of them.
TEST(FileFindScanner, WalkedDirectoriesLeaveRoomForTheRest) {
  std::string root = scripted::TempDir("wide");
  // With a itself this makes 3,001 directories. Each s holds just one t, so about 1,500 wait at a
  // time, provided walked ones give up their places.
  for (int i = 0; i < 1500; ++i) fs::create_directories(root + "/a/s" + std::to_string(i) + "/t");
  WriteFile(root + "/a/s1499/t/hit.txt", "x");
  OnDrive(root, [] {
    ListCurrentDirectory();
    // A size search keeps directories out of the result. With the wildcard "*" their names would
    // match and fill the list themselves.
    FileFindScan(Criterion(FindKind::Size, ">0"), true, false);
    EXPECT_EQ(SortedNames(), (V{"..", "hit.txt"}));
  });
}

}  // namespace
