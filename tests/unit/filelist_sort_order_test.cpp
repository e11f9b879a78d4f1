// The orderings of the sort, name case adjustment and the character comparisons.
#include <gtest/gtest.h>

#include "config/settings.h"
#include "support/filelist_sort_cases.h"

namespace {

using namespace sort_cases;

// Settings is shared state that the orderings read and that no test restores, so the comparison
// tests set the fields they depend on before comparing.
void UseKey(uint8_t sort_type, bool ascending) {
  Settings.SortType = sort_type;
  Settings.SortAscending = ascending;
}

// Every earlier entry of a table goes before every later one, and never the other way.
TEST(EntryBefore, EveryKeyInBothDirections) {
  for (const OrderCase& c : OrderCases()) {
    UseKey(c.sort_type, c.ascending);
    for (size_t i = 0; i < c.order.size(); ++i)
      for (size_t j = i + 1; j < c.order.size(); ++j) {
        // The added indexes are crossed: x, expected first, gets the larger one. For i = 0 and j =
        // 1, x is added as 1 and y as 0, so an ordering that merely followed the added index would
        // fail here.
        FileEntry x = MakeEntry(c.order[i], uint16_t(j)), y = MakeEntry(c.order[j], uint16_t(i));
        EXPECT_TRUE(EntryBefore(x, y))
            << c.what << ": " << c.order[i].name << " before " << c.order[j].name;
        EXPECT_FALSE(EntryBefore(y, x))
            << c.what << ": " << c.order[j].name << " not before " << c.order[i].name;
      }
  }
}

TEST(EntryBefore, UnsortedFollowsTheAddedIndexInBothDirections) {
  // Types 7 and 200 must behave exactly like kSortUnsorted.
  for (uint8_t type : {kSortUnsorted, uint8_t(7), uint8_t(200)})
    for (bool ascending : {true, false}) {
      UseKey(type, ascending);
      // Index 2 puts the file before the directory with index 5 in both directions, so neither the
      // directory attribute nor SortAscending counts here. The parent has the largest index, 9,
      // and must still come first.
      FileEntry dir = MakeEntry({"B", kDir}, 5), file = MakeEntry({"A"}, 2);
      FileEntry parent = MakeEntry({"..", kDir}, 9);
      EXPECT_TRUE(EntryBefore(file, dir)) << int(type);
      EXPECT_FALSE(EntryBefore(dir, file)) << int(type);
      EXPECT_TRUE(EntryBefore(parent, file)) << "the parent leads even here";
      EXPECT_FALSE(EntryBefore(file, parent));
      // A sort needs a strict ordering, so even the entry that leads all others is not before
      // itself.
      EXPECT_FALSE(EntryBefore(parent, parent));
    }
}

// Case is ignored, so "abc" and "ABC" tie and neither is before the other. Signs go before digits
// and digits before letters, which puts "_X" ahead of "1.TXT". Descending order also reverses the
// prefix rule: "ABC" then precedes "AB".
TEST(NameBefore, Weights) {
  struct Case {
    const char *a, *b;
    bool ascending, before;
  } cases[] = {
      {"a", "B", true, true},      {"B", "a", true, false},     {"abc", "ABC", true, false},
      {"ABC", "abc", true, false}, {"_X", "1.TXT", true, true}, {"1", "A", true, true},
      {"9", "a", true, true},      {"\x80", "0", true, true},   {" ", "!", true, true},
      {"AB", "ABC", true, true},   {"AB", "ABC", false, false}, {"ABC", "AB", false, true},
      {"", "A", true, true},       {"", "", true, false},       {"Z", "\xFF", true, false},
  };
  for (const Case& c : cases) {
    Settings.SortAscending = c.ascending;
    EXPECT_EQ(NameBefore(c.a, c.b), c.before) << c.a << " / " << c.b << " asc " << c.ascending;
  }
}

// Unlike NameBefore, this compares plain codes after upper-casing. "_" is 5Fh, so it follows "1"
// (31h) and "Z" (5Ah). It also follows "a", which counts as 41h and not as 61h.
TEST(AsciiBefore, UpperCasedCodes) {
  struct Case {
    const char *a, *b;
    bool ascending, before;
  } cases[] = {
      {"1.TXT", "_X", true, true}, {"_X", "1.TXT", true, false}, {"a", "B", true, true},
      {"Z", "_", true, true},      {"_", "a", true, false},      {"a", "B", false, false},
      {"B", "a", false, true},     {"ab", "AB", true, false},    {"A", "AB", true, true},
  };
  for (const Case& c : cases) {
    Settings.SortAscending = c.ascending;
    EXPECT_EQ(AsciiBefore(c.a, c.b), c.before) << c.a << " / " << c.b << " asc " << c.ascending;
  }
}

// The first character and any letter after "_", "-" or a blank are upper case, the rest lower
// case. A dot starts no new word, so extensions end up lower case. A leading digit or high byte
// uses up the first place, hence "1abc".
TEST(MixedCase, Table) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"README.TXT", "Readme.txt"},
      {"MY_FILE.DOC", "My_File.doc"},
      {"A-B C", "A-B C"},
      {"x-y", "X-Y"},
      {"1ABC", "1abc"},
      {"", ""},
      {"\x8E\x41", "\x8E\x61"},
      {"..", ".."},
      {"A__B", "A__B"},
  };
  for (const Case& c : cases) EXPECT_EQ(MixedCase(c.in), c.out) << c.in;
}

// Only a name that is the entry's own 8.3 name is rewritten.
TEST(AdjustNameCase, Table) {
  // The name must equal the last part of the path exactly, case included: "readme.txt" against
  // README.TXT stays, and so does "PAGE.HTML" against PAGE.HTM. A drive label has no such part in
  // "C:\\" and is kept.
  struct Case {
    const char *name, *path, *out;
  } cases[] = {
      {"README.TXT", "C:\\README.TXT", "Readme.txt"},
      {"MY_FILE.DOC", "C:\\DIR\\MY_FILE.DOC", "My_File.doc"},
      {"Program Files", "C:\\PROGRA~1", "Program Files"},
      {"readme.txt", "C:\\README.TXT", "readme.txt"},
      {"SRC", "C:\\PROJECTS\\SRC", "Src"},
      {"..", "C:\\SUB\\..", ".."},
      {"PAGE.HTML", "C:\\PAGE.HTM", "PAGE.HTML"},
      {"(C:) My-Disk", "C:\\", "(C:) My-Disk"},
  };
  for (const Case& c : cases) {
    FileEntry e = MakeEntry({c.name, 0x20, 0, 0, c.path}, 0);
    AdjustNameCase(e);
    EXPECT_EQ(FieldText(e.LongName), c.out) << c.name;
  }
}

}  // namespace
