// Each refusal to start: the step line left unfinished, the two lines of the exit handler,
// the exit code, and the expanded memory given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "app/exit_handler.h"
#include "app/program.h"
#include "filelist/file_list_store.h"
#include "support/fault_handlers.h"
#include "support/startup_support.h"

namespace {

using startup_test::JoinedConsole;
using startup_test::Piece;

// One row of the table: a change to an otherwise default machine and what the refusal must leave
// behind. `shape` is a plain function pointer, so the table's lambdas cannot capture anything.
struct Refusal {
  const char* name;
  void (*shape)(scripted::Config&);
  int code;
  Piece last_step;  // the console run just before the exit handler's lines
  const char* message;
  int released;  // EMS handles given back at exit
};

// How far start-up got decides `released`. The Grep buffer comes before EMS, so its failure gives
// back 0 handles. 1008K is 63 pages of 16K: 15 groups of 4 take 60, the 16th finds only 3 left,
// and the 15 must go back. With 10K of base memory the 8.0K Grep buffer fits, but the remainder is
// too small for the screen copy.
const Refusal kRefusals[] = {
    {"no EMS manager",
     [](scripted::Config& c) { c.ems_kb = 0; },
     4,
     {0x0E, "EMS\n"},
     "No EMM/EMS driver installed",
     0},
    {"63 free EMS pages",
     [](scripted::Config& c) { c.ems_kb = 1008; },
     15,
     {0x0B, "1008K\n"},
     "Couldn't allocate EMS memory",
     15},
    {"no mouse driver",
     [](scripted::Config& c) { c.mouse_buttons = 0; },
     1,
     {0x0E, "Mouse\n"},
     "No Mouse driver Loaded!!",
     kAllocatedGroups},
    {"one mouse button",
     [](scripted::Config& c) { c.mouse_buttons = 1; },
     7,
     {0x0F, "Buttons: "},
     "Don't know how many buttons mouse has!!",
     kAllocatedGroups},
    {"no room for the Grep buffer",
     [](scripted::Config& c) { c.conventional_kb = 7; },
     3,
     {0x0F, "Allocating Grep Buffer: "},
     "No Base memory available for Grep Buffer.",
     0},
    {"no room for the screen copy",
     [](scripted::Config& c) { c.conventional_kb = 10; },
     3,
     {0x0B, "80x25\n"},
     "No Base memory available for Video Screen.",
     kAllocatedGroups},
};

TEST(StartupRefusal, EachRefusalEndsWithItsCodeAndLines) {
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.name);
    scripted::Config config;
    refusal.shape(config);
    scripted::Script script;
    // Esc is used only if start-up wrongly succeeds: the browser then ends with code 0 and the
    // check below fails.
    script.Key(0x1B);
    EXPECT_EQ(scripted::Run(config, script, ProgramEntry), refusal.code);
    std::vector<Piece> runs = JoinedConsole();
    // Must stop the test here: with fewer than two runs, the unsigned `size() - 2` would wrap
    // round.
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[runs.size() - 2], refusal.last_step);
    // Both handler lines share one colour, so they are compared as a single joined run.
    EXPECT_EQ(runs.back(),
              (Piece{0x07, "Siftwise - Exit due to Error: " + std::to_string(refusal.code) + "\n" +
                               refusal.message + "\n"}));
    std::vector<uint16_t> released = scripted::EmsReleased();
    // A wrong count stops the test before the loop indexes past the end; the loop then requires
    // release in group order.
    ASSERT_EQ(int(released.size()), refusal.released);
    for (int group = 0; group < refusal.released; ++group)
      EXPECT_EQ(released[group], GroupHandles[group]) << group;
    EXPECT_TRUE(scripted::TextCursorVisible());
  }
}

