// The Grep scanner on the scripted machine over real temporary directories: contents found
// across loads, the pass over the list, the walk and its safety, the limit, the key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "filelist/sorting.h"
#include "platform/crt.h"
#include "search/grep_scanner.h"
#include "search/search_frame.h"
#include "search/wildcard.h"
#include "support/search_fixture.h"

namespace {

using namespace search_test;
using V = std::vector<std::string>;

int32_t IndexOf(const std::string& name) {
  for (int32_t i = 0; i < EntryCount; ++i)
    if (FieldText(EntryAt(i).LongName) == name) return i;
  return -1;
}

std::string Filler(size_t n, char c = 'x') {
  return std::string(n, c);
}

// Where load n of a file (0: the first) ends: the first load takes 8,192 bytes, each later one
// 8,192 - length more, behind the length bytes it carries over from the load before.
int64_t LoadEnd(int n, size_t length) {
  return kGrepBufferSize + int64_t(n) * (kGrepBufferSize - int64_t(length));
}

TEST(GrepScanner, ContentRows) {
  struct Row {
    std::string content;
    std::string pattern;
    bool case_sensitive;
    bool found;
  };
  const std::string n = "Zq7needleXw";
  const Row rows[] = {
      {Filler(8190) + n + "tail", n, true, true},              // straddles the first load's end
      {Filler(8192) + n, n, true, true},                       // begins exactly at offset 8192
      {Filler(LoadEnd(2, n.size()) - 4) + n, n, true, true},   // straddles a later load
      {Filler(LoadEnd(1, n.size()) - 11) + n, n, true, true},  // ends exactly at a load's end
      {Filler(LoadEnd(1, n.size()) - 12) + n + "y", n, true, true},
      {"Zq7", n, true, false},         // shorter than the pattern
      {"", n, true, false},            // empty file
      {"", "", false, false},          // nothing to find in nothing
      {"a", "", false, true},          // the empty pattern: any content
      {"abXde", "ab?de", true, true},  // "?" takes any byte
      {"ab\x01"
       "de",
       "ab?de", true, true},
      {"abde", "ab?de", true, false},
      {"xxABCxx", "abc", false, true},  // case folding
      {"xxaBcxx", "ABC", false, true},
      {"xxaBcxx", "ABC", true, false},
      {"xx\x84xx", "\x8E", false, false},  // bytes above 7Fh compare exactly
      {"xx\x8Exx", "\x8E", false, true},
      {Filler(9000) + "TODO", "todo", false, true},  // folded in the second load too
      {Filler(20000), "needle", false, false},
  };
  std::string root = scripted::TempDir("grep");
  int i = 0;
  for (const Row& r : rows) WriteFile(root + "/f" + std::to_string(i++) + ".dat", r.content);
  OnDrive(root, [&] {
    ListCurrentDirectory();
    int k = 0;
    for (const Row& r : rows) {
      std::string name = "f" + std::to_string(k++) + ".dat";
      int32_t index = IndexOf(name);
      ASSERT_GE(index, 0) << name;
      EXPECT_EQ(FileHasPattern(index, r.pattern, r.case_sensitive), r.found)
          << name << " pattern " << r.pattern;
    }
  });
}

// A pattern split across the end of a load: `before` of its bytes in that load, the rest in
// the next (0: it begins the next load; its whole length: it ends the load).
struct SplitRow {
  const std::string* pattern;
  const std::string* written;  // what the file holds where the pattern matches
  bool case_sensitive;
  int load;
  size_t before;
};

std::string SplitContent(const SplitRow& r) {
  return Filler(size_t(LoadEnd(r.load, r.pattern->size())) - r.before) + *r.written + Filler(100);
}

std::string Describe(const SplitRow& r) {
  return "length " + std::to_string(r.pattern->size()) + ", load " + std::to_string(r.load) + ", " +
         std::to_string(r.before) + " bytes before its end";
}

// The patterns of the splits: a short one, and one of the longest the dialog keeps, with "?"
// bytes and case folding.
const std::string kShort = "Zq7needleXw";
const std::string kLong =
    "Alpha?Bravo-Charlie?Delta-Echo-Foxtrot-Golf-Hotel-India-Juliet-Kilo-Lima-Mike-7";
const std::string kLongWritten =
    "aLPHA#bRAVO-cHARLIE\x01"
    "dELTA-eCHO-fOXTROT-gOLF-hOTEL-iNDIA-jULIET-kILO-lIMA-mIKE-7";

// Every split of each pattern across the first load's end and across a later one.
std::vector<SplitRow> EverySplit() {
  std::vector<SplitRow> rows;
  for (int load : {0, 1, 2}) {
    for (size_t before = 0; before <= kShort.size(); ++before)
      rows.push_back({&kShort, &kShort, true, load, before});
    for (size_t before = 0; before <= kLong.size(); ++before)
      rows.push_back({&kLong, &kLongWritten, false, load, before});
  }
  return rows;
}

TEST(GrepScanner, APatternSplitAcrossTheEndOfAnyLoadIsFound) {
  static_assert(kGrepBufferSize == 8192);
  ASSERT_EQ(kLong.size(), 79u);
  ASSERT_EQ(kLongWritten.size(), 79u);
  const std::vector<SplitRow> rows = EverySplit();
  std::string root = scripted::TempDir("split");
  for (size_t i = 0; i < rows.size(); ++i)
    WriteFile(root + "/s" + std::to_string(i) + ".dat", SplitContent(rows[i]));
  OnDrive(root, [&] {
    ListCurrentDirectory();
    for (size_t i = 0; i < rows.size(); ++i) {
      int32_t index = IndexOf("s" + std::to_string(i) + ".dat");
      ASSERT_GE(index, 0);
      EXPECT_TRUE(FileHasPattern(index, *rows[i].pattern, rows[i].case_sensitive))
          << Describe(rows[i]);
    }
  });
}

// With the read after a load failing (a read that moves nothing ends the file), a pattern split
// across that load's end is not found and one that ends with the load is: each load ends where
// it should, neither later nor earlier.
TEST(GrepScanner, EachLoadEndsWhereTheCarryPutsIt) {
  for (const SplitRow& r : EverySplit()) {
    std::string root = scripted::TempDir("cut");
    WriteFile(root + "/cut.dat", SplitContent(r));
    const int failing_read = r.load + 2;  // the read of the load after the split
    OnDrive(
        root,
        [&] {
          ListCurrentDirectory();
          int32_t index = IndexOf("cut.dat");
          ASSERT_GE(index, 0);
          EXPECT_EQ(FileHasPattern(index, *r.pattern, r.case_sensitive),
                    r.before == r.pattern->size())
              << Describe(r);
        },
        true, {},
        [&](scripted::Config& c) {
          c.file_faults = {{0x3F, failing_read, 0}};
        });
  }
}

TEST(GrepScanner, BufferHasPatternFoldsInPlace) {
  OnDrive(scripted::TempDir("grep"), [] {
    uint8_t* b = GrepBuffer();
    std::memcpy(b, "abc\xe4z", 5);
    EXPECT_FALSE(BufferHasPattern(0, "", false));
    EXPECT_TRUE(BufferHasPattern(5, "BC", false));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 5), "ABC\xe4Z");
    EXPECT_FALSE(BufferHasPattern(2, "BC", true));  // only the first count bytes count
  });
}

