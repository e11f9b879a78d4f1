// The FileFind dialog on the scripted machine: the band in its three modes with their own
// texts and edit steps, the options, the histories, help by mode, and F in the browser
// through a size search to the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/program.h"
#include "config/histories.h"
#include "config/ini_file.h"
#include "machine/disk/disk_faults.h"
#include "search/filefind_dialog.h"
#include "search/search_frame.h"
#include "support/browser_support.h"
#include "support/search_fixture.h"

namespace {

using namespace search_test;
using browser_test::Cells;
using browser_test::Trimmed;
using V = std::vector<std::string>;
namespace key = scripted::key;

constexpr uint8_t kEnter = 0x0D, kEsc = 0x1B;
constexpr uint8_t kCtrlF = 0x06, kCtrlS = 0x13, kCtrlT = 0x14;

struct Seen {
  std::string field, options, status;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "[" << s.field << "|" << s.options << "|" << s.status << "]";
}

Seen Look() {
  return {browser_test::Trimmed(Cells(kBand, 1, 80)), Cells(kBand + 1, 59, 80),
          browser_test::Trimmed(scripted::ScreenRow(25))};
}

const std::string kScanAll = "\xC4\xC4\xC4\xC4\xC4Scan All SubDirs\xC4";
const std::string kSelectedCurrent = "Scan Selected Current\xC4";

TEST(FileFindDialog, ModesKeepTheirTextsAndEditStepsOptionsToggle) {
  scripted::Script script;
  std::vector<Seen> seen;
  auto look = [&] { script.Then([&] { seen.push_back(Look()); }); };
  look();
  script.Text("*.c x-");  // the name field takes no blank and no "-"
  look();
  script.Key(kCtrlS).Text(">=1000 x/-:");  // the size field takes digits, blanks and signs
  look();
  script.Key(kCtrlT).Text("01/05-97 1:30.aP");  // no "." and no letters in the time field
  look();
  script.Key(kCtrlS).Key('5');  // back to the size text, the cursor at its end
  look();
  script.Key(kCtrlF).Extended(key::kAltS).Extended(key::kAltF);
  look();
  script.Key(kEsc);
  OnDrive(
      scripted::TempDir("dlg"),
      [] {
        EXPECT_EQ(OpenOnListing(FileFindDialog, 3, 4), Place(3, 4));  // Esc: nothing changes
        EXPECT_FALSE(ListIsSearchResult);
        for (const History* h : {&WildcardHistory, &SizeRangeHistory, &TimeRangeHistory})
          EXPECT_EQ((*h)[9], "");
      },
      true, script);
  const std::vector<Seen> expected = {
      {"Wild:", kScanAll, kFileFindWildPrompt},
      {"Wild:*.cx", kScanAll, kFileFindWildPrompt},
      {"Size:>=1000", kScanAll, kFileFindSizePrompt},
      {"Time:01/05-97 1:30", kScanAll, kFileFindTimePrompt},
      {"Size:>=1000 5", kScanAll, kFileFindSizePrompt},  // the blank was taken
      {"Wild:*.cx", kSelectedCurrent, kFileFindWildPrompt},
  };
  EXPECT_EQ(seen, expected);
}

TEST(FileFindDialog, BandColoursAndStartingOptionsFromTheList) {
  scripted::Script script;
  std::string options;
  uint8_t line = 0, label = 0, field = 0;
  bool cursor_shown = false;
  script
      .Then([&] {
        options = Cells(kBand + 1, 59, 80);
        line = scripted::AttrAt(1, kBand - 1);
        label = scripted::AttrAt(1, kBand);
        field = scripted::AttrAt(6, kBand);
        cursor_shown = scripted::TextCursorVisible();
      })
      .Key(kEsc);
  OnDrive(
      scripted::TempDir("dlg"), [] { OpenOnTaggedResult(FileFindDialog); }, true, script);
  EXPECT_EQ(options, kSelectedCurrent);
  EXPECT_EQ(line, 0x4E);
  EXPECT_EQ(label, 0x0F);
  EXPECT_EQ(field, 0x07);
  EXPECT_TRUE(cursor_shown);
}

std::string SizedTree() {
  std::string root = scripted::TempDir("find");
  WriteFile(root + "/small.txt", std::string(10, 'x'));
  WriteFile(root + "/big.txt", std::string(2000, 'x'));
  WriteFile(root + "/sub/deep.txt", std::string(3000, 'x'));
  return root;
}

// Enter searches by the mode that is current then; only its history takes the text.
TEST(FileFindDialog, EnterSearchesByTheCurrentModeIntoItsHistory) {
  struct Row {
    std::vector<uint8_t> mode_keys;
    std::string text;
    V names;
    const History* history;
  };
  const Row rows[] = {
      {{}, "deep", {"..", "deep.txt"}, &WildcardHistory},
      {{kCtrlS}, ">1000", {"..", "big.txt", "deep.txt"}, &SizeRangeHistory},
      {{kCtrlT}, "<01/01/80", {kNoFilesMatch}, &TimeRangeHistory},
      {{kCtrlS, kCtrlT, kCtrlS}, "=10", {"..", "small.txt"}, &SizeRangeHistory},
      {{kCtrlS}, "", {"..", "big.txt", "deep.txt", "small.txt"}, &SizeRangeHistory},
  };
  for (const Row& r : rows) {
    scripted::Script script;
    for (uint8_t k : r.mode_keys) script.Key(k);
    script.Text(r.text).Key(kEnter);
    for (int i = 0; i < 50; ++i) script.Wait(0);
    OnDrive(
        SizedTree(),
        [&] {
          ListCurrentDirectory();
          int32_t top = 2, cursor = 2;
          FileFindDialog(top, cursor);
          EXPECT_EQ(top, 0);
          EXPECT_EQ(cursor, 0);
          EXPECT_EQ(SortedNames(), r.names) << r.text;
          EXPECT_TRUE(ListIsSearchResult);
          for (const History* h : {&WildcardHistory, &SizeRangeHistory, &TimeRangeHistory})
            EXPECT_EQ((*h)[9], h == r.history ? r.text : "") << r.text;
        },
        true, script);
  }
}

// Up opens the mode's own history over the field; its text, "P" and all, is searched.
TEST(FileFindDialog, HistoriesByModeAndHelpTopicsByMode) {
  scripted::Script script;
  std::vector<std::string> rows;
  auto look = [&](int row) { script.Then([&, row] { rows.push_back(Cells(row, 1, 40)); }); };
  script.Key(kCtrlT).Extended(key::kUp);
  look(kBand);  // the picker: the newest time range on the field's row
  script.Key(kEnter);
  look(kBand);
  script.Extended(key::kF1);
  look(5);  // the first text row of the help window
  script.Key(kEsc).Key(kCtrlS).Extended(key::kF1);
  look(5);
  script.Key(kEsc).Key(kCtrlF).Extended(key::kF1);
  look(5);
  script.Key(kEsc).Key(kCtrlT).Key(kEnter);
  for (int i = 0; i < 50; ++i) script.Wait(0);
  std::string root = SizedTree();
  filelist_test::SetLocalTime(root + "/big.txt", 1997, 5, 1, 14, 30, 2);
  filelist_test::SetLocalTime(root + "/sub/deep.txt", 1997, 5, 1, 14, 30, 0);
  std::ofstream(root + "/SIFTWISE.HLP", std::ios::binary)
      << "##2\r\nname help\r\n##3\r\nsize help\r\n##4\r\ntime help\r\n";
  OnDrive(
      root,
      [] {
        IniPath = "C:\\SIFTWISE.INI";
        TimeRangeHistory[9] = ">01/05/97 2:30P <02/05/97";
        SizeRangeHistory[9] = ">5";
        ListCurrentDirectory();
        int32_t top = 0, cursor = 0;
        FileFindDialog(top, cursor);
        EXPECT_EQ(SortedNames(), (V{"..", "big.txt"}));
        EXPECT_EQ(TimeRangeHistory[9], ">01/05/97 2:30P <02/05/97");
        EXPECT_EQ(SizeRangeHistory[9], ">5");
      },
      true, script);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].substr(6, 25), ">01/05/97 2:30P <02/05/97");
  EXPECT_EQ(rows[1], PadRight("Time:>01/05/97 2:30P <02/05/97", 40));
  EXPECT_EQ(rows[2], PadRight("time help", 40));
  EXPECT_EQ(rows[3], PadRight("size help", 40));
  EXPECT_EQ(rows[4], PadRight("name help", 40));
}