TEST(StartupRefusal, TheGroupsPagesAreEnough) {
  scripted::Config config;
  // 25 groups of 4 pages make 100 pages, and 100 * 16K = 1600K, so nothing is left over.
  config.ems_kb = kAllocatedGroups * kPagesPerGroup * 16;  // 1600K
  scripted::Script script;
  script.Key(0x1B);
  EXPECT_EQ(scripted::Run(config, script, ProgramEntry), 0);
  std::vector<Piece> runs = JoinedConsole();
  auto avail = std::find(runs.begin(), runs.end(), Piece{0x0F, "Avail EMS: "});
  ASSERT_NE(avail, runs.end());
  EXPECT_EQ(*(avail + 1), (Piece{0x0B, "1600K\n"}));
  EXPECT_EQ(scripted::EmsReleased().size(), size_t(kAllocatedGroups));
}

TEST(StartupRefusal, TwoButtonAnswersShowTwo) {
  // Mouse drivers may report two buttons as 2 or as 0xFFFF; both must pass and print 2, unlike the
  // single button refused with 7.
  for (int buttons : {2, 0xFFFF}) {
    scripted::Config config;
    config.mouse_buttons = buttons;
    scripted::Script script;
    script.Key(0x1B);
    EXPECT_EQ(scripted::Run(config, script, ProgramEntry), 0) << buttons;
    std::vector<Piece> runs = JoinedConsole();
    auto label = std::find(runs.begin(), runs.end(), Piece{0x0F, "Buttons: "});
    ASSERT_NE(label, runs.end());
    EXPECT_EQ(*(label + 1), (Piece{0x0B, "2\n"})) << buttons;
  }
}

TEST(StartupRefusal, CtrlBreakEndsWith255AndAnEmptyMessage) {
  scripted::Config config;
  scripted::Script script;
  script.Break();
  EXPECT_EQ(scripted::Run(config, script, ProgramEntry), 255);
  // The second line break directly after the first is the empty message's own line.
  EXPECT_NE(scripted::ConsoleText().find("Siftwise - Exit due to Error: 255\n\n"),
            std::string::npos);
  EXPECT_EQ(scripted::EmsReleased().size(), size_t(kAllocatedGroups));
}

TEST(StartupRefusal, CrashStillRunsTheExitHandler) {
  scripted::Config config;
  scripted::Script script;
  test_support::NoEarlierFaultHandlers defaults;
  // The body installs the exit handler alone, so its lines are checked without any start-up step.
  int code = scripted::RunFunction(config, script, [] {
    InstallExitHandler();
    std::raise(SIGSEGV);
  });
  EXPECT_EQ(code, machine::kRuntimeErrorCrash);
  EXPECT_NE(scripted::ConsoleText().find("Siftwise - Exit due to Error: 216\n\n"),
            std::string::npos);
  EXPECT_TRUE(scripted::TextCursorVisible());
}

TEST(StartupRefusal, AFailedReleaseIsReportedAndTheOthersGoOn) {
  scripted::Config config;
  scripted::Script script;
  std::vector<uint16_t> handles;
  scripted::RunFunction(config, script, [&] {
    InstallExitHandler();
    for (int group = 0; group < kAllocatedGroups; ++group) {
      EmsAllocate(kPagesPerGroup, GroupHandles[group]);
      handles.push_back(GroupHandles[group]);
    }
    // The loop above allocates directly, so the count of groups held is set by hand.
    AllocatedGroupCount = kAllocatedGroups;
    EmsRelease(GroupHandles[3]);  // the exit handler's release of it then fails
  });
  std::string expected = "Couldn't deallocate handle 3=" + std::to_string(handles[3]) + "\n";
  // Compares the whole console: the failed release is the only thing written, with no error lines
  // after a normal return.
  EXPECT_EQ(scripted::ConsoleText(), expected);
  std::vector<uint16_t> released = scripted::EmsReleased();
  ASSERT_EQ(released.size(),
            size_t(kAllocatedGroups));  // group 3's handle at once, then the others in order
  EXPECT_EQ(released[0], handles[3]);
  // `i` starts after group 3's early release and stands still when group 3 is skipped: groups 0 to
  // 2 are at 1 to 3, and group 4 is at 4.
  for (int group = 0, i = 1; group < kAllocatedGroups; ++group) {
    if (group == 3) continue;
    EXPECT_EQ(released[i++], handles[group]);
  }
}

}  // namespace