// A small tree: the current list holds top.txt and two directories.
std::string MakeTree() {
  std::string root = scripted::TempDir("tree");
  WriteFile(root + "/work/top.txt", "the word here");
  WriteFile(root + "/work/none.txt", "nothing");
  WriteFile(root + "/work/a/one.txt", "WORD");
  WriteFile(root + "/work/a/deep/two.c", "a word");
  WriteFile(root + "/work/a/deep/miss.c", "w o r d");
  WriteFile(root + "/work/b/three.txt", "word");
  WriteFile(root + "/work/b/.hidden.txt", "word");
  WriteFile(root + "/other/outside.txt", "word");
  return root;
}

TEST(GrepScanner, WalksEveryBranchAndReturnsWhereItStarted) {
  OnDrive(MakeTree(), [] {
    ListDir("C:\\WORK");
    GrepScan("*", "word", true, false, false);
    EXPECT_EQ(SortedNames(), (V{"..", "one.txt", "three.txt", "top.txt", "two.c"}));
    EXPECT_EQ(Names()[0], "..");
    EXPECT_EQ(PathAt(0), "C:\\WORK");  // the directory as DOS reports it
    EXPECT_EQ(PathAt(IndexOf("two.c")), "C:\\WORK\\A\\DEEP\\TWO.C");
    EXPECT_EQ(GetShortCurrentDir(0), "C:\\WORK\\");
    EXPECT_TRUE(ListIsSearchResult);
    EXPECT_FALSE(ScanActive);
    EXPECT_EQ(TaggedCount, 0);
  });
  // At a root the closing "\\" is the root's own.
  OnDrive(MakeTree(), [] {
    ListDir("C:\\");
    GrepScan("*", "no such text", false, false, false);
    EXPECT_EQ(Names(), V{kNoFilesMatch});
    EXPECT_EQ(PathAt(0), "C:\\");
  });
}