// F in the browser, a size range, Enter: the files above it of the whole branch, after "..".
TEST(FileFindDialog, FInTheBrowserFindsBySize) {
  std::string root = scripted::TempDir("browse");
  WriteFile(root + "/work/small.txt", std::string(999, 'x'));
  WriteFile(root + "/work/edge.txt", std::string(1000, 'x'));
  WriteFile(root + "/work/big.txt", std::string(1001, 'x'));
  WriteFile(root + "/work/sub/deep.txt", std::string(5000, 'x'));
  scripted::Script script;
  V seen;
  script.Key(kEnter).Key('W').Key(kEnter);  // C:, then work
  script.Key('f').Key(kCtrlS).Text(">1000").Key(kEnter);
  for (int i = 0; i < 50; ++i) script.Wait(0);
  script.Then([&] {
    for (int r = 3; r <= 6; ++r) seen.push_back(browser_test::NameOnRow(r));
  });
  script.Key(kEsc);
  scripted::Config config;
  config.drives = {{'C', root, false}};
  EXPECT_EQ(scripted::Run(config, script, ProgramEntry), 0);
  ASSERT_EQ(seen.size(), 4u);
  std::sort(seen.begin() + 1, seen.end() - 1);  // unsorted: in the order they were met
  EXPECT_EQ(seen, (V{"..", "big.txt", "deep.txt", ""}));
}

