// The Windows services of INT 2Fh: the title, the time-slice release and the clipboard's
// "not available", all silent on a plain DOS machine.
#include <gtest/gtest.h>

#include <cstring>

#include "core_fixture.h"

namespace {

using core_test::OnMachine;

constexpr uint16_t kBuffer = 0x0100;

machine::Regs Title(uint16_t dx, uint16_t cx = 0) {
  machine::Regs r;
  r.ax = 0x168E;
  r.dx = dx;
  r.cx = cx;
  r.es = machine::kDataSegment;
  r.di = kBuffer;
  machine::Int2F(r);
  return r;
}

char* Buffer() {
  return reinterpret_cast<char*>(machine::Far(machine::kDataSegment, kBuffer));
}

TEST(CoreWindows, TitleOnlyUnderWindows) {
  struct Case {
    bool lfn;
    uint16_t room;
    const char* read;   // what the get service left in the buffer
    uint16_t ax;        // its AX
    const char* after;  // the title after setting "Sorting..."
  };
  const Case cases[] = {
      {true, 255, "MS-DOS Prompt", 1, "Sorting..."},
      {true, 7, "MS-DOS", 1, "Sorting..."},
      {false, 255, "untouched", 0x168E, "MS-DOS Prompt"},
  };
  for (const Case& c : cases) {
    std::string read, after;
    uint16_t ax = 0;
    OnMachine(
        [&] {
          std::strcpy(Buffer(), "untouched");
          ax = Title(2, c.room).ax;
          read = Buffer();
          std::strcpy(Buffer(), "Sorting...");
          Title(0);
          after = scripted::WindowTitle();
        },
        [&](scripted::Config& config) {
          config.lfn = c.lfn;
          config.window_title = "MS-DOS Prompt";
        });
    EXPECT_EQ(read, c.read) << c.lfn << " " << c.room;
    EXPECT_EQ(ax, c.ax) << c.lfn;
    EXPECT_EQ(after, c.after) << c.lfn;
  }
}

TEST(CoreWindows, IdleCallAndClipboard) {
  for (bool lfn : {true, false}) {
    OnMachine(
        [&] {
          int64_t before = scripted::VirtualMicros();
          machine::Regs idle = core_test::Call(machine::Int2F, 0x1680);
          EXPECT_EQ(idle.ax, lfn ? 0x1600 : 0x1680) << lfn;
          // A yield, not a sleep: it comes back within one timer tick, so the idle probe
          // finds the call cheap and idle calls stay allowed.
          EXPECT_LT(scripted::VirtualMicros() - before, 54925) << lfn;
          EXPECT_EQ(core_test::Call(machine::Int2F, 0x1700).ax, 0x1700) << lfn;
        },
        [&](scripted::Config& config) { config.lfn = lfn; });
  }
}

}  // namespace
