// The list view drawn straight from a list built by hand: the columns and colours of an
// entry row, colours by extension, the header, the scroll bar's thumb and the counters.
#include <gtest/gtest.h>

#include "app/browser_loop.h"
#include "filelist/listing.h"
#include "support/browser_support.h"
#include "ui/keys.h"

namespace {

using namespace browser_test;
using scripted::AttrAt;
using scripted::CharAt;

TEST(BrowserListView, EntryRowColumnsAndColours) {
  OnMachine([] {
    Add("..", ">", kAttrDirectory);
    Add("Sub", "C:\\SUB", kAttrDirectory, 0, Packed(1997, 3, 5, 0, 30, 0));
    Add("Report.txt", "C:\\REPORT.TXT", kAttrArchive, 8192, Packed(1997, 3, 5, 13, 5, 0));
    Add("Empty.dat", "C:\\EMPTY.DAT", kAttrArchive, 0, 0);
    EntryAt(2).Tagged = 1;
    TaggedCount = 1;
    DrawList(0, 2);
  });
  // The cursor row (entry 2, row 5): blue background, each field in its colour.
  EXPECT_EQ(HighlightedRows(), std::vector<int>{5});
  EXPECT_EQ(CharAt(1, 5), 0xF9);
  EXPECT_EQ(AttrAt(1, 5), 0x1B);
  EXPECT_EQ(Cells(5, 2, 11), "Report.txt");
  EXPECT_EQ(AttrAt(2, 5), 0x17);
  EXPECT_EQ(Cells(5, 59, 64), "01:05P");
  EXPECT_EQ(AttrAt(59, 5), 0x1C);
  EXPECT_EQ(Cells(5, 65, 65), " ");
  EXPECT_EQ(Cells(5, 66, 74), "05MAR1997");
  EXPECT_EQ(AttrAt(66, 5), 0x14);
  EXPECT_EQ(Cells(5, 76, 79), "8.0K");
  EXPECT_EQ(AttrAt(76, 5), 0x1A);
  // Other rows on black; directories in white with no size; a file of size 0 shows it.
  EXPECT_EQ(AttrAt(2, 4), 0x0F);
  EXPECT_EQ(Cells(4, 1, 4), " Sub");
  EXPECT_EQ(Cells(4, 59, 79), "00:30A 05MAR1997     ");
  EXPECT_EQ(AttrAt(2, 6), 0x07);
  EXPECT_EQ(Cells(6, 59, 79), std::string(17, ' ') + "  0b");  // no valid stamp: blanks
  // Below the last entry: 79 blanks on black.
  EXPECT_EQ(Cells(7, 1, 79), std::string(79, ' '));
  EXPECT_EQ(AttrAt(40, 7), 0x00);
  // The header holds the cursor entry's path.
  EXPECT_EQ(Trimmed(scripted::ScreenRow(2)), "C:\\REPORT.TXT");
  EXPECT_EQ(AttrAt(1, 2), 0x70);
  EXPECT_EQ(AttrAt(80, 2), 0x70);
}

TEST(BrowserListView, HeaderOfDriveAndOfTheRootsParentEntry) {
  std::string drive_header, parent_header;
  OnMachine([&] {
    Settings.ComputerName = "Office PC";
    Add("(C:) Work", "C:\\", kAttrVolume, 5ull << 30);
    Add("..", ">", kAttrDirectory);
    DrawList(0, 0);
    drive_header = scripted::ScreenRow(2);
    DrawList(0, 1);
    parent_header = scripted::ScreenRow(2);
    // A computer name longer than the row stays on the header row.
    Settings.ComputerName = std::string(100, 'N');
    DrawList(0, 1);
  });
  EXPECT_EQ(Trimmed(drive_header), "C:\\");
  EXPECT_EQ(Trimmed(parent_header), "Office PC");
  EXPECT_EQ(scripted::ScreenRow(2), std::string(80, 'N'));
  EXPECT_EQ(Cells(4, 1, 3), " ..");
  EXPECT_EQ(Cells(3, 76, 79), "5.3G");  // a drive's free bytes past 4 GiB
}

TEST(BrowserListView, ColoursByExtension) {
  struct Case {
    std::vector<ColourRow> table;
    std::string path;
    uint8_t attr;
  };
  const Case cases[] = {
      {{}, "C:\\README.TXT", 0x07},
      {{{"txt", 14}}, "C:\\README.TXT", 0x0E},
      {{{"txt", 14}, {"TXT", 3}}, "C:\\README.TXT", 0x03},  // the last matching row wins
      {{{"TXT", 3}, {"doc", 9}}, "C:\\README.TXT", 0x03},
      {{{"HTM", 12}}, "C:\\PAGE.HTML", 0x0C},  // the extension is cut to four characters
      {{{"HTML", 12}}, "C:\\PAGE.HTML", 0x07},
      {{{"c", 20}}, "C:\\MAIN.C", 0x84},  // above 15: the low bits, blinking
      {{{"TXT", 14}}, "C:\\README", 0x07},
      {{{"", 14}}, "C:\\README", 0x07},
  };
  for (const Case& c : cases) {
    OnMachine([&] {
      FileColourCount = int(c.table.size());
      for (size_t i = 0; i < c.table.size(); ++i) FileColourTable[i] = c.table[i];
      Add("x", c.path);
      Add("Dir.txt", "C:\\DIR.TXT", kAttrDirectory);  // directories are never looked up
      DrawList(0, 1);
    });
    EXPECT_EQ(AttrAt(2, 3), c.attr) << c.path << " with " << c.table.size() << " rows";
    EXPECT_EQ(AttrAt(2, 4), 0x1F);
  }
}

TEST(BrowserListView, ScrollBarThumb) {
  struct Case {
    int entries, top;
    int first, last;  // rows of the thumb; first > last: none
  };
  const Case cases[] = {
      {100, 0, 4, 8},     // L = 22 x 20 div 100 = 4, P = 0
      {100, 78, 19, 23},  // P = 20 x 78 div 100 = 15
      {5, 0, 4, 23},      // a short list: the thumb covers the whole track
      {0, 0, 1, 0},       // an empty list: the track without a thumb
  };
  for (const Case& c : cases) {
    OnMachine([&] {
      AddNumbered(c.entries);
      DrawList(c.top, c.top);
    });
    EXPECT_EQ(CharAt(80, 3), 0x1E);
    EXPECT_EQ(AttrAt(80, 3), 0x0F);
    EXPECT_EQ(CharAt(80, 24), 0x1F);
    for (int row = 4; row <= 23; ++row) {
      bool thumb = row >= c.first && row <= c.last;
      EXPECT_EQ(CharAt(80, row), thumb ? 0xDB : 0xB0)
          << c.entries << "@" << c.top << " row " << row;
      EXPECT_EQ(AttrAt(80, row), thumb ? 0x07 : 0x08);
    }
  }
}

TEST(BrowserListView, StatusRowCounters) {
  OnMachine([] {
    Add("..", ">", kAttrDirectory);
    Add("A", "C:\\A", kAttrDirectory);
    Add("B", "C:\\B", kAttrDirectory);
    for (int i = 0; i < 7; ++i) Add("f" + std::to_string(i), "C:\\F" + std::to_string(i));
    TotalBytes = 1500000;
    EntryAt(4).Tagged = EntryAt(5).Tagged = 1;
    TaggedCount = 2;
    DrawList(0, 0);
  });
  std::string row = scripted::ScreenRow(25);
  EXPECT_EQ(row.substr(0, 35), " Dirs:3    Files:7    Selected:2   ");
  EXPECT_EQ(row.substr(69), "Total:1.5M ");
  EXPECT_EQ(AttrAt(2, 25), 0x74);
  EXPECT_EQ(AttrAt(7, 25), 0x70);
  EXPECT_EQ(AttrAt(23, 25), 0x74);
  EXPECT_EQ(AttrAt(32, 25), 0x70);
  EXPECT_EQ(AttrAt(70, 25), 0x74);
  EXPECT_EQ(AttrAt(80, 25), 0x70);
}

}  // namespace