TEST(GrepScanner, PlainDosWalksWithShortNames) {
  OnDrive(
      MakeTree(),
      [] {
        ListDir("C:\\WORK");
        GrepScan("*", "word", true, false, false);
        EXPECT_EQ(SortedNames(), (V{"..", "One.txt", "Three.txt", "Top.txt", "Two.c"}));
        EXPECT_EQ(PathAt(IndexOf("Two.c")), "C:\\WORK\\A\\DEEP\\TWO.C");
        EXPECT_EQ(GetShortCurrentDir(0), "C:\\WORK\\");
      },
      false);
}

TEST(GrepScanner, OptionsAndWildcardRows) {
  struct Row {
    const char* wildcard;
    const char* pattern;
    bool sub_dirs, case_sensitive;
    V names;
  };
  const Row rows[] = {
      {"*", "word", false, false, {"..", "top.txt"}},  // Current: nothing walked
      {"*", "WORD", true, true, {"..", "one.txt"}},
      {"txt", "word", true, false, {"..", "one.txt", "three.txt", "top.txt"}},  // *txt*
      {"*.c", "word", true, false, {"..", "two.c"}},
      {"T*", "word", true, false, {"..", "three.txt", "top.txt", "two.c"}},
      {"*", "absent", true, false, {"No Files Match"}},
  };
  for (const Row& r : rows) {
    OnDrive(MakeTree(), [&] {
      ListDir("C:\\WORK");
      GrepScan(r.wildcard, r.pattern, r.sub_dirs, false, r.case_sensitive);
      EXPECT_EQ(SortedNames(), r.names) << r.wildcard << " " << r.pattern;
    });
  }
}

TEST(GrepScanner, StarDotStarNeedsADotOnlyInTheCurrentList) {
  std::string root = scripted::TempDir("dots");
  WriteFile(root + "/README", "word");
  WriteFile(root + "/sub/MAKEFILE", "word");
  OnDrive(root, [] {
    ListCurrentDirectory();
    GrepScan("*.*", "word", true, false, false);
    EXPECT_EQ(SortedNames(), (V{"..", "Makefile"}));
  });
}

TEST(GrepScanner, NoMatchFromTheDriveListPointsThere) {
  OnDrive(MakeTree(), [] {
    ListDrives(false, false);
    GrepScan("*", "absent", true, false, false);
    ASSERT_EQ(EntryCount, 1);
    EXPECT_EQ(Names()[0], kNoFilesMatch);
    EXPECT_EQ(PathAt(0), ">");
    EXPECT_EQ(EntryAt(0).Attr, kAttrVolume);
  });
}

