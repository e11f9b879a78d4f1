// How far the walk of both searches reaches on trees like users' own: a directory larger than
// the list is read whole, a search whose matches fill the list says so, a branch of ordinary
// depth is searched, exported, opened and deleted like any other, and what lies deeper than a
// path may be, or cannot be entered or read, is counted and never mistaken for another place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "config/settings.h"
#include "filelist/list_shortfall.h"
#include "fileops/delete.h"
#include "fileops/export_list.h"
#include "fileops/open_execute.h"
#include "machine/disk/disk_faults.h"
#include "platform/formatting.h"
#include "search/filefind_criteria.h"
#include "search/filefind_scanner.h"
#include "search/grep_scanner.h"
#include "search/search_frame.h"
#include "support/search_fixture.h"

namespace {

using namespace search_test;
using filelist_test::BranchOfLength;
using Set = std::set<std::string>;

constexpr char kNeedle[] = "needle";

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names of the list but its return entry (and a no-match entry).
Set Found() {
  Set names;
  for (const std::string& n : Names())
    if (n != kParentName && n != kNoFilesMatch) names.insert(n);
  return names;
}

enum class Search { Grep, FindName, FindSize };

// Each search over the list as it is, with or without SubDirs: Grep for the needle, FileFind
// for "*.hit" and for files over 1,000 bytes (the kind that reads each directory in one pass).
void SearchList(Search s, bool sub_dirs, bool scan_selected) {
  FindCriterion c;
  switch (s) {
    case Search::Grep:
      return GrepScan("*", kNeedle, sub_dirs, scan_selected, false);
    case Search::FindName:
      c.kind = FindKind::Wildcard;
      c.wildcard = "*.hit";
      break;
    case Search::FindSize:
      c.kind = FindKind::Size;
      c.size = ParseSizeRange(">1000");
      break;
  }
  FileFindScan(c, sub_dirs, scan_selected);
}

// Each search over C:\ with SubDirs.
void RunSearch(Search s) {
  ListDir("C:\\");
  SearchList(s, true, false);
}

// A match of all three searches: named *.hit, over 1,000 bytes, holding the needle.
void WriteMatch(const fs::path& p) {
  WriteFile(p, std::string(1200, 'x') + kNeedle);
}

// A directory of 5,000 files, every 500th a match, walked after an earlier directory that
// leaves 0 or 2,000 matches in the list: every match of the large one is found, with long
// names and with plain DOS.
TEST(SearchReach, ADirectoryLargerThanTheListIsReadWhole) {
  for (int earlier : {0, 2000}) {
    std::string root = scripted::TempDir("large");
    Set expected;
    for (int i = 0; i < earlier; ++i) {
      std::string name = "e" + std::to_string(i) + ".hit";
      WriteMatch(root + "/a_early/" + name);
      expected.insert(name);
    }
    for (int i = 0; i < 5000; ++i) {
      bool match = i % 500 == 137;
      std::string name = "f" + std::to_string(i) + (match ? ".hit" : ".txt");
      if (match) {
        WriteMatch(root + "/big/" + name);
        expected.insert(name);
      } else {
        WriteFile(root + "/big/" + name, "x");
      }
    }
    for (bool lfn : {true, false}) {
      for (Search s : {Search::Grep, Search::FindName, Search::FindSize}) {
        Set found;
        std::string notice = "unset";
        OnDrive(
            root,
            [&] {
              RunSearch(s);
              for (const std::string& name : Found()) found.insert(LowerCase(name));
              notice = ShortfallText();
            },
            lfn);
        SCOPED_TRACE("earlier " + std::to_string(earlier) + " search " + std::to_string(int(s)) +
                     " lfn " + std::to_string(lfn));
        EXPECT_EQ(found, expected);
        EXPECT_EQ(notice, "");
      }
    }
  }
}

// A listing the limit cut stands for its whole directory: a search of it, Current or with
// SubDirs, finds the matches among the entries it left out too and says nothing is missing;
// with every listed entry tagged and Scan Selected, only those take part. The next listing
// of the directory is cut again, and the search result no longer counts as a cut listing.
// With long names and with plain DOS, whose names are the aliases.
TEST(SearchReach, ASearchOfACutListingCoversTheWholeDirectory) {
  std::string root = scripted::TempDir("cut");
  Set matches;
  for (int i = 0; i < 5000; ++i) {
    bool match = i % 500 == 237;
    std::string name = "f" + std::to_string(i) + (match ? ".hit" : ".txt");
    if (match) {
      WriteMatch(root + "/big/" + name);
      matches.insert(name);
    } else {
      WriteFile(root + "/big/" + name, "x");
    }
  }
  WriteMatch(root + "/big/inner/below.hit");
  for (Search s : {Search::Grep, Search::FindName, Search::FindSize}) {
    for (int variant = 0; variant < 8; ++variant) {
      {
        bool sub_dirs = variant & 1, selected = variant & 2, lfn = variant & 4;
        Set found, listed;
        std::string cut_notice, notice;
        OnDrive(
            root,
            [&] {
              ListDir("C:\\BIG");
              cut_notice = ShortfallText();
              for (int32_t i = 0; i < EntryCount; ++i) {
                listed.insert(LowerCase(FieldText(EntryAt(i).LongName)));
                if (selected && i > 0) EntryAt(i).Tagged = 1;
              }
              SearchList(s, sub_dirs, selected);
              for (const std::string& name : Found()) found.insert(LowerCase(name));
              notice = ShortfallText();
              // A search of the result reads the result alone.
              SearchList(s, false, false);
              EXPECT_EQ(Found().size(), found.size());
            },
            lfn);
        Set expected;
        for (const std::string& name : matches)
          if (!selected || listed.count(name)) expected.insert(name);
        if (sub_dirs) expected.insert("below.hit");
        SCOPED_TRACE("search " + std::to_string(int(s)) + " sub_dirs " + std::to_string(sub_dirs) +
                     " selected " + std::to_string(selected) + " lfn " + std::to_string(lfn));
        ASSERT_EQ(cut_notice, "List Full: 2799 of 5001 entries listed.");
        if (selected) {
          EXPECT_LT(expected.size(), matches.size() + sub_dirs);  // some left out
        }
        EXPECT_EQ(found, expected);
        EXPECT_EQ(notice, "");
      }
    }
  }
}

// A listing of thousands of directories, searched with SubDirs: the directories still to
// walk wait outside the list once it is full, so they never take the room of the matches.
// One listing the limit cut (3,000 directories, a match below every 300th), one held whole
// (2,000, the first holding 1,500 matches and every 500th one more).
TEST(SearchReach, AListingOfThousandsOfDirectoriesIsWalkedWhole) {
  std::string root = scripted::TempDir("dirs");
  Set wide, many;
  for (int i = 0; i < 3000; ++i) {
    std::string dir = root + "/wide/d" + std::to_string(i);
    WriteFile(dir + "/plain.txt", "x");
    if (i % 300 != 7) continue;
    WriteMatch(dir + "/below/w" + std::to_string(i) + ".hit");
    wide.insert("w" + std::to_string(i) + ".hit");
  }
  for (int i = 0; i < 2000; ++i) {
    char dir[16];
    std::snprintf(dir, sizeof(dir), "d%04d", i);
    int hits = i == 0 ? 1500 : i % 500 == 9 ? 1 : 0;
    for (int k = 0; k < hits; ++k) {
      std::string name = "m" + std::to_string(i) + "_" + std::to_string(k) + ".hit";
      WriteMatch(root + "/many/" + dir + "/" + name);
      many.insert(name);
    }
    if (hits == 0) WriteFile(root + "/many/" + dir + "/plain.txt", "x");
  }
  struct Case {
    const char* dir;
    const Set& expected;
  } cases[] = {{"C:\\WIDE", wide}, {"C:\\MANY", many}};
  for (const Case& c : cases) {
    for (Search s : {Search::Grep, Search::FindName, Search::FindSize}) {
      Set found;
      std::string notice;
      OnDrive(root, [&] {
        ListDir(c.dir);
        SearchList(s, true, false);
        for (const std::string& name : Found()) found.insert(LowerCase(name));
        notice = ShortfallText();
      });
      SCOPED_TRACE(std::string(c.dir) + " search " + std::to_string(int(s)));
      EXPECT_EQ(found, c.expected);
      EXPECT_EQ(notice, "");
    }
  }
}

// More matches than the list holds: the search stops with the list full and says so, and
// what it kept is all matches.
TEST(SearchReach, MatchesBeyondTheListStopWithTheNotice) {
  std::string root = scripted::TempDir("full");
  for (int i = 0; i < 4500; ++i) {
    std::string dir = root + "/many/";
    if (i % 3 == 0)
      WriteFile(dir + "n" + std::to_string(i) + ".txt", "x");
    else
      WriteMatch(dir + "m" + std::to_string(i) + ".hit");
  }
  for (Search s : {Search::Grep, Search::FindName, Search::FindSize}) {
    int32_t count = 0;
    bool all_match = true;
    std::string notice;
    OnDrive(root, [&] {
      RunSearch(s);
      count = EntryCount;
      for (const std::string& name : Found()) {
        std::string text = ReadText(root + "/many/" + name);
        all_match = all_match && name[0] == 'm' && text.find(kNeedle) != std::string::npos;
      }
      notice = ShortfallText();
    });
    EXPECT_EQ(count, kListLimit) << int(s);  // 2,799 matches and the return entry
    EXPECT_TRUE(all_match) << int(s);
    EXPECT_EQ(notice, "List Full at 2800 entries.") << int(s);
  }
}

// A tree wider than the list: 3,000 sibling directories, every 300th with a match a level
// below. The directories still to walk never take the room of what stays, so every match
// is found and nothing is said to be left out.
TEST(SearchReach, ATreeWiderThanTheListIsWalkedWhole) {
  std::string root = scripted::TempDir("wide");
  Set expected;
  for (int i = 0; i < 3000; ++i) {
    std::string dir = root + "/wide/d" + std::to_string(i);
    WriteFile(dir + "/plain.txt", "x");
    if (i % 300 != 7) continue;
    std::string name = "w" + std::to_string(i) + ".hit";
    WriteMatch(dir + "/below/" + name);
    expected.insert(name);
  }
  for (Search s : {Search::Grep, Search::FindName, Search::FindSize}) {
    Set found;
    std::string notice;
    OnDrive(root, [&] {
      RunSearch(s);
      for (const std::string& name : Found()) found.insert(LowerCase(name));
      notice = ShortfallText();
    });
    EXPECT_EQ(found, expected) << int(s);
    EXPECT_EQ(notice, "") << int(s);
  }
}

// Hidden files and directories (names beginning with a dot) are searched exactly when the
// listing shows them: with ShowSysHid on, and never otherwise.
TEST(SearchReach, HiddenNamesAreSearchedWhenShown) {
  std::string root = scripted::TempDir("hidden");
  WriteMatch(root + "/.config/in_hidden.hit");
  WriteMatch(root + "/.dot.hit");
  WriteMatch(root + "/plain/seen.hit");
  for (bool shown : {false, true}) {
    for (Search s : {Search::Grep, Search::FindName, Search::FindSize}) {
      Set found;
      OnDrive(root, [&] {
        Settings.ShowSysHid = shown;
        DeriveSearchMasks();
        RunSearch(s);
        for (const std::string& name : Found()) found.insert(LowerCase(name));
      });
      Set expected = shown ? Set{".dot.hit", "in_hidden.hit", "seen.hit"} : Set{"seen.hit"};
      EXPECT_EQ(found, expected) << int(s) << " shown " << shown;
    }
  }
}

// Fourteen levels of long names (an 8.3 path of 137 characters to deep.txt) beside a sibling.
struct DeepBranch {
  std::string root;
  std::string dos_dir;  // C:\LEVELD~1\...\LEVELD~1 (14 levels)
  fs::path linux_dir;
};

DeepBranch MakeDeepBranch() {
  DeepBranch b;
  b.root = scripted::TempDir("deep");
  fs::path dir = b.root;
  b.dos_dir = "C:";
  for (int level = 1; level <= 14; ++level) {
    dir /= "level directory " + std::to_string(level);
    b.dos_dir += "\\LEVELD~1";
    WriteFile(dir / ("side" + std::to_string(level) + ".txt"), "side");
  }
  b.linux_dir = dir;
  WriteMatch(dir / "deep.hit");
  WriteFile(fs::path(b.root) / "other" / "keep.txt", "keep");
  return b;
}

TEST(SearchReach, ABranchOfOrdinaryDepthIsFoundExportedOpenedAndDeleted) {
  DeepBranch b = MakeDeepBranch();
  const std::string deep_path = b.dos_dir + "\\DEEP.HIT";
  ASSERT_EQ(deep_path.size(), 137u);
  fs::path log = fs::path(scripted::TempDir("tools")) / "runs.log";
  std::string prog = fs::path(log).parent_path() / "prog";
  std::ofstream(prog) << "#!/bin/sh\necho \"$1\" >> '" << log.string() << "'\n";
  chmod(prog.c_str(), 0755);
  for (bool lfn : {true, false}) {
    for (Search s : {Search::Grep, Search::FindName, Search::FindSize}) {
      std::string path;
      OnDrive(
          b.root,
          [&] {
            RunSearch(s);
            std::vector<std::string> names = Names();
            ASSERT_EQ(names.size(), 2u) << int(s) << " lfn " << lfn;
            EXPECT_EQ(LowerCase(names[1]), "deep.hit") << int(s) << " lfn " << lfn;
            path = PathAt(1);
            if (s != Search::Grep) return;
            WriteList("C:\\OUT.TXT", false, false);
            ExtensionCount = 1;
            ExtensionTable[0] = {"hit", prog};
            int32_t cursor = 1, top = 0;
            OpenEntry(cursor, top);
          },
          lfn);
      EXPECT_EQ(path, deep_path) << int(s) << " lfn " << lfn;
    }
  }
  EXPECT_EQ(ReadText(fs::path(b.root) / "OUT.TXT"), deep_path + "\r\n");
  const std::string run = (b.linux_dir / "deep.hit").string() + "\n";
  EXPECT_EQ(ReadText(log), run + run);

  // Del on the tenth level's directory, listed from the ninth: that branch goes, nothing else.
  scripted::Script yes;
  yes.Key('Y');
  OnDrive(
      b.root,
      [&] {
        ListDir(b.dos_dir.substr(0, 2 + 9 * 9));
        int32_t at = -1;
        for (int32_t i = 0; i < EntryCount; ++i)
          if (FieldText(EntryAt(i).LongName) == "level directory 10") at = i;
        ASSERT_GE(at, 0);
        DeleteTagged(at);
      },
      true, yes);
  fs::path ninth = b.linux_dir;
  for (int level = 14; level > 9; --level) ninth = ninth.parent_path();
  EXPECT_FALSE(fs::exists(ninth / "level directory 10"));
  EXPECT_TRUE(fs::exists(ninth / "side9.txt"));
  EXPECT_TRUE(fs::exists(fs::path(b.root) / "other" / "keep.txt"));
}

// Below a directory of 255 characters, abcdefgh.hit (268) and the directory abcdefgh lie too
// deep; abc (259) fits and is the place the first 259 characters of the deep file's path
// name. The deep ones are counted, and nothing stands for them under another path.
TEST(SearchReach, WhatLiesTooDeepIsCountedNeverMistaken) {
  std::string root = scripted::TempDir("toodeep");
  std::string dos;
  fs::path bottom = BranchOfLength(root, 255, dos);
  WriteMatch(bottom / "abc");
  WriteMatch(bottom / "abcdefgh.hit");
  WriteMatch(bottom / "abcdefgh" / "inner.hit");
  for (Search s : {Search::Grep, Search::FindSize}) {
    Set paths;
    std::string notice;
    OnDrive(root, [&] {
      RunSearch(s);
      for (int32_t i = 0; i < EntryCount; ++i)
        if (FieldText(EntryAt(i).LongName) != kParentName) paths.insert(PathAt(i));
      notice = ShortfallText();
    });
    EXPECT_EQ(paths, Set{dos + "\\ABC"}) << int(s);
    EXPECT_EQ(notice, "1 directory could not be searched. 1 entry too deep to reach.") << int(s);
  }
}

// A directory that refuses to be read, one that refuses to be entered and one gone since the
// listing: each is counted; the rest of the tree is searched.
TEST(SearchReach, DirectoriesThatCannotBeSearchedAreCounted) {
  std::string root = scripted::TempDir("refuse");
  for (const char* dir : {"closed", "locked", "gone", "open"})
    WriteMatch(root + "/" + dir + "/x.hit");
  for (Search s : {Search::Grep, Search::FindName}) {
    Set found;
    std::string notice;
    OnDrive(root, [&] {
      machine::FailDiskOperation(machine::DiskOperation::List, root + "/closed", 5);
      machine::FailDiskOperation(machine::DiskOperation::Enter, root + "/locked", 5);
      ListDir("C:\\");
      fs::remove_all(root + "/gone");
      if (s == Search::Grep) {
        GrepScan("*", kNeedle, true, false, false);
      } else {
        FindCriterion c;
        c.wildcard = "*.hit";
        FileFindScan(c, true, false);
      }
      for (int32_t i = 0; i < EntryCount; ++i) found.insert(PathAt(i));
      notice = ShortfallText();
    });
    EXPECT_EQ(found, (Set{"C:\\", "C:\\OPEN\\X.HIT"})) << int(s);
    EXPECT_EQ(notice, "3 directories could not be searched.") << int(s);
    WriteMatch(root + "/gone/x.hit");
  }
}

}  // namespace
