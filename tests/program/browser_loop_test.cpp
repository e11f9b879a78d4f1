// The browser loop on lists built by hand: moving with the keys and the mouse, the range
// rules, tagging in every way the key map offers, and the redraw after a command.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "config/ini_file.h"
#include "filelist/file_entry.h"
#include "support/browser_support.h"

namespace {

using namespace browser_test;
namespace key = scripted::key;

// Collects the indexes from the Tagged flags themselves, not from TaggedCount, so a test can hold
// the flags and the Selected: figure on the status row against each other.
std::set<int> TaggedIndexes() {
  std::set<int> out;
  for (int32_t i = 0; i < EntryCount; ++i)
    if (EntryAt(i).Tagged) out.insert(i);
  return out;
}

// Each path repeats the name in its own case, so the header, which shows the cursor entry's path,
// tells a test which entry the cursor is on.
void AddNamed(const std::vector<std::string>& names) {
  for (const std::string& n : names) Add(n, "C:\\" + n);
}

TEST(BrowserLoop, MovingWithTheKeys) {
  struct Case {
    const char* what;
    int entries;
    std::vector<uint8_t> scans;
    View view;
  };
  // The view has 22 rows (3 to 24), so with 100 entries the last full view starts at 100 - 22 =
  // 78. The first PgDn only reaches the view's last row, entry 21; the second moves top and cursor
  // by 21, to 21 and 42. PgUp mirrors this: from the top row it goes to 78 - 21 = 57.
  const Case cases[] = {
      {"Down three times", 100, {key::kDown, key::kDown, key::kDown}, {0, 3}},
      {"Up at the top", 100, {key::kUp}, {0, 0}},
      {"PgDn: the last row of the view", 100, {key::kPgDn}, {0, 21}},
      {"PgDn twice: 21 further", 100, {key::kPgDn, key::kPgDn}, {21, 42}},
      {"End: the last entry, a full view", 100, {key::kEnd}, {78, 99}},
      {"Ctrl+PgDn as End", 100, {key::kCtrlPgDn}, {78, 99}},
      {"End, PgUp: the top of the view", 100, {key::kEnd, key::kPgUp}, {78, 78}},
      {"End, PgUp twice: a page up", 100, {key::kEnd, key::kPgUp, key::kPgUp}, {57, 57}},
      {"End, Home", 100, {key::kEnd, key::kHome}, {0, 0}},
      {"End, Ctrl+PgUp", 100, {key::kEnd, key::kCtrlPgUp}, {0, 0}},
      {"Down past the view scrolls by one", 100, std::vector<uint8_t>(22, key::kDown), {1, 22}},
      {"a short list keeps top 0", 10, {key::kEnd}, {0, 9}},
      {"PgDn on a short list", 10, {key::kPgDn}, {0, 9}},
      {"Down at the end", 10, {key::kEnd, key::kDown}, {0, 9}},
  };
  for (const Case& c : cases) {
    View seen;
    scripted::Script script;
    for (uint8_t scan : c.scans) script.Extended(scan);
    // The callback runs between the last key and Esc, while the loop still has the list on the
    // screen.
    script.Then([&] { seen = NumberedView(); }).Key(0x1B);
    EXPECT_EQ(OnBrowser([&] { AddNumbered(c.entries); }, script), 0);
    EXPECT_EQ(seen, c.view) << c.what;
  }
}

TEST(BrowserLoop, SpaceTogglesAndMovesDownButNotPastTheLastEntry) {
  scripted::Script script;
  std::set<int> tagged;
  int selected = -1;
  View view;
  // Space moves on after toggling, so two of them leave the cursor on entry 2; Up goes back to 1,
  // which the third Space untags.
  script.Key(' ').Key(' ').Extended(key::kUp).Key(' ');  // tags 0 and 1, then untags 1
  script.Extended(key::kEnd).Key(' ').Then([&] {
    tagged = TaggedIndexes();
    selected = StatusFigure("Selected:");
    view = NumberedView();
  });
  script.Key(0x1B);
  OnBrowser([] { AddNumbered(30); }, script);
  EXPECT_EQ(tagged, (std::set<int>{0, 29}));
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(view, (View{8, 29}));
  // With top at 30 - 22 = 8, entry 29 is drawn on row 3 + 29 - 8 = 24.
  EXPECT_EQ(scripted::CharAt(1, 24), 0xF9);  // the last entry's tag mark
}

TEST(BrowserLoop, ShiftedInitialsFindTheNextEntryAndWrap) {
  const std::vector<std::string> names = {"10", "Apple", "1b", "Hat", "1d", "apricot"};
  struct Case {
    std::vector<uint8_t> keys;  // characters typed with Shift
    std::string header;
  };
  // On a US keyboard '!' is Shift+1 and looks for names starting with 1; '@' is Shift+2, and no
  // name here starts with 2. The search begins after the cursor: from entry 0 the first '!' finds
  // entry 2, the second entry 4, and the third wraps round to 0.
  const Case cases[] = {
      {{'!'}, "C:\\1b"},
      {{'!', '!'}, "C:\\1d"},
      {{'!', '!', '!'}, "C:\\10"},  // none after the cursor: from the top again
      {{'A', 'A'}, "C:\\apricot"},  // letters compared in upper case
      {{'A', 'A', 'A'}, "C:\\Apple"},
      {{'Z'}, "C:\\10"},  // none at all: the cursor stays
      {{'@'}, "C:\\10"},
  };
  for (const Case& c : cases) {
    scripted::Script script;
    std::string header;
    for (uint8_t k : c.keys) script.Key(k);
    script.Then([&] { header = Header(); }).Key(0x1B);
    OnBrowser([&] { AddNamed(names); }, script);
    EXPECT_EQ(header, c.header) << c.keys.size() << " x " << char(c.keys[0]);
  }
  // Shift with an extended key is no initial, though Up's scan code is an "H".
  scripted::Script script;
  std::string header;
  script.Extended(key::kDown).Extended(key::kUp, key::kLeftShift);
  script.Then([&] { header = Header(); }).Key(0x1B);
  OnBrowser([&] { AddNamed(names); }, script);
  // Apple is where Down left the cursor. Taken as a plain Up the key would lead to 10, taken as an
  // initial to Hat, so this result rules out both.
  EXPECT_EQ(header, "C:\\Apple");
}

TEST(BrowserLoop, CtrlShiftChordTagsByInitialAndJumpsToTheFirst) {
  scripted::Script script;
  std::set<int> tagged;
  int selected = -1;
  std::string header;
  // End puts the cursor on mint, itself a match, so the header shows whether the chord really
  // jumps to the first match or just stays.
  script.Extended(key::kEnd).Chord('m').Then([&] {
    tagged = TaggedIndexes();
    selected = StatusFigure("Selected:");
    header = Header();
  });
  script.Chord('q').Then([&] { EXPECT_EQ(Header(), "C:\\Mango"); });  // no Q: nothing
  script.Key(0x1B);
  OnBrowser(
      [] {
        AddNamed({"apple", "Mango", "melon", "Zoo", "mint"});
        EntryAt(2).Tagged = 1;  // already tagged: stays tagged, not counted twice
        TaggedCount = 1;
      },
      script);
  EXPECT_EQ(tagged, (std::set<int>{1, 2, 4}));
  EXPECT_EQ(selected, 3);
  EXPECT_EQ(header, "C:\\Mango");
}

TEST(BrowserLoop, TagKeys) {
  // 0 "..", 1 dir, 2 drive, 3 and 4 files; entries 1 and 3 tagged beforehand.
  struct Case {
    const char* what;
    uint8_t key;
    std::set<int> tagged;
  };
  // The drive, entry 2, is neither a directory nor a file here: Ctrl+D and Ctrl+F pass it over,
  // while Ctrl+A and Tab reach it. The parent entry does count as a directory. Ctrl+D and Ctrl+F
  // keep earlier tags, which is why 3 stays in the one set and 1 in the other.
  const Case cases[] = {
      {"Ctrl+A tags all", 0x01, {0, 1, 2, 3, 4}},
      {"Tab inverts", 0x09, {0, 2, 4}},
      {"Ctrl+D adds the directories", 0x04, {0, 1, 3}},
      {"Ctrl+F adds the files", 0x06, {1, 3, 4}},
      {"Ctrl+U clears", 0x15, {}},
  };
  for (const Case& c : cases) {
    scripted::Script script;
    std::set<int> tagged;
    int selected = -1;
    script.Key(c.key).Then([&] {
      tagged = TaggedIndexes();
      selected = StatusFigure("Selected:");
    });
    script.Key(0x1B);
    OnBrowser(
        [] {
          Add("..", ">", kAttrDirectory);
          Add("Dir", "C:\\DIR", kAttrDirectory);
          Add("(D:) Disk", "D:\\", kAttrVolume);
          Add("a.txt", "C:\\A.TXT");
          Add("b.txt", "C:\\B.TXT");
          EntryAt(1).Tagged = EntryAt(3).Tagged = 1;
          // The flags above are written directly, so the count has to be set by hand to agree with
          // them before the loop starts.
          TaggedCount = 2;
        },
        script);
    EXPECT_EQ(tagged, c.tagged) << c.what;
    EXPECT_EQ(selected, int(c.tagged.size())) << c.what;  // the counter kept in step, redrawn
  }
}

TEST(BrowserLoop, CursorFollowsThePointerAndThePointerTheKeys) {
  scripted::Script script;
  View hovered, moved;
  int pointer_row = 0;
  Point(script, 10, 8).Then([&] { hovered = NumberedView(); });
  script.Extended(key::kDown).Then([&] {
    moved = NumberedView();
    pointer_row = MouseY;
  });
  script.Key(0x1B);
  OnBrowser([] { AddNumbered(50); }, script);
  EXPECT_EQ(hovered, (View{0, 5}));
  EXPECT_EQ(moved, (View{0, 6}));
  // Row 8 was entry 8 - 3 = 5; Down leads to entry 6 on row 3 + 6 = 9, and the pointer has to land
  // there without any scripted mouse movement.
  EXPECT_EQ(pointer_row, 9);
}

TEST(BrowserLoop, PointerBelowTheLastEntryStaysOnIt) {
  scripted::Script script;
  View view;
  Point(script, 10, 20).Then([&] { view = NumberedView(); });
  script.Key(0x1B);
  OnBrowser([] { AddNumbered(5); }, script);
  // Row 20 would be entry 17, so the cursor is held at the last index, 4.
  EXPECT_EQ(view, (View{0, 4}));
}

TEST(BrowserLoop, ClicksOnTheList) {
  scripted::Script script;
  std::set<int> tagged;
  View view;
  // Row 6 is entry 6 - 3 = 3. Space tags it and steps to entry 4, whose row is the 7 passed last.
  Click(script, 10, 6, 2, 7).Then([&] {  // right: Space on entry 3
    tagged = TaggedIndexes();
    view = NumberedView();
  });
  script.Key(0x1B);
  OnBrowser([] { AddNumbered(50); }, script);
  EXPECT_EQ(tagged, (std::set<int>{3}));
  EXPECT_EQ(view.cursor, 4);
}

TEST(BrowserLoop, HeldButtonsScrollOneEntryPerPass) {
  struct Case {
    const char* what;
    int column, row;
    uint16_t buttons;
    int passes;
    View view;
  };
  // The cursor moves one entry per pass and the top follows only when it must: 25 passes down give
  // cursor 25 and top 25 - 21 = 4, while 3 passes up from 29 give 26 with top still at 8. Further
  // passes at either end of the list change nothing.
  const Case cases[] = {
      {"right on the status row", 10, 25, 2, 5, {0, 5}},
      {"right on the status row, to the end", 10, 25, 2, 40, {8, 29}},
      {"left on the down arrow", 80, 24, 1, 25, {4, 25}},
      {"left on the up arrow from the end", 80, 3, 1, 3, {8, 26}},
      {"right on the title row from the end", 10, 1, 2, 40, {0, 0}},
      {"left on the list's last column is no scroll", 79, 25, 1, 5, {0, 0}},
  };
  for (const Case& c : cases) {
    scripted::Script script;
    View view;
    // True for the two upward cases, on rows 3 and 1; the cases on rows 24 and 25 start from entry
    // 0.
    bool from_end = c.view.cursor < 29 && c.row != 25 && c.row != 24;
    if (from_end) script.Extended(key::kEnd);
    Point(script, c.column, c.row, c.buttons);
    // The Point that presses the button already makes the first pass, hence one fewer here.
    Pass(script, c.passes - 1);
    Point(script, c.column, c.row, 0).Then([&] { view = NumberedView(); });
    script.Key(0x1B);
    OnBrowser([] { AddNumbered(30); }, script);
    EXPECT_EQ(view, c.view) << c.what;
  }
}

TEST(BrowserLoop, ThumbSetsTheViewProportionally) {
  struct Case {
    int row;
    View view;
  };
  // The track is rows 4 to 23, 20 in all, and the row's offset from 4 picks the entry; 11 less is
  // the top, which centres the cursor in the view. For row 23 that is 100 x 19 div 20 = 95, and 95
  // - 11 = 84, beyond the last full top of 78.
  const Case cases[] = {
      {14, {39, 50}},  // 100 x 10 div 20 - 11 = 39, cursor 39 + 11
      {4, {0, 0}},     // top -11, cursor 0; the range rules make top 0
      {23, {78, 95}},  // top 84, cursor 95: top comes back to the last full view
  };
  for (const Case& c : cases) {
    scripted::Script script;
    View view;
    Point(script, 80, c.row, 1);
    // The position depends on the row alone, so holding the button for more passes must not move
    // the view any further.
    Pass(script, 2);
    script.Then([&] { view = NumberedView(); });
    Point(script, 80, c.row, 0).Key(0x1B);
    OnBrowser([] { AddNumbered(100); }, script);
    EXPECT_EQ(view, c.view) << "row " << c.row;
  }
}

TEST(BrowserLoop, CommandsOnAnEmptyListDoNothingAndTheViewIsBlanked) {
  scripted::Config config;
  config.drives = {};  // no drive at all: the drive list is empty
  config.floppies = 0;
  scripted::Script script;
  std::string row3;
  // Takes the Files: figure; starting at -1 keeps a callback that never ran from passing for the
  // expected 0.
  int dirs = -1;
  // Shows that row 3 held an entry first, so the blanks found there later come from the redraw.
  script.Then([&] { EXPECT_EQ(NameOnRow(3), "E0"); });
  script.Extended(key::kCtrlHome).Then([&] {
    row3 = scripted::ScreenRow(3);
    dirs = StatusFigure("Files:");
  });
  // Space, Enter, Ctrl+Enter, Del, Backspace and End each meet a list with no entry under the
  // cursor; the loop must survive them all and still leave with 0 on Esc.
  script.Key(' ').Key(0x0D).Key(0x0A).Extended(key::kDel).Key(0x08).Extended(key::kEnd);
  script.Key(0x1B);
  EXPECT_EQ(OnBrowser([] { AddNumbered(3); }, script, config), 0);
  // Only 79 columns are compared because column 80 belongs to the scroll bar.
  EXPECT_EQ(row3.substr(0, 79), std::string(79, ' '));
  EXPECT_EQ(dirs, 0);
  EXPECT_EQ(EntryCount, 0);
  EXPECT_EQ(TaggedCount, 0);
}

// Ctrl+Home lists the drives from any list but the drive list itself: a search started from
// the drive list keeps the drive-list flag beside its own.
TEST(BrowserLoop, CtrlHomeListsTheDrivesFromASearchOfThem) {
  struct Case {
    const char* what;
    bool drives, search;
    bool relisted;
  };
  const Case cases[] = {
      {"a directory", false, false, true},
      {"a search of a directory", false, true, true},
      {"a search of the drive list", true, true, true},
      {"the drive list", true, false, false},
  };
  for (const Case& c : cases) {
    scripted::Script script;
    script.Extended(key::kDown).Extended(key::kCtrlHome);
    bool drives = false, search = true;
    std::string first;
    script.Then([&] {
      drives = ListIsDrives;
      search = ListIsSearchResult;
      first = NameOnRow(3);
    });
    script.Key(0x1B);
    OnBrowser(
        [&] {
          AddNumbered(3);
          ListIsDrives = c.drives;
          ListIsSearchResult = c.search;
        },
        script);
    EXPECT_TRUE(drives) << c.what;
    EXPECT_FALSE(search) << c.what;
    EXPECT_EQ(first.rfind("(C:)", 0) == 0, c.relisted) << c.what << ": " << first;
  }
}

TEST(BrowserLoop, F1ShowsTopicOneAndEscGivesTheScreenBack) {
  scripted::Config config = WithDriveC();
  // Topic 10 stands before topic 1, so a lookup that matched only the start of the number would
  // stop at ##10 and show its text. Binary mode keeps the CR LF pairs exactly as written.
  std::ofstream(config.drives[0].root + "/SIFTWISE.HLP", std::ios::binary)
      << "##10\r\nsort\r\n##1\r\n:The browser\r\n";
  std::vector<std::string> before, after;
  // Keeps the text of the rows only, so the comparison at the end says nothing about colours.
  auto screen = [](std::vector<std::string>& rows) {
    for (int r = 1; r <= kRows; ++r) rows.push_back(scripted::ScreenRow(r));
  };
  scripted::Script script;
  script.Then([&] { screen(before); }).Extended(key::kF1).Then([] {
    EXPECT_EQ(scripted::ScreenRow(4).substr(1, 4), "Help");
    EXPECT_EQ(Trimmed(scripted::ScreenRow(5)), ":The browser");
    EXPECT_EQ(Trimmed(scripted::ScreenRow(6)), "");
  });
  // The first Esc closes the help and the second leaves the browser, so the screen is read between
  // the two.
  script.Key(0x1B).Then([&] { screen(after); }).Key(0x1B);
  EXPECT_EQ(OnBrowser(
                [] {
                  IniPath = "C:\\SIFTWISE.INI";
                  AddNumbered(30);
                },
                script, config),
            0);
  EXPECT_EQ(after, before);
}

}  // namespace

