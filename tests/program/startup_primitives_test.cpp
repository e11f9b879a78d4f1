// The screen writers, boxes, the drawn mouse cursor, the status row with its progress
// figures and the group mapping of the entry store, each run on the scripted machine.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "platform/clipboard.h"
#include "platform/crt.h"
#include "platform/long_name_layer.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/status_row.h"
#include "platform/windowing.h"
#include "support/startup_support.h"

namespace {

using startup_test::Cells;

// Tests take the mouse steps of their scripts with crt::ShiftState(): a look at the
// keyboard that never waits, so it hands out exactly one step.

// Runs body on a fresh machine with the screen measured and filled with "." in 07h.
int OnScreen(scripted::Script& script, std::function<void()> body,
             scripted::Config config = scripted::Config()) {
  return scripted::RunFunction(config, script, [&] {
    MeasureScreen();
    for (int row = 1; row <= ScreenRows; ++row)
      WriteAtColour(1, row, 0x07, std::string(ScreenColumns, '.'));
    body();
  });
}

TEST(StartupScreenPrimitives, MeasureAndWriteAtRunsOnToTheNextRow) {
  scripted::Config config;
  config.screen_rows = 50;
  scripted::Script script;
  OnScreen(
      script,
      [] {
        EXPECT_EQ(ScreenRows, 50);
        EXPECT_EQ(ScreenColumns, 80);
        EXPECT_EQ(BytesPerRow, 160);
        EXPECT_EQ(VideoMode, 3);
        TextColour = 0x1E;
        WriteAt(80, 1, "abc");
        WriteAt(5, 3, "");
        WriteAtColour(10, 4, 0x4F, "hi");
        EXPECT_EQ(TextColour, 0x1E);
      },
      config);
  EXPECT_EQ(scripted::CharAt(80, 1), 'a');
  EXPECT_EQ(Cells(2, 1, 3), "bc.");
  EXPECT_EQ(scripted::AttrAt(2, 2), 0x1E);
  EXPECT_EQ(Cells(3, 1, 80), std::string(80, '.'));
  EXPECT_EQ(Cells(4, 10, 11), "hi");
  EXPECT_EQ(scripted::AttrAt(10, 4), 0x4F);
}

TEST(StartupScreenPrimitives, ColourParts) {
  scripted::Script script;
  OnScreen(script, [] {
    TextColour = 0x07;
    SetForeground(20);  // above 15: colour 4, blinking
    EXPECT_EQ(TextColour, 0x84);
    SetBackground(1);
    EXPECT_EQ(TextColour, 0x94);
    SetForeground(14);
    EXPECT_EQ(TextColour, 0x1E);
  });
}

TEST(StartupScreenPrimitives, SaveAndRestoreTheScreen) {
  scripted::Config config;
  config.screen_rows = 50;
  scripted::Script script;
  OnScreen(
      script,
      [] {
        // The copy of a 50-row screen takes 8,000 bytes of its own block.
        machine::Regs r;
        r.set_ah(0x48);
        r.bx = 500;
        machine::Int21(r);
        ASSERT_FALSE(r.carry);
        ScreenSaveSegment = r.ax;
        WriteAt(1, 50, "saved");
        SaveScreen();
        WriteAt(1, 50, "XXXXXXXXXX");
        WriteAt(1, 1, "YYY");
        RestoreScreen();
      },
      config);
  EXPECT_EQ(Cells(50, 1, 10), "saved.....");
  EXPECT_EQ(Cells(1, 1, 3), "...");
}

TEST(StartupScreenPrimitives, DrawBoxCells) {
  for (bool shadow : {false, true}) {
    SCOPED_TRACE(shadow ? "shadow" : "no shadow");
    scripted::Script script;
    OnScreen(script, [&] { DrawBox(25, 8, 55, 18, 4, 14, shadow); });
    int changed = 0;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        uint8_t c = scripted::CharAt(column, row), a = scripted::AttrAt(column, row);
        bool in_box = column >= 25 && column <= 55 && row >= 8 && row <= 18;
        bool in_shadow = shadow && !in_box && column >= 26 && column <= 56 && row >= 9 && row <= 19;
        if (c != '.' || a != 0x07) ++changed;
        if (in_shadow) {
          EXPECT_EQ(c, 0);
          EXPECT_EQ(a, 0);
        } else if (!in_box) {
          EXPECT_EQ(c, '.') << column << "," << row;
        }
      }
    }
    EXPECT_EQ(changed, shadow ? 31 * 11 + 31 + 10 : 31 * 11);
    EXPECT_EQ(scripted::CharAt(25, 8), 0xC9);
    EXPECT_EQ(scripted::CharAt(55, 8), 0xBB);
    EXPECT_EQ(scripted::CharAt(25, 18), 0xC8);
    EXPECT_EQ(scripted::CharAt(55, 18), 0xBC);
    EXPECT_EQ(scripted::CharAt(26, 8), 0xCD);
    EXPECT_EQ(scripted::CharAt(54, 18), 0xCD);
    EXPECT_EQ(scripted::CharAt(25, 9), 0xBA);
    EXPECT_EQ(scripted::CharAt(55, 17), 0xBA);
    EXPECT_EQ(scripted::AttrAt(25, 8), 0x4E);
    EXPECT_EQ(scripted::AttrAt(40, 8), 0x4E);
    EXPECT_EQ(scripted::CharAt(40, 12), 0);
    EXPECT_EQ(scripted::AttrAt(40, 12), 0x40);
  }
}