TEST(GrepScanner, FromTheDriveListEveryDriveIsWalked) {
  std::string d = scripted::TempDir("d");
  WriteFile(d + "/x/found.txt", "word");
  OnDrive(
      MakeTree(),
      [] {
        ListDrives(false, false);
        GrepScan("*", "word", true, false, false);
        EXPECT_EQ(SortedNames(), (V{"..", "found.txt", "one.txt", "outside.txt", "three.txt",
                                    "top.txt", "two.c"}));
        EXPECT_EQ(PathAt(0), ">");
      },
      true, {},
      [&](scripted::Config& c) {
        c.drives.push_back({'D', d, false});
      });
}

TEST(GrepScanner, ASearchOverAResultFromTheDriveListKeepsItsWayBack) {
  OnDrive(MakeTree(), [] {
    ListDrives(false, false);
    GrepScan("*", "word", true, false, false);
    V first = SortedNames();
    GrepScan("*.txt", "word", true, false, false);  // its ".." leaves, a new one comes
    EXPECT_EQ(SortedNames(), (V{"..", "one.txt", "outside.txt", "three.txt", "top.txt"}));
    EXPECT_EQ(PathAt(0), ">");
    EXPECT_EQ(first.size(), 6u);
  });
}

TEST(GrepScanner, ScanSelectedTakesTaggedFilesAndBranchesOnly) {
  OnDrive(MakeTree(), [] {
    ListDir("C:\\WORK");
    EntryAt(IndexOf("none.txt")).Tagged = 1;  // read, but does not match
    EntryAt(IndexOf("b")).Tagged = 1;         // walked
    TaggedCount = 2;
    GrepScan("*", "word", true, true, false);
    EXPECT_EQ(SortedNames(), (V{"..", "three.txt"}));
  });
}

TEST(GrepScanner, AFirstEntryThatIsNotParentTakesPart) {
  OnDrive(MakeTree(), [] {
    ListCurrentDirectory();  // ">" first, then other, work
    ASSERT_EQ(Names()[0], "..");
    RemoveEntry(0);  // as Del on the ">" entry leaves the list
    ASSERT_EQ(Names()[0], "other");
    GrepScan("*", "word", true, false, false);
    EXPECT_EQ(SortedNames(), (V{"..", "one.txt", "outside.txt", "three.txt", "top.txt", "two.c"}));
  });
}

TEST(GrepScanner, ADirectoryThatCannotBeEnteredIsDropped) {
  std::string root = MakeTree();
  OnDrive(root, [&] {
    ListDir("C:\\WORK");
    fs::remove_all(root + "/work/a");  // gone since the listing
    GrepScan("*", "word", true, false, false);
    // Nothing of C:\WORK is listed a second time in its place.
    EXPECT_EQ(SortedNames(), (V{"..", "three.txt", "top.txt"}));
  });
}

TEST(GrepScanner, LinksArePassedAndPipesNeitherHangNorMatch) {
  std::string root = scripted::TempDir("links");
  WriteFile(root + "/top/sub/in.txt", "word");
  fs::create_directory_symlink("..", root + "/top/sub/up");          // a loop
  fs::create_directory_symlink(root + "/top", root + "/top/again");  // another
  fs::create_directory_symlink("/proc", root + "/top/proc");
  ASSERT_EQ(mkfifo((root + "/top/pipe").c_str(), 0600), 0);
  for (bool lfn : {true, false}) {
    OnDrive(
        root,
        [lfn] {
          const V found = {"..", lfn ? "in.txt" : "In.txt"};
          Settings.ShowSysHid = true;  // the pipe is listed (hidden and system)
          DeriveSearchMasks();
          ListCurrentDirectory();  // "top" is walked from the drive's root
          GrepScan("*", "word", true, false, false);
          EXPECT_EQ(SortedNames(), found);
          ListDir("C:\\TOP");  // a link in the list itself is not walked either
          GrepScan("*", "word", true, false, false);
          EXPECT_EQ(SortedNames(), found);
        },
        lfn);
  }
}

