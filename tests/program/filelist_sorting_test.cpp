// The sort over the list in expanded memory, FinishList and the sort dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "config/ini_file.h"
#include "platform/status_row.h"
#include "support/filelist_fixture.h"
#include "support/filelist_sort_cases.h"
#include "ui/sort_dialog.h"

namespace {

using namespace filelist_test;
using namespace sort_cases;

// Runs the file list's sort, its finishing step and the sort dialog inside OnMachine, and compares
// the resulting rows, bytes, status text or screen cells with what is expected. The entry list and
// Settings are shared global state, so the QuickSort tests fill the list and set key and direction
// before they sort. Results are held against prepared orders, against neighbouring pairs and
// against a second sort on an ordinary vector. The dialog tests queue keys and screen checks in a
// Script first, which then plays while SortDialog runs.
std::string Root() {
  return scripted::TempDir("sort");
}

// Copies the records in as raw bytes, so each keeps the AddedIndex it came with, whatever slot it
// lands in. The slot at EntryCount is written before the count grows to include it.
void PutEntries(const std::vector<FileEntry>& entries) {
  ResetList();
  for (const FileEntry& e : entries) {
    std::memcpy(&EntryAt(EntryCount), &e, sizeof(FileEntry));
    ++EntryCount;
  }
}

// Each order of the tables comes out of the sort from reversed and from shuffled input.
TEST(QuickSort, EveryKeyInBothDirections) {
  OnMachine(Root(), true, [] {
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 random(7);
    for (const OrderCase& c : OrderCases()) {
      Settings.SortType = c.sort_type;
      Settings.SortAscending = c.ascending;
      std::vector<FileEntry> entries;
      for (const Item& item : c.order) entries.push_back(MakeEntry(item, uint16_t(entries.size())));
      std::vector<Row> expected;
      PutEntries(entries);
      // The expected rows are read back from the list itself, so both sides of the comparison pass
      // through AllRows.
      expected = AllRows();
      // Round 0 takes the reversed order, rounds 1 to 3 a fresh shuffle of the same entries.
      for (int round = 0; round < 4; ++round) {
        std::vector<FileEntry> input = entries;
        if (round == 0)
          std::reverse(input.begin(), input.end());
        else
          std::shuffle(input.begin(), input.end(), random);
        PutEntries(input);
        QuickSort(0, EntryCount - 1);
        EXPECT_EQ(AllRows(), expected) << c.what << " round " << round;
      }
    }
  });
}

TEST(QuickSort, UnsortedRestoresTheAddedOrder) {
  OnMachine(Root(), true, [] {
    AddNumbered(500);
    std::vector<Row> added = AllRows();
    Settings.SortType = kSortName;
    Settings.SortAscending = false;
    QuickSort(0, EntryCount - 1);
    EXPECT_NE(AllRows(), added);
    // SortAscending is still false here, so the added order has to come back regardless of the
    // direction.
    Settings.SortType = kSortUnsorted;
    QuickSort(0, EntryCount - 1);
    EXPECT_EQ(AllRows(), added);
  });
}

// A full list across every group: sorted by name and by size, each neighbour in order.
TEST(QuickSort, FullListAcrossGroups) {
  OnMachine(Root(), true, [] {
    std::mt19937 random(11);
    for (int i = 0; i < 2801; ++i) {
      std::string name = "N" + std::to_string(random() % 100000);
      bool dir = i % 10 == 0;  // directories have no size
      // The condition covers both tests: a directory, or about one file in three, gets size 0. The
      // shift by up to 7 bits takes other sizes past 32 bits, so a comparison of the low half
      // alone would misorder them.
      uint64_t size = dir || random() % 3 == 0 ? 0 : (uint64_t(random()) << (random() % 8));
      AddEntry(Record(name, "C:\\" + name, dir ? 0x10 : 0x20, size, uint32_t(random())), 0, false);
    }
    for (uint8_t key : {kSortName, kSortSize, kSortTime, kSortAscii}) {
      Settings.SortType = key;
      Settings.SortAscending = key != kSortSize;
      QuickSort(0, EntryCount - 1);
      ASSERT_EQ(EntryCount, 2801);
      for (int32_t i = 0; i + 1 < EntryCount; ++i) {
        // The earlier entry is copied out, so the comparison never holds two references into the
        // list at once.
        FileEntry a;
        std::memcpy(&a, &EntryAt(i), sizeof(a));
        // Asks only that the later entry does not belong before the earlier one, which lets equal
        // keys stand in either order.
        ASSERT_FALSE(EntryBefore(EntryAt(i + 1), a)) << "key " << int(key) << " at " << i;
      }
    }
  });
}

// The same partitioning with every swap written at once, on an ordinary array.
void PlainQuickSort(std::vector<FileEntry>& v, int left, int right) {
  // Needs left < right: for 0 and 1 the pivot index is 0 + 1 = 1, but for a single element at 0 it
  // would also be 1, past the end. The recursive calls below keep to this.
  int i = left, j = right;
  // The pivot is a copy because the swaps may move the element it was taken from.
  FileEntry pivot = v[size_t((left + right) / 2 + 1)];
  // Both scans also stop at the range's ends. With an order that contradicts itself the pivot
  // alone might not stop them, and they would run out of the range.
  do {
    while (i < right && EntryBefore(v[size_t(i)], pivot)) ++i;
    while (j > left && EntryBefore(pivot, v[size_t(j)])) --j;
    // Equal indexes still count as a swap, so i and j both step on and the loop ends.
    if (i <= j) {
      std::swap(v[size_t(i)], v[size_t(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (left < j) PlainQuickSort(v, left, j);
  if (i < right) PlainQuickSort(v, i, right);
}

// Differential: the list in expanded memory ends byte for byte as the plain sort leaves it,
// with many equal keys (their order is the partitioning's own), names alike but for case and
// far beyond their first characters, and sized directories (an order that contradicts itself
// under Size).
TEST(QuickSort, SameBytesAsThePlainPartitioning) {
  OnMachine(Root(), true, [] {
    std::mt19937 random(5);
    const char* const stems[] = {"F", "Quarterly_Report-", "QUARTERLY_REPORT-",
                                 "quarterly_report_"};
    for (uint8_t key :
         {kSortUnsorted, kSortName, kSortSize, kSortPath, kSortExtension, kSortTime, kSortAscii}) {
      for (bool ascending : {true, false}) {
        ResetList();
        for (int i = 0; i < 2000; ++i) {
          // Four stems, 40 numbers and 3 extensions give at most 480 names for 2000 entries, so
          // repeats are certain.
          std::string name =
              stems[random() % 4] + std::to_string(random() % 40) + "." + "ABC"[random() % 3];
          uint8_t attr = random() % 8 == 0 ? 0x10 : 0x20;
          AddEntry(Record(name, "C:\\" + name, attr, random() % 5, uint32_t(random() % 4)), 0,
                   false);
          // Only 300 values for 2000 entries, so the unsorted key has ties to settle as well.
          EntryAt(EntryCount - 1).AddedIndex = uint16_t(random() % 300);
        }
        // The copy is taken before either sort runs, so both start from the same bytes in the same
        // order.
        std::vector<FileEntry> plain(static_cast<size_t>(EntryCount));
        for (int32_t i = 0; i < EntryCount; ++i)
          std::memcpy(&plain[size_t(i)], &EntryAt(i), sizeof(FileEntry));
        // EntryBefore is handed nothing but two entries, so key and direction must stand in
        // Settings before both sorts.
        Settings.SortType = key;
        Settings.SortAscending = ascending;
        PlainQuickSort(plain, 0, EntryCount - 1);
        QuickSort(0, EntryCount - 1);
        for (int32_t i = 0; i < EntryCount; ++i)
          ASSERT_EQ(std::memcmp(&plain[size_t(i)], &EntryAt(i), sizeof(FileEntry)), 0)
              << "key " << int(key) << (ascending ? " up" : " down") << " at " << i;
      }
    }
  });
}

TEST(FinishList, AdjustsCaseThenSorts) {
  OnMachine(Root(), true, [] {
    AddEntry(Record("ZETA.TXT", "C:\\ZETA.TXT"), 0, false);
    AddEntry(Record("Alpha Long", "C:\\ALPHAL~1"), 0, false);
    AddEntry(Record("SUB", "C:\\SUB", 0x10), 0, false);
    FinishList();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Sub", "Alpha Long", "Zeta.txt"}));
    // The sorting text is the last one set, so the case was adjusted before the sort.
    EXPECT_EQ(LastStatus, kSortingStatus);
  });
}

TEST(FinishList, OneEntryIsNotSorted) {
  OnMachine(Root(), true, [] {
    AddEntry(Record("ONE.TXT", "C:\\ONE.TXT"), 0, false);
    FinishList();
    EXPECT_EQ(Names(), std::vector<std::string>{"One.txt"});
    EXPECT_EQ(LastStatus, kAdjustingStatus);
    ResetList();
    FinishList();
    // An empty list must stop before the sort too, or the sorting text would be left here.
    EXPECT_EQ(LastStatus, kAdjustingStatus);
  });
}

struct DialogCase {
  const char* what;
  std::vector<int> keys;  // ASCII codes; negative: an extended key's scan code
  uint8_t sort_type;
  bool ascending;
};

// Every case starts from kSortPath, so that value in the result means the key was kept. Two
// presses of O cancel out, and a letter the dialog does not know leaves it waiting for the next.
const DialogCase kDialogCases[] = {
    {"S", {'S'}, kSortSize, true},
    {"u", {'u'}, kSortUnsorted, true},
    {"N", {'N'}, kSortName, true},
    {"p", {'p'}, kSortPath, true},
    {"E", {'E'}, kSortExtension, true},
    {"a", {'a'}, kSortAscii, true},
    {"T", {'T'}, kSortTime, true},
    {"Enter", {13}, kSortPath, true},
    {"Esc", {27}, kSortPath, true},
    {"O Enter", {'O', 13}, kSortPath, false},
    {"o o Esc", {'o', 'o', 27}, kSortPath, true},
    {"ignored keys", {'x', '1', ' ', 'n'}, kSortName, true},
    {"F1 Esc S: the help closes, the dialog goes on",
     {-scripted::key::kF1, 27, 'S'},
     kSortSize,
     true},
};

TEST(SortDialog, Keys) {
  for (const DialogCase& c : kDialogCases) {
    scripted::Script script;
    for (int k : c.keys)
      if (k < 0)
        script.Extended(uint8_t(-k));
      else
        script.Key(uint8_t(k));
    OnMachine(
        Root(), true,
        [&] {
          Settings.SortType = kSortPath;
          SortDialog();
          EXPECT_EQ(Settings.SortType, c.sort_type) << c.what;
          EXPECT_EQ(Settings.SortAscending, c.ascending) << c.what;
        },
        {}, script);
  }
}

TEST(SortDialog, F1ShowsTopicTenAndEscGivesTheDialogBack) {
  std::string root = Root();
  WriteFile(fs::path(root) / "SIFTWISE.HLP", "##1\r\nbrowser\r\n##10\r\n:Sorting\r\n##11\r\n");
  scripted::Script script;
  std::string before;
  script.Then([&] { before = scripted::ScreenRow(ScreenRows / 2 - 4); })
      .Extended(scripted::key::kF1)
      .Then([&] {
        // With 25 rows t is (25 - 17) / 2 = 4, so the topic starts on row 5, and the dialog row
        // saved in before is 12 - 4 = 8.
        int t = (ScreenRows - 17) / 2;
        EXPECT_EQ(scripted::ScreenRow(t).substr(1, 4), "Help");
        EXPECT_EQ(scripted::ScreenRow(t + 1).substr(0, 8), ":Sorting");
        EXPECT_EQ(scripted::AttrAt(1, t + 1), 0x0F);
        // The text after the topic stays in view, its marker line included.
        EXPECT_EQ(scripted::ScreenRow(t + 2).substr(0, 4), "##11");
      })
      .Key(27)
      .Then([&] { EXPECT_EQ(scripted::ScreenRow(ScreenRows / 2 - 4), before); })
      .Key('N');
  OnMachine(
      root, true,
      [] {
        IniPath = "C:\\SIFTWISE.INI";
        SortDialog();
        EXPECT_EQ(Settings.SortType, kSortName);
      },
      {}, script);
}

TEST(SortDialog, DrawsTheMenuAndTheDirection) {
  scripted::Script script;
  // Kept outside the callbacks because the check after O uses the row worked out in the first one.
  int middle = 0;
  script
      .Then([&] {
        middle = ScreenRows / 2;
        EXPECT_EQ(scripted::ScreenRow(middle - 4).substr(25, 19), "Choose Sort Method:");
        // AttrAt counts columns from 1 and substr from 0, so column 26 is the title's first letter
        // at index 25.
        EXPECT_EQ(scripted::AttrAt(26, middle - 4), 0x4F);
        EXPECT_EQ(scripted::ScreenRow(middle - 2).substr(29, 6), "(S)ize");
        EXPECT_EQ(scripted::ScreenRow(middle + 4).substr(29, 15), "(T)ime Modified");
        EXPECT_EQ(scripted::ScreenRow(middle + 5).substr(44, 9), "Ascending");
        EXPECT_EQ(scripted::AttrAt(45, middle + 5), 0x4B);
      })
      .Key('O')
      .Then([&] { EXPECT_EQ(scripted::ScreenRow(middle + 5).substr(44, 9), "Decending"); })
      .Key(27);
  OnMachine(
      Root(), true,
      [] {
        // Esc keeps the key but the list is finished again in the new direction.
        AddNumbered(3);
        Settings.SortType = kSortName;
        FinishList();
        EXPECT_EQ(Names(), (std::vector<std::string>{"F0", "F1", "F2"}));
        // The script presses O and then Esc; the names turn round without another FinishList call
        // from this test.
        SortDialog();
        EXPECT_EQ(Names(), (std::vector<std::string>{"F2", "F1", "F0"}));
      },
      {}, script);
}

}  // namespace