TEST(StartupScreenPrimitives, TextCursorSwitch) {
  scripted::Script script;
  bool hidden_seen = false;
  OnScreen(script, [&] {
    HideTextCursor();
    EXPECT_FALSE(TextCursorShown);
    hidden_seen = !scripted::TextCursorVisible();
    ShowTextCursor();
    EXPECT_TRUE(TextCursorShown);
  });
  EXPECT_TRUE(hidden_seen);
  EXPECT_TRUE(scripted::TextCursorVisible());
}

// The drawn cursor: (cell AND NOT mask) OR (pic AND mask), the solid pair over a blank.
TEST(StartupMouse, DrawnCursorMasks) {
  struct Row {
    uint16_t pic, mask;
    char under;
    uint16_t expected;  // the cell under the cursor, with "x"/" " in 07h beneath it
  };
  const Row rows[] = {
      {0x7F20, 0x0000, 'x', 0x0778},  // mask 0 leaves the cell alone
      {0x0000, 0x0000, ' ', 0x0720},  // all patterns 0 (no INI file): invisible
      {0x4E2A, 0xFFFF, 'x', 0x4E2A},  // mask FFFFh: the pattern itself
      {0x7000, 0x7700, 'x', 0x7078},  // attribute bits only
  };
  for (const Row& row : rows) {
    scripted::Script script;
    script.Mouse(10, 5);
    uint16_t drawn = 0, hidden = 0;
    OnScreen(script, [&] {
      WriteAtColour(10, 5, 0x07, std::string(1, row.under));
      if (row.under == ' ')
        MouseReset(row.pic, row.mask, 0x1111, 0xFFFF);
      else
        MouseReset(0x2222, 0xFFFF, row.pic, row.mask);
      crt::ShiftState();  // a look at the keyboard takes the mouse step
      MousePoll();
      ShowMouse();
      drawn = *VideoCell(10, 5);
      HideMouse();
      hidden = *VideoCell(10, 5);
    });
    EXPECT_EQ(drawn, row.expected) << std::hex << row.pic << " " << row.mask;
    EXPECT_EQ(hidden, uint16_t(0x0700 | uint8_t(row.under)));
  }
}

TEST(StartupMouse, CursorFollowsThePointerAndPositionsAreCells) {
  scripted::Script script;
  script.Mouse(80, 25).Mouse(3, 4);
  std::vector<std::pair<int, int>> seen;
  uint16_t old_cell = 0, new_cell = 0;
  OnScreen(script, [&] {
    MouseReset(0, 0, 0x7000, 0x7000);
    crt::ShiftState();
    MousePoll();
    seen.push_back({MouseX, MouseY});
    ShowMouse();
    crt::ShiftState();
    MousePoll();
    seen.push_back({MouseX, MouseY});
    old_cell = *VideoCell(80, 25);
    new_cell = *VideoCell(3, 4);
    MouseGoto(40, 12);
    EXPECT_EQ(MouseX, 40);
    EXPECT_EQ(MouseY, 12);
    MousePoll();  // the driver reports the moved position
    seen.push_back({MouseX, MouseY});
  });
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{80, 25}, {3, 4}, {40, 12}}));
  EXPECT_EQ(old_cell, 0x072E);  // put back when the cursor left
  EXPECT_EQ(new_cell, 0x772E);
}