namespace {

// A click acts on the entry under the pointer, also after the keys moved the cursor (and
// the driver's position with it) while the pointer stayed where it was.
TEST(BrowserLoop, AClickActsWhereThePointerIs) {
  scripted::Script script;
  std::set<int> tagged;
  Point(script, 10, 8);                              // the cursor on entry 5
  script.Extended(key::kDown).Extended(key::kDown);  // entry 7; the pointer has not moved
  script.Mouse(10, 8, 2);                            // right press where the pointer still is
  Pass(script).Then([&] { tagged = TaggedIndexes(); });
  script.Mouse(10, 8, 0);
  script.Key(0x1B);
  OnBrowser([] { AddNumbered(50); }, script);
  EXPECT_EQ(tagged, (std::set<int>{5}));
}

// Each wheel notch is three lines; in a dialog or the help viewer the wheel does nothing.
TEST(BrowserLoop, TheWheelScrollsTheListOnly) {
  struct Case {
    const char* what;
    std::vector<int> notches;
    uint8_t open;  // a key that opens a dialog before the wheel turns, 0: none
    View view;
  };
  const Case cases[] = {
      {"one notch down", {1}, 0, {0, 5}},           {"three notches down", {1, 1, 1}, 0, {0, 11}},
      {"down and back up", {2, -1}, 0, {0, 5}},     {"to the end", {30}, 0, {28, 49}},
      {"in the sort dialog", {1, 1}, 's', {0, 10}},  // sorted by name: entry 2 is now E10
      {"in the Grep dialog", {1, 1}, 'g', {0, 2}},
  };
  for (const Case& c : cases) {
    scripted::Script script;
    View view;
    Point(script, 10, 5);  // the cursor on entry 2
    if (c.open) script.Key(c.open);
    for (int n : c.notches) c.open ? script.Wheel(10, 5, n) : Pass(script.Wheel(10, 5, n));
    if (c.open) script.Key(0x1B);
    Pass(script, 2).Then([&] { view = NumberedView(); });
    script.Key(0x1B);
    OnBrowser([] { AddNumbered(50); }, script);
    EXPECT_EQ(view, c.view) << c.what;
  }
}

// Clicks made while the help viewer or a dialog has the screen are not for the list.
TEST(BrowserLoop, ClicksBehindHelpOrADialogDoNotActAfterward) {
  struct Case {
    const char* what;
    std::function<void(scripted::Script&)> open;
  };
  const Case cases[] = {
      {"help", [](scripted::Script& s) { s.Extended(key::kF1); }},
      {"sort dialog", [](scripted::Script& s) { s.Key('s'); }},
      {"Grep dialog", [](scripted::Script& s) { s.Key('g'); }},
  };
  for (const Case& c : cases) {
    scripted::Config config = WithDriveC();
    std::ofstream(config.drives[0].root + "/SIFTWISE.HLP", std::ios::binary)
        << "##1\r\n:The browser\r\n";
    scripted::Script script;
    std::set<int> tagged;
    Point(script, 10, 8);
    c.open(script);
    Pass(script, 3);
    script.Mouse(10, 6, 2).Mouse(10, 6, 0);  // a right click on entry 3
    Pass(script, 2);
    script.Key(0x1B);
    Pass(script, 3).Then([&] { tagged = TaggedIndexes(); });
    script.Key(0x1B);
    OnBrowser(
        [] {
          IniPath = "C:\\SIFTWISE.INI";
          AddNumbered(50);
        },
        script, config);
    EXPECT_EQ(tagged, std::set<int>{}) << c.what;
  }
}

}  // namespace