// What a search through the keys left out is said on the status row once its result is
// drawn, in the status colour and in place of the counters, until the next key: here a
// directory that cannot be read and one with more matches than the list holds. A search of
// a listing the limit cut answers for the whole directory and leaves nothing to say.
TEST(FileFindDialog, TheStatusRowSaysWhatASearchLeftOut) {
  std::string root = scripted::TempDir("said");
  for (int i = 0; i < 3000; ++i) WriteFile(root + "/many/m" + std::to_string(i) + ".hit", "");
  for (int i = 0; i < 5000; ++i)
    WriteFile(root + "/big/f" + std::to_string(i) + (i % 500 == 9 ? ".hit" : ".txt"), "");
  WriteFile(root + "/closed/x.hit", "");
  struct Case {
    bool into_big;
    const char* listed;  // the status row before the search
    const char* found;   // and after it ("": the counters)
    int files;           // the counters after the next key
  } cases[] = {
      {false, "", "List Full at 2800 entries. 1 directory could not be searched.", 2799},
      {true, "List Full: 2799 of 5000 entries listed.", "", 10},
  };
  for (const Case& c : cases) {
    scripted::Script script;
    std::string listed, found, after;
    int colour = 0;
    script.Then(
        [&] { machine::FailDiskOperation(machine::DiskOperation::List, root + "/closed", 5); });
    script.Key(kEnter);  // C:
    if (c.into_big) script.Key('B').Key(kEnter);
    script.Then([&] { listed = Trimmed(scripted::ScreenRow(25)); });
    script.Key('f').Text("*.hit").Key(kEnter);
    for (int i = 0; i < 50; ++i) script.Wait(0);
    script.Then([&] {
      found = Trimmed(scripted::ScreenRow(25));
      colour = scripted::AttrAt(1, 25);
    });
    script.Extended(key::kDown).Then([&] { after = Trimmed(scripted::ScreenRow(25)); });
    script.Key(kEsc);
    scripted::Config config;
    config.drives = {{'C', root, false}};
    EXPECT_EQ(scripted::Run(config, script, ProgramEntry), 0);
    SCOPED_TRACE(c.into_big ? "in big" : "from C:\\");
    if (*c.listed) {
      EXPECT_EQ(listed, c.listed);
    }
    if (*c.found) {
      EXPECT_EQ(found, c.found);
    } else {
      EXPECT_NE(found.find("Files:" + std::to_string(c.files) + " "), std::string::npos) << found;
    }
    EXPECT_EQ(colour, 0x70);
    EXPECT_NE(after.find("Files:" + std::to_string(c.files) + " "), std::string::npos) << after;
  }
}

}  // namespace