TEST(StartupMouse, ButtonPressedOnlyOnTheFirstPollOfAPress) {
  struct Poll {
    uint16_t buttons;
    bool left, right, both;
  };
  const Poll polls[] = {
      {0, false, false, false},  // after the reset the buttons word still holds the count
      {1, true, false, false},  {1, false, false, false}, {1, false, false, false},
      {0, false, false, false}, {3, true, true, true},    {3, false, false, false},
      {1, false, false, false}, {3, false, true, true},   {0, false, false, false},
      {2, false, true, false},
  };
  scripted::Script script;
  for (const Poll& poll : polls) script.Mouse(20, 10, poll.buttons);
  std::vector<std::vector<bool>> got;
  OnScreen(script, [&] {
    MouseReset(0, 0, 0, 0);
    for (size_t i = 0; i < std::size(polls); ++i) {
      crt::ShiftState();
      MousePoll();
      got.push_back({ButtonPressed(1), ButtonPressed(2), ButtonPressed(3)});
    }
  });
  ASSERT_EQ(got.size(), std::size(polls));
  for (size_t i = 0; i < std::size(polls); ++i)
    EXPECT_EQ(got[i], (std::vector<bool>{polls[i].left, polls[i].right, polls[i].both})) << i;
}

TEST(StartupMouse, MouseIn) {
  scripted::Script script;
  script.Mouse(5, 7);
  OnScreen(script, [] {
    MouseReset(0, 0, 0, 0);
    crt::ShiftState();
    MousePoll();
    EXPECT_TRUE(MouseIn(5, 7, 5, 7));
    EXPECT_TRUE(MouseIn(1, 1, 80, 25));
    EXPECT_FALSE(MouseIn(6, 1, 80, 25));
    EXPECT_FALSE(MouseIn(1, 8, 80, 25));
  });
}

TEST(StartupStatus, ProgressFiguresByTicks) {
  struct Row {
    double bytes;
    int32_t ticks;  // since the scan started
    const char* text;
  };
  const Row rows[] = {
      {3250000, 180, "Grep: Scanning current list... 3174K 317K/sec"},
      {20480000, 17, "Grep: Scanning current list... 20000K"},  // first second: no rate
      {20481024, 17, "Grep: Scanning current list... 20M"},
      {0, 36, "Grep: Scanning current list... 0K 0K/sec"},
      {1536, 0, "Grep: Scanning current list... 2K"},  // 1.5K: halves to the even side
      {2560, 0, "Grep: Scanning current list... 2K"},
  };
  for (const Row& row : rows) {
    scripted::Script script;
    std::string title;
    OnScreen(script, [&] {
      LfnAvailable = true;
      ScanActive = true;
      ScanBytes = row.bytes;
      ScanStartTicks = int32_t(crt::BiosTicks()) - row.ticks;
      ShowStatus("Grep: Scanning current list...");
      EXPECT_EQ(LastStatus, "Grep: Scanning current list...");
      EXPECT_EQ(TextColour, 0x70);
    });
    EXPECT_EQ(Cells(25, 1, 80), PadRight(row.text, 80)) << row.bytes;
    EXPECT_EQ(scripted::AttrAt(1, 25), 0x70);
    EXPECT_EQ(scripted::AttrAt(80, 25), 0x70);
    EXPECT_EQ(scripted::WindowTitle(), row.text);
  }
}

// A labelled message wider than the row keeps its label and the end of the rest (the place
// a walk is in, and the figures); the window title has it whole.
TEST(StartupStatus, AWideLabelledMessageShowsItsEnd) {
  const std::string path = "C:\\" + std::string(200, 'D') + "\\LAST_DIR";
  scripted::Script script;
  OnScreen(script, [&] {
    LfnAvailable = true;
    ResetProgress();
    ScanActive = true;
    ScanBytes = 2048;
    ScanStartTicks = int32_t(crt::BiosTicks());
    ShowStatus("Grep: " + path + "\\*");
    ScanActive = false;
  });
  const std::string end = "\\LAST_DIR\\* 2K";
  EXPECT_EQ(Cells(25, 1, 9), "Grep: ...");
  EXPECT_EQ(Cells(25, 81 - int(end.size()), 80), end);
  EXPECT_EQ(scripted::WindowTitle(), "Grep: " + path + "\\* 2K");
}