namespace {

// A path wider than the header row shows its end, which names the place.
TEST(BrowserListView, AWidePathShowsItsEndInTheHeader) {
  const std::string path = "C:\\" + std::string(240, 'D') + "\\BOTTOM\\FILE.TXT";
  OnMachine([&] {
    Add("file.txt", path);
    DrawList(0, 0);
  });
  EXPECT_EQ(scripted::ScreenRow(2), "..." + path.substr(path.size() - 77));
}

// A listing the limit cut names both numbers in place of the counters, in the status colour,
// until the next key or mouse action; one that the list holds whole shows the counters.
TEST(BrowserListView, AListingCutByTheLimitSaysSoUntilTheNextAction) {
  struct Case {
    int files;
    bool by_mouse;
    const char* shown;  // "" : the counters
  } cases[] = {{5000, false, "List Full: 2799 of 5000 entries listed."},
               {5000, true, "List Full: 2799 of 5000 entries listed."},
               {2799, false, ""}};
  for (const Case& c : cases) {
    std::string root = scripted::TempDir("cut");
    for (int i = 0; i < c.files; ++i) filelist_test::WriteFile(root + "/f" + std::to_string(i), "");
    scripted::Config config = WithDriveC();
    config.drives = {{'C', root, false}};
    scripted::Script script;
    std::string shown, after;
    int colour = 0;
    script.Then([&] {
      shown = Trimmed(scripted::ScreenRow(kRows));
      colour = scripted::AttrAt(1, kRows);
    });
    // A press on the title row does nothing else; it is given twice, since the pointer's move
    // gives a time slice, which takes one step of the script.
    if (c.by_mouse)
      script.Mouse(40, 1, 1).Mouse(40, 1, 1);
    else
      script.Extended(keys::kDown);
    script.Then([&] { after = Trimmed(scripted::ScreenRow(kRows)); });
    if (c.by_mouse) script.Mouse(40, 1, 0);
    script.Key(keys::kEsc);
    OnBrowser([] { ListCurrentDirectory(); }, script, config);
    SCOPED_TRACE(std::to_string(c.files) + (c.by_mouse ? " mouse" : " key"));
    if (*c.shown)
      EXPECT_EQ(shown, c.shown);
    else
      EXPECT_NE(shown.find("Files:2799"), std::string::npos) << shown;
    EXPECT_EQ(colour, 0x70);
    EXPECT_NE(after.find("Files:2799"), std::string::npos) << after;
  }
}

}  // namespace
