// The Windows services of INT 2Fh: the title, the time-slice release and the clipboard's
// "not available", all silent on a plain DOS machine.
#include <gtest/gtest.h>

#include <cstring>

#include "support/core_fixture.h"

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

namespace {

machine::Regs SetData(uint16_t format, std::string_view bytes, uint32_t size) {
  std::memcpy(Buffer(), bytes.data(), bytes.size());
  machine::Regs r;
  r.ax = 0x1703;
  r.dx = format;
  r.es = machine::kDataSegment;
  r.bx = kBuffer;
  r.si = uint16_t(size >> 16);
  r.cx = uint16_t(size);
  machine::Int2F(r);
  return r;
}

TEST(CoreWindows, ClipboardTakesTextBetweenOpenAndClose) {
  std::vector<uint16_t> ax;
  OnMachine(
      [&] {
        auto call = [&](uint16_t function) {
          ax.push_back(core_test::Call(machine::Int2F, function).ax);
        };
        call(0x1700);
        ax.push_back(SetData(1, std::string("early\0", 6), 6).ax);  // not open yet
        call(0x1701);
        call(0x1701);  // already open: refused, but the clipboard stays ours
        ax.push_back(SetData(1, std::string("C:\\A\r\nC:\\B\r\n\0rest", 17), 17).ax);
        ax.push_back(SetData(7, "NO ZERO", 7).ax);                      // the size ends the text
        ax.push_back(SetData(1, std::string("\0", 1), 1).ax);           // the empty text
        ax.push_back(SetData(2, "bitmap", 6).ax);                       // not a text format
        ax.push_back(SetData(1, std::string("big\0", 4), 0x10000).ax);  // SI is the high word
        call(0x1702);                                                   // emptying is not offered
        call(0x1708);
        call(0x1708);
        ax.push_back(SetData(1, std::string("late\0", 5), 5).ax);
      },
      [](scripted::Config& config) { config.clipboard = true; });
  EXPECT_NE(ax[0], 0x1700);
  EXPECT_EQ(std::vector<uint16_t>(ax.begin() + 1, ax.end()),
            (std::vector<uint16_t>{0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(scripted::ClipboardTexts(),
            (std::vector<std::string>{"C:\\A\r\nC:\\B\r\n", "NO ZERO", "", "big"}));
}

TEST(CoreWindows, ClipboardSilentWithoutWindowsOrDesktop) {
  struct Case {
    bool lfn, clipboard;
  };
  for (Case c : {Case{false, true}, Case{true, false}}) {
    std::vector<uint16_t> ax;
    OnMachine(
        [&] {
          for (uint16_t function : {0x1700, 0x1701, 0x1708})
            ax.push_back(core_test::Call(machine::Int2F, function).ax);
          ax.push_back(SetData(1, std::string("x\0", 2), 2).ax);
        },
        [&](scripted::Config& config) {
          config.lfn = c.lfn;
          config.clipboard = c.clipboard;
        });
    EXPECT_EQ(ax, (std::vector<uint16_t>{0x1700, 0x1701, 0x1708, 0x1703})) << c.lfn;
    EXPECT_TRUE(scripted::ClipboardTexts().empty()) << c.lfn;
  }
}

}  // namespace
