// The text screen: the BIOS geometry, scrolling and clearing windows, the cursor shape, and
// when the screen is handed to the back end (after the full-screen clear, when something
// changed: before the machine waits for input, and at most every 16 ms while the program
// works).
#include <gtest/gtest.h>

#include <string>

#include "machine/services.h"
#include "support/core_fixture.h"

namespace {

using core_test::Call;
using machine::Int10;

// A back end that only counts what it is asked to do.
struct CountingHost : machine::Host {
  int64_t now = 0;
  int presents = 0, full_screens = 0;
  int64_t LocalMicros() override { return now; }
  int64_t MonotonicMicros() override { return now; }
  void Sleep(int64_t micros) override { now += micros; }
  void PumpInput(int64_t timeout, PumpReason) override { now += timeout; }
  void Present(const uint16_t*, int, int, int, int, bool) override { ++presents; }
  void Console(std::string_view, uint8_t) override {}
  void EnterFullScreen() override { ++full_screens; }
  void LeaveFullScreen() override {}
  void SetTitle(std::string_view) override {}
  std::string GetTitle() override { return ""; }
  bool RunChild(const std::string&, const std::string&, const std::string&) override {
    return false;
  }
  void Shutdown(int) override {}
};

CountingHost* host = nullptr;
std::function<void()> body;

int RunCounting(std::function<void()> run, int rows = 25) {
  CountingHost h;
  host = &h;
  body = std::move(run);
  machine::MachineConfig config;
  config.screen_rows = rows;
  return machine::RunMachine(h, config, [] { body(); });
}

void ClearScreen(uint8_t attribute, uint8_t rows_minus_one = 24) {
  machine::Regs r;
  r.ax = 0x0600;
  r.bx = uint16_t(attribute << 8);
  r.cx = 0;
  r.dx = uint16_t((rows_minus_one << 8) | 79);
  Int10(r);
}

uint16_t Cell(int column, int row) {
  return *reinterpret_cast<uint16_t*>(
      machine::Far(machine::kVideoSegment, uint16_t(((row - 1) * 80 + column - 1) * 2)));
}

void Put(int column, int row, char c) {
  *machine::Far(machine::kVideoSegment, uint16_t(((row - 1) * 80 + column - 1) * 2)) = uint8_t(c);
}

TEST(CoreVideo, BiosDataAreaDescribesTheScreen) {
  for (int rows : {25, 43, 50}) {
    RunCounting(
        [&] {
          EXPECT_EQ(*machine::Far(machine::kBiosDataSegment, machine::kBdaVideoMode), 3);
          EXPECT_EQ(*machine::Far(machine::kBiosDataSegment, machine::kBdaColumns), 80);
          EXPECT_EQ(*machine::Far(machine::kBiosDataSegment, machine::kBdaRowsMinusOne), rows - 1);
        },
        rows);
  }
}

TEST(CoreVideo, ScrollAndClearWindows) {
  RunCounting([] {
    for (int row = 1; row <= 25; ++row) Put(1, row, char('A' + row - 1));
    machine::Regs r;
    r.ax = 0x0602;  // two lines up, rows 2 to 5 of column 1 only
    r.bx = 0x1F00;
    r.cx = 0x0100;
    r.dx = 0x0400;
    Int10(r);
    std::string column;
    for (int row = 1; row <= 6; ++row) column += char(Cell(1, row) & 0xFF);
    EXPECT_EQ(column, "ADE  F");
    EXPECT_EQ(Cell(1, 5), 0x1F20);
    EXPECT_EQ(Cell(2, 5), 0x0720);  // outside the window
    ClearScreen(0x4E);
    EXPECT_EQ(Cell(1, 1), 0x4E20);
    EXPECT_EQ(Cell(80, 25), 0x4E20);
  });
}

TEST(CoreVideo, CursorShapeHidesAndShows) {
  RunCounting([] {
    struct Case {
      uint16_t cx;
      bool visible;
    };
    const Case cases[] = {{0x0A00, false}, {0x000A, true}, {0x2607, false}, {0x0607, true}};
    for (const Case& c : cases) {
      Call(Int10, 0x0100, 0, c.cx);
      EXPECT_EQ(machine::TextCursorOn(), c.visible) << std::hex << c.cx;
    }
  });
}

TEST(CoreVideo, PresentedAfterTheFullScreenClearOnlyWhenChanged) {
  RunCounting([] {
    Put(1, 1, 'x');
    Call(machine::Int16, 0x0100);
    EXPECT_EQ(host->presents, 0);  // console text is still the view
    ClearScreen(0x07);
    ClearScreen(0x07);
    EXPECT_EQ(host->full_screens, 1);
    // A look made between pieces of work leaves the screen for later; an idle look (no work
    // since the previous one) shows it before it waits.
    Call(machine::Int16, 0x0100);
    EXPECT_EQ(host->presents, 0);
    Call(machine::Int16, 0x0100);
    EXPECT_EQ(host->presents, 1);
    Call(machine::Int16, 0x0100);
    Call(machine::Int33, 0x0003);
    EXPECT_EQ(host->presents, 1);  // nothing changed
    // While the program works, at most every 16 ms, whatever it looks at.
    Put(1, 1, 'z');
    for (int i = 0; i < 3; ++i) {
      Call(Int10, 0x0200);  // work
      Call(machine::Int16, 0x0100);
      Call(machine::Int16, 0x0200);
      Call(machine::Int33, 0x0003);
    }
    EXPECT_EQ(host->presents, 1);
    host->now += 16000;
    Call(machine::Int21, 0x3500);
    EXPECT_EQ(host->presents, 2);
    Put(1, 1, 'y');
    Call(machine::Int16, 0x0100);  // after the DOS call: still working
    EXPECT_EQ(host->presents, 2);
    Call(machine::Int16, 0x0100);  // idle again
    EXPECT_EQ(host->presents, 3);
  });
}

}  // namespace
