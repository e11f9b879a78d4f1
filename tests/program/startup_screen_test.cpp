// The whole start-up on the scripted machine: the start-up screen line by line with its
// colours, the title row of the browser and a clean end with Esc.
#include <gtest/gtest.h>

#include <fstream>

#include "app/program.h"
#include "app/startup.h"
#include "filelist/file_list_store.h"
#include "platform/formatting.h"
#include "support/startup_support.h"

namespace {

using startup_test::Cells;
using startup_test::JoinedConsole;
using startup_test::Piece;
using startup_test::RunsUntil;

constexpr uint8_t kHeading = 0x0E, kLabel = 0x0F, kResult = 0x0B;

std::vector<Piece> ExpectedHead(const std::string& title, bool lfn) {
  std::vector<Piece> runs = {
      {0x4E, "Siftwise Initialising" + std::string(59, ' ') + "\n"},
      {kHeading, "Error Checking\n"},
      {kLabel, "Error Handler: "},
      {kResult, "Installed\n"},
      {kHeading, "Long Filename System\n"},
  };
  if (lfn) {
    runs.push_back({kLabel, "Checking: "});
    runs.push_back({kResult, "Available\n"});
  } else {
    runs.push_back({kLabel, "Checking: Long File Names Unavailable\n"});
  }
  const std::vector<Piece> rest = {
      {kHeading, "Windowing\n"},
      {kLabel, "Determining Window Title: "},
      {kResult, title + "\n"},
      {kHeading, "Buffers\n"},
      {kLabel, "Allocating Grep Buffer: "},
      {kResult, "8.0K Allocated.\n"},
      {kHeading, "EMS\n"},
      {kLabel, "EMM Driver: "},
      {kResult, "Found\n"},
      {kLabel, "EMM Base Segment: "},
      {kResult, "$E000\n"},
      {kLabel, "Total EMS: "},
      {kResult, "8192K\n"},
      {kLabel, "Avail EMS: "},
      {kResult, "8192K\n"},
      {kHeading, "Text Mode\n"},
      {kLabel, "Screen Size: "},
      {kResult, "80x25\n"},
      {kHeading, "INI File\n"},
      {kLabel, "File: "},
      {kResult, "C:\\SIFTWISE.INI\n"},
      {kLabel, "Available: "},
      {kResult, "FALSE\n"},
      {kHeading, "Mouse\n"},
      {kLabel, "Mouse Driver: "},
      {kResult, "Installed\n"},
      {kLabel, "Buttons: "},
      {kResult, "3\n"},
      {kHeading, "Machine Contents\n"},
      {kLabel, "Getting Drive List: "},
  };
  runs.insert(runs.end(), rest.begin(), rest.end());
  return runs;
}

// A machine whose drive C: is the program's directory, so the program is C:\SIFTWISE.EXE.
scripted::Config ProgramOnC() {
  scripted::Config config;
  config.drives = {{'C', config.program_dir}};
  return config;
}

// A look at the keyboard may hand out more than one step while the program idles; these
// empty steps let the browser make a full pass (and tick its clock) before a check.
scripted::Script& Settle(scripted::Script& script) {
  return script.Wait(0).Wait(0).Wait(0);
}

TEST(StartupScreen, LinesAndColoursThenTitleRowAndEsc) {
  scripted::Config config = ProgramOnC();
  config.window_title = "MS-DOS Prompt";
  scripted::Script script;
  bool title_seen = false, tick_seen = false;
  script.Then([&] {
    title_seen = true;
    EXPECT_EQ(Cells(1, 1, 29), "Siftwise" + std::string(21, ' '));
    EXPECT_EQ(scripted::AttrAt(1, 1), 0x4F);
    EXPECT_EQ(Cells(1, 61, 71), "05-MAR-1997");
    const uint8_t date_attrs[] = {0x4B, 0x4B, 0x43, 0x4B, 0x4B, 0x4B, 0x43, 0x4B, 0x4B, 0x4B, 0x4B};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(scripted::AttrAt(61 + i, 1), date_attrs[i]) << 61 + i;
    EXPECT_EQ(Cells(1, 73, 80), "10:00:00");
    const uint8_t time_attrs[] = {0x43, 0x43, 0x4B, 0x43, 0x43, 0x4B, 0x43, 0x43};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(scripted::AttrAt(73 + i, 1), time_attrs[i]) << 73 + i;
    EXPECT_FALSE(scripted::TextCursorVisible());
  });
  Settle(script.Wait(1000)).Then([&] {
    tick_seen = true;
    EXPECT_EQ(Cells(1, 73, 80), "10:00:01");
    EXPECT_EQ(scripted::CharAt(30, 1), '*');  // idle calls come back at once
    EXPECT_EQ(scripted::AttrAt(30, 1), 0x4E);
  });
  script.Key(0x1B);
  EXPECT_EQ(scripted::Run(config, script, ProgramEntry), 0);
  EXPECT_TRUE(title_seen);
  EXPECT_TRUE(tick_seen);

  EXPECT_EQ(IniPath, "C:\\SIFTWISE.INI");
  std::vector<Piece> runs = JoinedConsole();
  EXPECT_EQ(RunsUntil(runs, "Getting Drive List: "), ExpectedHead("MS-DOS Prompt", true));
  // The drive letters follow in light cyan and end the line; then the blinking farewell.
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs[runs.size() - 2], (Piece{kResult, "C: \n"}));
  EXPECT_EQ(runs.back(), (Piece{0x8F, "\nStarting Program...\n"}));
  // A normal end writes nothing at exit, shows the cursor and puts the title back.
  EXPECT_TRUE(scripted::TextCursorVisible());
  EXPECT_EQ(scripted::WindowTitle(), "MS-DOS Prompt");
  EXPECT_EQ(scripted::EmsReleased().size(), size_t(kAllocatedGroups));
}