TEST(StartupStatus, PlainStatusAndNoTitleWithoutLongNames) {
  scripted::Config config;
  config.window_title = "DOS";
  scripted::Script script;
  OnScreen(
      script,
      [] {
        LfnAvailable = false;
        ResetProgress();
        ShowStatus("Sorting...");
        ShowStatus(std::string(100, 'z'));  // kept on its row
      },
      config);
  EXPECT_EQ(Cells(25, 1, 80), std::string(80, 'z'));
  EXPECT_NE(scripted::WindowTitle(), "Sorting...");
}

// The drawn cursor on the status row: a new status is written under it, not beside it,
// so the cell it gives back later is the new text.
TEST(StartupStatus, StatusUnderTheMouseCursor) {
  scripted::Script script;
  script.Mouse(5, 25);
  uint16_t under_cursor = 0, after_hide = 0;
  OnScreen(script, [&] {
    LfnAvailable = false;
    ResetProgress();
    MouseReset(0x4E2A, 0xFFFF, 0x4E2A, 0xFFFF);
    crt::ShiftState();
    MousePoll();
    ShowMouse();
    ShowStatus("Sorting...");
    under_cursor = *VideoCell(5, 25);
    HideMouse();
    after_hide = *VideoCell(5, 25);
  });
  EXPECT_EQ(under_cursor, 0x4E2A);
  EXPECT_EQ(after_hide, 0x7069);  // the "i" of "Sorting..." in 70h
}

TEST(StartupClipboard, NotAvailableOutsideWindows) {
  scripted::Script script;
  bool available = true;
  scripted::RunFunction(scripted::Config(), script, [&] { available = ClipboardAvailable(); });
  EXPECT_FALSE(available);
}

TEST(StartupStore, GroupMappingCounts) {
  scripted::Script script;
  std::vector<int> maps;
  std::string read_back;
  OnScreen(script, [&] {
    ASSERT_EQ(EmsPageFrame(EmsFrameSegment), 0);
    for (int group = 0; group < kAllocatedGroups; ++group)
      ASSERT_EQ(EmsAllocate(kPagesPerGroup, GroupHandles[group]), 0);
    CurrentGroup = kNoGroup;
    auto count = [&](std::initializer_list<int32_t> indexes) {
      int before = scripted::EmsMapCalls();
      for (int32_t i : indexes) EntryAt(i);
      maps.push_back(scripted::EmsMapCalls() - before);
    };
    constexpr int32_t kLast = kEntriesPerGroup - 1, kNext = kEntriesPerGroup;
    count({kLast, kNext, kLast});
    CurrentGroup = kNoGroup;
    int before = scripted::EmsMapCalls();
    for (int32_t i = 0; i < kEntriesPerGroup; ++i) EntryAt(i);
    maps.push_back(scripted::EmsMapCalls() - before);
    ResetList();
    count({0});  // emptied: group 0 is mapped again
    // Records of different groups keep their own bytes in the same window.
    std::strcpy(EntryAt(5).LongName, "group zero");
    std::strcpy(EntryAt(kNext + 5).LongName, "group one");
    // Each is element 5 of the window, as the page frame shows it once its group is mapped.
    for (int32_t i : {5, kNext + 5}) {
      void* entry = &EntryAt(i);
      EXPECT_EQ(entry, static_cast<void*>(machine::Far(EmsFrameSegment, 5 * kFileEntrySize))) << i;
    }
    std::strcpy(EntryAt(2959).LongName, "last place");
    // One reference at a time: each EntryAt may map another group into the same window.
    read_back = EntryAt(5).LongName;
    read_back += std::string("|") + EntryAt(kEntriesPerGroup + 5).LongName;
    read_back += std::string("|") + EntryAt(2959).LongName;
  });
  EXPECT_EQ(maps, (std::vector<int>{12, 4, 4}));
  EXPECT_EQ(read_back, "group zero|group one|last place");
}

}  // namespace