TEST(GrepScanner, TheWalkStopsAtTheListLimit) {
  std::string root = scripted::TempDir("limit");
  for (int i = 0; i < 2900; ++i) WriteFile(root + "/many/f" + std::to_string(i), "word");
  WriteFile(root + "/many/z/late.txt", "word");
  OnDrive(root, [] {
    ListCurrentDirectory();
    GrepScan("*", "word", true, false, false);
    EXPECT_EQ(EntryCount, kListLimit);  // 2799 files and the return entry
    EXPECT_EQ(IndexOf("late.txt"), -1);
  });
}

TEST(GrepScanner, AKeyStopsTheScanWithinOneLoadAndKeepsWhatWasFound) {
  std::string root = scripted::TempDir("key");
  WriteFile(root + "/a.txt", "word");
  WriteFile(root + "/b.txt", Filler(200000) + "word");
  WriteFile(root + "/c.txt", "word");
  WriteFile(root + "/d/e.txt", "word");
  const double a_and_b = 4 + 200004;
  bool typed = false;
  scripted::Script script;
  for (int i = 0; i < 100; ++i)
    script
        .Then([&] {
          if (!typed && ScanBytes >= a_and_b) TypeNow('x'), typed = true;
        })
        .Wait(0);
  OnDrive(
      root,
      [&] {
        ListCurrentDirectory();
        GrepScan("*", "word", true, false, false);
        EXPECT_EQ(SortedNames(), (V{"..", "a.txt"}));
        // c.txt was never looked at; the walk's first position, d, still was, and its e.txt
        // counted but went unread.
        EXPECT_EQ(ScanBytes, a_and_b + 4);
        EXPECT_FALSE(crt::KeyPressed());  // the key was thrown away
      },
      true, script);
  EXPECT_TRUE(typed);
}

TEST(GrepScanner, AFileThatChangesBetweenLoadsIsReadAsItIsNow) {
  std::string root = scripted::TempDir("change");
  std::string grows = root + "/grows.txt", shrinks = root + "/shrinks.txt";
  WriteFile(grows, Filler(8192));
  WriteFile(shrinks, Filler(20000) + "word");
  // The second look at the keyboard while a file is read comes after its first load.
  int grows_looks = 0, shrinks_looks = 0;
  scripted::Script script;
  for (int i = 0; i < 60; ++i)
    script
        .Then([&] {
          if (ScanBytes == 8192 && ++grows_looks == 2)
            std::ofstream(grows, std::ios::app) << "word";
          if (ScanBytes > 8192 && ++shrinks_looks == 2) fs::resize_file(shrinks, 10);
        })
        .Wait(0);
  OnDrive(
      root,
      [] {
        ListCurrentDirectory();
        GrepScan("*", "word", false, false, false);
        EXPECT_EQ(SortedNames(), (V{"..", "grows.txt"}));
      },
      true, script);
  EXPECT_GE(shrinks_looks, 2);
}

TEST(GrepScanner, ProgressFiguresOnTheStatusRowAndTitle) {
  std::string root = scripted::TempDir("progress");
  WriteFile(root + "/big.txt", Filler(3 * 1024 * 1024));
  std::string status, title;
  scripted::Script script;
  script.Wait(0).Wait(1500).Then([&] {  // the clock's next second redraws the figures
    status = scripted::ScreenRow(25);
    title = scripted::WindowTitle();
  });
  OnDrive(
      root,
      [] {
        ListCurrentDirectory();
        GrepScan("*", "word", false, false, false);
      },
      true, script);
  EXPECT_EQ(status, PadRight("Grep: Scanning current list... 3072K 3072K/sec", 80));
  EXPECT_EQ(title, "Grep: Scanning current list... 3072K 3072K/sec");
}