TEST(StartupScreen, StartingPauseBeforeTheBrowser) {
  scripted::Config config = ProgramOnC();
  scripted::Script script;
  int64_t first_look = 0;
  script.Then([&] {
    first_look = scripted::VirtualMicros();
    EXPECT_EQ(Cells(1, 1, 8), "Siftwise");
  });
  script.Key(0x1B);
  EXPECT_EQ(scripted::Run(config, script, ProgramEntry), 0);
  EXPECT_GE(first_look - config.start_local_micros, 200000);
}

TEST(StartupScreen, WithoutLongNamesTheTitleIsNeverSet) {
  scripted::Config config = ProgramOnC();
  config.lfn = false;
  config.window_title = "MS-DOS Prompt";
  scripted::Script script;
  Settle(script.Wait(1000)).Then([] {
    EXPECT_EQ(Cells(1, 73, 80), "10:00:01");
    EXPECT_EQ(scripted::CharAt(30, 1), ' ');  // no idle calls outside Windows
  });
  script.Key(0x1B);
  EXPECT_EQ(scripted::Run(config, script, ProgramEntry), 0);
  EXPECT_EQ(RunsUntil(JoinedConsole(), "Getting Drive List: "),
            ExpectedHead("", false));  // outside Windows nothing answers the title query
}

TEST(StartupScreen, IniFileBesideTheProgramIsAvailable) {
  scripted::Config config = ProgramOnC();
  std::ofstream(config.program_dir + "/SIFTWISE.INI") << "[Options]\r\n";
  scripted::Script script;
  script.Key(0x1B);
  EXPECT_EQ(scripted::Run(config, script, ProgramEntry), 0);
  std::vector<Piece> runs = JoinedConsole();
  std::vector<Piece> head = RunsUntil(runs, "TRUE");
  ASSERT_GE(head.size(), 2u);
  EXPECT_EQ(head.back(), (Piece{kResult, "TRUE\n"}));
  EXPECT_EQ(head[head.size() - 2], (Piece{kLabel, "Available: "}));
}

}  // namespace
