// The list operations on the store in expanded memory, across group boundaries and at the
// list's limits.
#include <gtest/gtest.h>

#include "support/filelist_fixture.h"

namespace {

using namespace filelist_test;

// Runs the entry-level operations of the file list on a scripted machine and compares the stored
// entries and counters with values worked out beside them. The bodies given to OnMachine share
// global state: the entries read through EntryAt, RowAt and AllRows, and counters such as
// EntryCount, TaggedCount, DirCount and TotalBytes. A test that runs several cases in one body
// either measures how far the list grew or calls ResetList before refilling it. Where a record
// comes from a DOS search, DosErrorCode must be 0 before that record is used.
std::string Root() {
  return scripted::TempDir("ops");
}

TEST(AddEntry, BuildsTheEntryFromTheRecord) {
  OnMachine(Root(), true, [] {
    // Three entries come first, so the new one must land at index 3 and take 3 as its AddedIndex.
    AddNumbered(3);
    FindRecord r = Record("big.iso", "C:\\BIG.ISO", 0x21, 0x123456789ull, 0);
    // The upper half is filler that must vanish: only the low 32 bits reach the entry's Time.
    r.WriteTime = 0xDEADBEEF00000000ull | 0x2A3B4C5Dull;
    r.Extra = 99;  // the find's own trailing field is never carried over
    AddEntry(r, 1, false);
    EXPECT_EQ(EntryCount, 4);
    EXPECT_EQ(TaggedCount, 0) << "AddEntry leaves the tag count to its callers";
    const FileEntry& e = EntryAt(3);
    EXPECT_EQ(FieldText(e.LongName), "big.iso");
    EXPECT_EQ(FieldText(e.DisplayPath), "C:\\BIG.ISO");
    EXPECT_EQ(int(e.Attr), 0x21);
    EXPECT_EQ(uint32_t(e.Size), 0x23456789u);
    EXPECT_EQ(uint32_t(e.Extra), 1u) << "the high half of the size";
    // EntrySize joins the two halves again: (1 << 32) + 23456789h = 123456789h. Size alone would
    // be short by 4 GiB here.
    EXPECT_EQ(EntrySize(e), 0x123456789ull);
    EXPECT_EQ(uint32_t(e.Time), 0x2A3B4C5Du);
    EXPECT_EQ(int(e.Tagged), 1);
    EXPECT_EQ(int(e.AddedIndex), 3);
  });
}

// Only the exact names "." and ".." are declined, and only when the third argument is true; ".abc"
// shows that a leading dot is not enough.
TEST(AddEntry, SearchFormDeclinesTheDotEntries) {
  struct Case {
    const char* name;
    bool search;
    bool added;
  } cases[] = {
      {".", true, false}, {"..", true, false}, {".abc", true, true},  {"abc", true, true},
      {".", false, true}, {"..", false, true}, {".abc", false, true},
  };
  OnMachine(Root(), true, [&] {
    for (const Case& c : cases) {
      // The cases add to one list without a reset, so the change in EntryCount is checked rather
      // than its value.
      int32_t before = EntryCount;
      AddEntry(Record(c.name, "C:\\X"), 0, c.search);
      EXPECT_EQ(EntryCount - before, c.added ? 1 : 0) << c.name << " search " << c.search;
    }
  });
}

// A path longer than DisplayPath holds is kept to its first 259 characters and marked, so
// that no later operation acts on the place the cut path names.
TEST(AddEntry, CutPathsAreMarked) {
  struct Case {
    size_t length;
    uint8_t found_attr;
    bool cut;
  } cases[] = {{259, 0x20, false},
               {260, 0x20, true},
               {265, 0x10, true},
               {300, 0x20, true},
               {10, 0xA0, false}};  // a stray 80h from the find is not a mark
  OnMachine(Root(), true, [&] {
    for (const Case& c : cases) {
      // "C:\" takes three characters, so length - 3 fillers give a path of exactly the wanted
      // length. 259 is the longest that fits, 260 the first that is cut.
      std::string path = "C:\\" + std::string(c.length - 3, 'D');
      AddEntry(Record("D", path, c.found_attr), 0, false);
      const FileEntry& e = EntryAt(EntryCount - 1);
      EXPECT_EQ(FieldText(e.DisplayPath), path.substr(0, 259)) << c.length;
      EXPECT_EQ(EntryPathCut(e), c.cut) << c.length;
      // The mark bit is masked on both sides because the last case brings it along from the find:
      // only the other bits must come through unchanged.
      EXPECT_EQ(e.Attr & ~kAttrPathCut, c.found_attr & ~kAttrPathCut) << c.length;
    }
  });
}

TEST(AddEntry, SearchFormUsesTheShortPathOfTheCurrentDirectory) {
  fs::path root = Root();
  WriteFile(root / "Some Dir" / "x.txt", "x");
  // A directory of 255 characters: the path of its YYYYYYYY.TXT has 268.
  std::string dos_deep;
  fs::path deep = BranchOfLength(root, 255, dos_deep);
  WriteFile(deep / "yyyyyyyy.txt", "y");
  OnMachine(root, true, [&] {
    ChangeDir("C:\\Some Dir");
    FindRecord r;
    FindFirstEntry("x.txt", 0, 0, r);
    ASSERT_EQ(DosErrorCode, 0);
    AddEntry(r, 1, true);
    // Directory and file name both appear in their short form in the path, while LongName keeps
    // the name as the file system spells it.
    EXPECT_EQ(RowAt(0).path, "C:\\SOMEDI~1\\X.TXT");
    EXPECT_EQ(RowAt(0).name, "x.txt");
    EXPECT_FALSE(EntryPathCut(EntryAt(0)));

    ChangeDir(dos_deep);
    ASSERT_EQ(DosErrorCode, 0);
    FindFirstEntry("yyyyyyyy.txt", 0, 0, r);
    ASSERT_EQ(DosErrorCode, 0);
    // GetShortCurrentDir ends in a backslash, so the name is appended directly: 255 + 1 + 12 =
    // 268, nine characters more than the entry can hold.
    std::string short_path = GetShortCurrentDir(0) + "YYYYYYYY.TXT";
    ASSERT_EQ(short_path.size(), 268u) << short_path;
    AddEntry(r, 1, true);
    EXPECT_EQ(RowAt(1).path, short_path.substr(0, 259));
    EXPECT_TRUE(EntryPathCut(EntryAt(1)));
  });
}

TEST(AddEntry, SearchFormOnCdRomUsesTheLongPath) {
  fs::path root = Root();
  WriteFile(root / "Disc Folder" / "Track List.txt", "x");
  OnMachine(
      root, true,
      [&] {
        // Confirms that the configuration below took effect; on an ordinary drive the same
        // AddEntry call would store the short path.
        EXPECT_TRUE(IsCdRomDrive("C:\\"));
        ChangeDir("C:\\Disc Folder");
        FindRecord r;
        FindFirstEntry("*.txt", 0, 0, r);
        ASSERT_EQ(DosErrorCode, 0);
        AddEntry(r, 0, true);
        EXPECT_EQ(DosErrorCode, 0) << "the caller's find loop goes on";
        EXPECT_EQ(RowAt(0).path, "C:\\Disc Folder\\Track List.txt");
      },
      [](scripted::Config& c) { c.drives[0].cdrom = true; });
}

TEST(IsCdRomDrive, OnlyDrivesTheMachineServesAsCdRom) {
  fs::path root = Root();
  OnMachine(
      root, true,
      [] {
        EXPECT_FALSE(IsCdRomDrive("C:\\"));
        EXPECT_TRUE(IsCdRomDrive("D:\\"));
        // The letter alone decides, with or without ":\"; an empty path has no letter and gives
        // false.
        EXPECT_TRUE(IsCdRomDrive("D"));
        EXPECT_FALSE(IsCdRomDrive("E:\\"));
        EXPECT_FALSE(IsCdRomDrive(""));
      },
      [&](scripted::Config& c) {
        // D: shares C:'s folder, so only the CD-ROM flag tells the two drives apart.
        c.drives.push_back({'D', root.string(), true});
      });
}

TEST(IsCdRomDrive, FalseEverywhereWithoutMscdex) {
  OnMachine(Root(), true, [] {
    for (const char* path : {"A:\\", "C:\\", "D:\\", "Z:\\"})
      EXPECT_FALSE(IsCdRomDrive(path)) << path;
  });
}

// Entries per group: the cases sit on the boundaries between groups.
constexpr int kG = kEntriesPerGroup;

// Removing shifts every later entry down by one, across groups, and zeroes the old last slot.
TEST(RemoveEntry, ClosesTheGapAcrossGroups) {
  // With kG + 1 entries the second group holds just one. Removing index 0 or kG - 1 pulls it back
  // into the first group; removing kG shifts nothing and leaves the second group empty. {1, 0}
  // empties the list, and the last case removes the sole entry of the third group.
  struct Case {
    int count, index;
  } cases[] = {{kG + 1, 0}, {kG + 1, kG}, {kG + 1, kG - 1},
               {400, 100},  {1, 0},       {2 * kG + 1, 2 * kG}};
  OnMachine(Root(), true, [&] {
    for (const Case& c : cases) {
      ResetList();
      AddNumbered(c.count);
      // The rows are copied out before the removal, so erasing from this vector gives an
      // independent model of the result.
      std::vector<Row> expected = AllRows();
      expected.erase(expected.begin() + c.index);
      RemoveEntry(c.index);
      EXPECT_EQ(EntryCount, c.count - 1);
      EXPECT_EQ(AllRows(), expected) << c.count << " remove " << c.index;
      EXPECT_EQ(RowAt(c.count - 1), Row{}) << "the slot behind the end is zero";
    }
  });
}

TEST(KeepTaggedOnly, KeepsTaggedInOrderAndRecounts) {
  struct Case {
    // With every = kG, only indexes 0 and kG are kept: the second survivor has to move from the
    // start of the second group to slot 1.
    int count, every;  // tag entries whose index is a multiple of every (0: none)
    uint8_t attr_of_tagged;
  } cases[] = {{10, 0, 0x20}, {400, 1, 0x20}, {400, 3, 0x20}, {2800, 7, 0x10}, {kG + 1, kG, 0x20}};
  OnMachine(Root(), true, [&] {
    for (const Case& c : cases) {
      ResetList();
      for (int i = 0; i < c.count; ++i) {
        // Testing c.every first avoids a division by zero in the case that tags nothing.
        bool tag = c.every && i % c.every == 0;
        std::string name = "E" + std::to_string(i);
        // Entry i gets i * 4 GiB + 7 bytes, so a total that used only the low halves would come
        // out as 7 per kept entry.
        uint64_t size = (uint64_t(i) << 32) + 7;  // sums past 4 GiB
        AddEntry(Record(name, "C:\\" + name, tag ? c.attr_of_tagged : 0x20, size), tag, false);
        // AddEntry does not count tags, so the counter is brought in line by hand before
        // KeepTaggedOnly runs.
        if (tag) ++TaggedCount;
      }
      std::vector<Row> expected;
      uint64_t bytes = 0;
      for (Row r : AllRows())
        if (r.tagged) {
          r.tagged = 0;
          bytes += r.size;
          expected.push_back(r);
        }
      // A nonsense value shows that the directories are counted afresh and not adjusted from the
      // old figure.
      DirCount = 12345;
      KeepTaggedOnly();
      EXPECT_EQ(AllRows(), expected) << c.count << "/" << c.every;
      EXPECT_EQ(TaggedCount, 0);
      // Sizes of kept entries count whatever their attribute: in the 2,800-entry case all of the
      // survivors are directories and their sizes are still in the sum.
      EXPECT_EQ(TotalBytes, bytes);
      EXPECT_EQ(DirCount, c.attr_of_tagged == 0x10 ? int32_t(expected.size()) : 0);
    }
  });
}

// Duplicating may go one entry beyond the 2,800 at which a directory listing stops; after that the
// call leaves the list as it is.
TEST(DuplicateEntry, AppendsUpTo2801) {
  OnMachine(Root(), true, [] {
    AddNumbered(2799);
    DuplicateEntry(5, 1);    // 2799 -> 2800
    DuplicateEntry(200, 1);  // 2800 -> 2801
    DuplicateEntry(0, 1);    // refused at 2801
    EXPECT_EQ(EntryCount, 2801);
    Row copy = RowAt(2800), source = RowAt(200);
    EXPECT_EQ(copy.tagged, 1);
    EXPECT_EQ(copy.added, source.added) << "the copy keeps its source's place";
    // The tag is given by the caller and may differ from the source's, so it is levelled before
    // the whole rows are compared.
    copy.tagged = source.tagged;
    EXPECT_EQ(copy, source);
    EXPECT_EQ(RowAt(2801), Row{}) << "nothing written past 2801";
  });
}

TEST(CopyEntry, CopiesBetweenGroupsWithTheGivenTag) {
  OnMachine(Root(), true, [] {
    AddNumbered(600);
    CopyEntry(10, 590, 1);
    // The source is the slot just overwritten, so F10 at index 370 proves that the first copy
    // arrived; the tag 0 replaces the 1 it carried there.
    CopyEntry(590, 370, 0);
    Row r = RowAt(370);
    EXPECT_EQ(r.name, "F10");
    EXPECT_EQ(r.tagged, 0);
    EXPECT_EQ(RowAt(590).tagged, 1);
    // Copying overwrites an existing slot and does not lengthen the list.
    EXPECT_EQ(EntryCount, 600);
  });
}

TEST(ClearAllTags, UntagsEveryEntry) {
  OnMachine(Root(), true, [] {
    AddNumbered(500);
    for (int i = 0; i < 500; i += 2) EntryAt(i).Tagged = 1;
    // Even indexes from 0 to 498 make 250 tagged entries; writing Tagged directly does not update
    // the counter.
    TaggedCount = 250;
    ClearAllTags();
    EXPECT_EQ(TaggedCount, 0);
    for (const Row& r : AllRows()) EXPECT_EQ(r.tagged, 0);
  });
}

TEST(ResetList, EmptiesCountersAndForgetsTheMappedGroup) {
  OnMachine(Root(), true, [] {
    AddNumbered(3);
    TaggedCount = 1;
    DirCount = 2;
    TotalBytes = 3;
    ListIsDrives = true;
    ListIsSearchResult = true;
    ResetList();
    EXPECT_EQ(EntryCount, 0);
    EXPECT_EQ(TaggedCount, 0);
    EXPECT_EQ(DirCount, 0);
    EXPECT_EQ(TotalBytes, 0u);
    // With no group on record as mapped, a later access cannot take an earlier mapping for the
    // current one.
    EXPECT_EQ(CurrentGroup, kNoGroup);
    EXPECT_TRUE(ListIsDrives && ListIsSearchResult) << "the listings set the flags";
  });
}

}  // namespace