// The walk as written, one RemoveEntry per walked or dropped entry, without the key.
void LiteralGrep(const std::string& wild, const std::string& pattern) {
  RemoveEntry(0);
  ClearAllTags();
  for (int32_t i = 0; i < EntryCount;) {
    FileEntry& e = EntryAt(i);
    if (e.Attr & (kAttrDirectory | kAttrVolume)) {
      ++i;
    } else if (WildcardMatch(FieldText(e.LongName), wild) && FileHasPattern(i, pattern, false)) {
      EntryAt(i++).Tagged = 1;
    } else {
      RemoveEntry(i);
    }
  }
  std::string start = GetShortCurrentDir(0);
  FindRecord r = {};
  SetField(r.LongName, "..");
  SetField(r.DisplayText, start);
  r.Attributes = kAttrDirectory;
  AddEntry(r, 1, false);
  for (int32_t i = 0; i < EntryCount;) {
    FileEntry& e = EntryAt(i);
    if (!(e.Attr & (kAttrDirectory | kAttrVolume)) || e.Tagged || EntryCount >= kListLimit) {
      ++i;
      continue;
    }
    ChangeDir(FieldText(e.DisplayPath));
    RemoveEntry(i);
    int32_t first = EntryCount;
    for (FindFirstEntry(wild, FileSearchAttr, 0, r); DosErrorCode == 0; FindNextEntry(r))
      AddEntry(r, 1, true);
    for (int32_t k = first; k < EntryCount;)
      if (FileHasPattern(k, pattern, false))
        ++k;
      else
        RemoveEntry(k);
    for (FindFirstEntry("*", DirSearchAttr, kAttrDirectory, r); DosErrorCode == 0; FindNextEntry(r))
      AddEntry(r, 0, true);
  }
  ChangeDir(start);
  KeepTaggedOnly();
  FinishList();
}

// The unsorted result against the walk as written, over a tree of many branches and over one
// whose walk sees more entries than the store has slots (walked entries leave holes in the
// list that close up when the store runs out of room).
TEST(GrepScanner, TheListComesOutInTheOrderOfTheWalkAsWritten) {
  struct Shape {
    int branches, subdirectories, hits;
  };
  for (Shape shape : {Shape{40, 5, 1}, Shape{1, 1100, 2}}) {
    SCOPED_TRACE(std::to_string(shape.branches) + " x " + std::to_string(shape.subdirectories));
    std::string root = scripted::TempDir("order");
    for (int d = 0; d < shape.branches; ++d)
      for (int s = 0; s < shape.subdirectories; ++s) {
        std::string dir = root + "/d" + std::to_string(d) + "/s" + std::to_string(s);
        for (int h = 0; h < shape.hits; ++h)
          WriteFile(dir + "/hit" + std::to_string(h) + ".txt", "word");
        WriteFile(dir + "/miss.txt", "none");
      }
    WriteFile(root + "/top.txt", "word");
    std::vector<filelist_test::Row> literal, framed;
    OnDrive(root, [&] {
      Settings.SortType = kSortUnsorted;
      ListCurrentDirectory();
      LiteralGrep("*", "word");
      literal = filelist_test::AllRows();
      ListCurrentDirectory();
      GrepScan("*", "word", true, false, false);
      framed = filelist_test::AllRows();
    });
    EXPECT_EQ(literal.size(), size_t(shape.branches * shape.subdirectories * shape.hits + 2));
    EXPECT_EQ(framed, literal);
  }
}

TEST(GrepScanner, SiftingInOnePassLeavesTheListOneRemovalAtATimeWould) {
  OnDrive(scripted::TempDir("sift"), [] {
    filelist_test::AddNumbered(400);
    std::vector<filelist_test::Row> expected;
    // Drop every entry whose number is not a multiple of 3, one RemoveEntry at a time.
    for (int32_t i = 0; i < EntryCount;) {
      if (EntryAt(i).Size % 3 != 0)
        RemoveEntry(i);
      else
        EntryAt(i++).Tagged = 1;
    }
    expected = filelist_test::AllRows();
    int32_t count = EntryCount;
    ResetList();
    filelist_test::AddNumbered(400);
    SiftList(
        0, [](int32_t i, void*) { return EntryAt(i).Size % 3 ? Verdict::Drop : Verdict::Tag; },
        nullptr, false);
    EXPECT_EQ(EntryCount, count);
    EXPECT_EQ(filelist_test::AllRows(), expected);
    for (int32_t k = EntryCount; k < 400; ++k) EXPECT_EQ(EntryAt(k).LongName[0], 0) << k;
  });
}

}  // namespace
