// The mouse driver: the reset's answer for each configured button count, and positions in
// virtual pixels, 8 per cell, clamped to the screen.
#include <gtest/gtest.h>

#include "support/core_fixture.h"

namespace {

using core_test::Call;
using core_test::OnMachine;
using machine::Int33;

TEST(CoreMouse, ResetReportsTheConfiguredButtons) {
  struct Case {
    int buttons;
    uint16_t ax, bx;
  };
  const Case cases[] = {{3, 0xFFFF, 3}, {2, 0xFFFF, 2}, {1, 0xFFFF, 1}, {0, 0x0000, 0x0000}};
  for (const Case& c : cases) {
    machine::Regs r;
    OnMachine([&] { r = Call(Int33, 0x0000); },
              [&](scripted::Config& config) { config.mouse_buttons = c.buttons; });
    EXPECT_EQ(r.ax, c.ax) << c.buttons;
    EXPECT_EQ(r.bx, c.bx) << c.buttons;
  }
}

TEST(CoreMouse, SetPositionInPixelsGivesTheCell) {
  struct Case {
    uint16_t x, y;
    int rows;
    int column, row;
  };
  const Case cases[] = {{639, 199, 25, 80, 25},
                        {0, 0, 25, 1, 1},
                        {4, 12, 25, 1, 2},
                        {2000, 2000, 25, 80, 25},
                        {2000, 2000, 50, 80, 50}};
  for (const Case& c : cases) {
    machine::Regs r;
    OnMachine(
        [&] {
          Call(Int33, 0x0004, 0, c.x, c.y);
          r = Call(Int33, 0x0003);
        },
        [&](scripted::Config& config) { config.screen_rows = c.rows; });
    EXPECT_EQ(r.cx / 8 + 1, c.column) << c.x << "," << c.y;
    EXPECT_EQ(r.dx / 8 + 1, c.row) << c.x << "," << c.y;
    EXPECT_EQ(r.cx % 8, 0);  // the top left pixel of the cell, as text-mode drivers report
  }
}

TEST(CoreMouse, FedPointerAndButtons) {
  scripted::Script script;
  script.Mouse(80, 25, 3).Mouse(10, 5, 0);
  OnMachine(
      [] {
        core_test::Call(machine::Int16, 0x0100);  // a keyboard look takes the first step
        machine::Regs r = Call(Int33, 0x0003);
        EXPECT_EQ(r.bx, 3);
        EXPECT_EQ(r.cx, 632);
        EXPECT_EQ(r.dx, 192);
        core_test::Call(machine::Int16, 0x0100);
        r = Call(Int33, 0x0003);
        EXPECT_EQ(r.bx, 0);
        EXPECT_EQ(r.cx, 72);
        EXPECT_EQ(r.dx, 32);
      },
      {}, script);
}

// A click whose press and release arrive together is seen as a press by one poll and a
// release by the next; a release from the same cell keeps a position the program set.
TEST(CoreMouse, QuickClickIsSeenAndAReleaseDoesNotUndoASetPosition) {
  OnMachine([] {
    machine::FeedMouse(10, 5, 0);
    Call(Int33, 0x0003);
    machine::FeedMouse(10, 5, 2);  // right press ...
    machine::FeedMouse(10, 5, 0);  // ... and release in the same read
    EXPECT_EQ(Call(Int33, 0x0003).bx, 2);
    Call(Int33, 0x0004, 0, 9 * 8, 5 * 8);  // the program moves the pointer a row down
    machine::Regs r = Call(Int33, 0x0003);
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(r.dx / 8 + 1, 6);
    machine::FeedMouse(10, 5, 0);  // a report from the same cell: no move
    EXPECT_EQ(Call(Int33, 0x0003).dx / 8 + 1, 6);
    machine::FeedMouse(12, 5, 0);  // a real move
    r = Call(Int33, 0x0003);
    EXPECT_EQ(r.cx / 8 + 1, 12);
    EXPECT_EQ(r.dx / 8 + 1, 5);
  });
}

}  // namespace
