// The expanded-memory manager: detection by name, the LIM status codes of allocation,
// mapping and release, and a window whose pages keep what is written through them across
// every switch, also when one logical page shows in two physical pages.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "support/core_fixture.h"

namespace {

using core_test::Call;
using core_test::OnMachine;
using machine::Int21;
using machine::Int67;

constexpr uint8_t kOk = 0x00, kBadHandle = 0x83, kNotEnoughTotal = 0x87, kNotEnoughFree = 0x88,
                  kZeroPages = 0x89, kBadLogical = 0x8A, kBadPhysical = 0x8B;

uint16_t Allocate(uint16_t pages, uint8_t* status = nullptr) {
  machine::Regs r = Call(Int67, 0x4300, pages);
  if (status) *status = r.ah();
  return r.dx;
}

uint8_t Map(uint16_t handle, uint16_t logical, uint8_t physical) {
  return Call(Int67, uint16_t(0x4400 | physical), logical, 0, handle).ah();
}

uint8_t* Window(int physical) {
  return machine::Far(machine::kEmsFrameSegment, 0) + physical * 16384;
}

TEST(CoreEms, DetectedByItsDeviceNameOnlyWhenPresent) {
  for (int kb : {8192, 0}) {
    std::string name;
    OnMachine(
        [&] {
          machine::Regs r = Call(Int21, 0x3567);
          name.assign(reinterpret_cast<const char*>(machine::Far(r.es, 0x0A)), 8);
        },
        [&](scripted::Config& c) { c.ems_kb = kb; });
    EXPECT_EQ(name == "EMMXXXX0", kb > 0) << kb;
  }
}

TEST(CoreEms, FrameAndPageCounts) {
  OnMachine(
      [] {
        machine::Regs frame = Call(Int67, 0x4100);
        EXPECT_EQ(frame.ah(), kOk);
        EXPECT_EQ(frame.bx, 0xE000);
        Allocate(4);
        machine::Regs counts = Call(Int67, 0x4200);
        EXPECT_EQ(counts.ah(), kOk);
        EXPECT_EQ(counts.dx, 64);  // total
        EXPECT_EQ(counts.bx, 60);  // free
      },
      [](scripted::Config& c) { c.ems_kb = 1024; });
}

TEST(CoreEms, AllocationStatusesFollowLim) {
  struct Case {
    uint16_t pages;
    uint8_t status;
  };
  // 64 pages in all; each row runs after the ones above it.
  const Case cases[] = {{0, kZeroPages}, {65, kNotEnoughTotal}, {60, kOk}, {5, kNotEnoughFree},
                        {4, kOk},        {1, kNotEnoughFree}};
  OnMachine(
      [&] {
        for (const Case& c : cases) {
          uint8_t status = 0xFF;
          uint16_t handle = Allocate(c.pages, &status);
          EXPECT_EQ(status, c.status) << c.pages;
          if (status == kOk) {
            EXPECT_NE(handle, 0);
          }
        }
      },
      [](scripted::Config& c) { c.ems_kb = 1024; });
}

TEST(CoreEms, MapStatuses) {
  OnMachine([] {
    uint16_t h = Allocate(4);
    struct Case {
      uint16_t handle, logical;
      uint8_t physical, status;
    };
    const Case cases[] = {{h, 3, 3, kOk},
                          {h, 4, 0, kBadLogical},
                          {h, 0, 4, kBadPhysical},
                          {uint16_t(h + 1), 0, 0, kBadHandle},
                          {h, 0xFFFF, 0, kOk}};
    for (const Case& c : cases)
      EXPECT_EQ(Map(c.handle, c.logical, c.physical), c.status)
          << c.logical << " " << int(c.physical);
    EXPECT_EQ(scripted::EmsMapCalls(), 5);
  });
}

TEST(CoreEms, GroupsKeepTheirDataAcrossSwitches) {
  OnMachine([] {
    uint16_t a = Allocate(4), b = Allocate(4);
    for (uint16_t group : {a, b}) {
      for (int p = 0; p < 4; ++p) Map(group, uint16_t(p), uint8_t(p));
      for (int p = 0; p < 4; ++p) std::memset(Window(p), group * 16 + p, 16384);
    }
    for (uint16_t group : {a, b, a}) {
      for (int p = 0; p < 4; ++p) Map(group, uint16_t(p), uint8_t(p));
      for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(Window(p)[0], group * 16 + p);
        EXPECT_EQ(Window(p)[16383], group * 16 + p);
      }
    }
  });
}

TEST(CoreEms, TheWindowIsTheHandlesPageItself) {
  OnMachine([] {
    uint16_t h = Allocate(1);
    Map(h, 0, 0);
    Map(h, 0, 2);  // the same logical page seen twice
    std::strcpy(reinterpret_cast<char*>(Window(0)) + 100, "written once");
    EXPECT_STREQ(reinterpret_cast<char*>(Window(2)) + 100, "written once");
  });
}

TEST(CoreEms, WritesSurviveEverySwitch) {
  OnMachine([] {
    uint16_t a = Allocate(4), b = Allocate(4);
    Map(a, 0, 0);
    std::strcpy(reinterpret_cast<char*>(Window(0)), "a0");
    Map(a, 0, 0);  // already there: nothing is copied over what was written
    EXPECT_STREQ(reinterpret_cast<char*>(Window(0)), "a0");
    Map(b, 0, 0);  // a0 goes back to its page
    EXPECT_EQ(Window(0)[0], 0);
    std::strcpy(reinterpret_cast<char*>(Window(0)), "b0");
    Map(a, 0, 1);  // a0 in another physical page
    EXPECT_STREQ(reinterpret_cast<char*>(Window(1)), "a0");
    Map(b, 0xFFFF, 0);  // unmapping keeps b0 in its page
    EXPECT_EQ(Window(0)[0], 0);
    Map(b, 0, 3);
    EXPECT_STREQ(reinterpret_cast<char*>(Window(3)), "b0");
  });
}

TEST(CoreEms, OnePageInTwoPhysicalPagesIsOnePage) {
  OnMachine([] {
    uint16_t h = Allocate(3);
    auto text = [](int physical) { return reinterpret_cast<char*>(Window(physical)) + 8; };
    Map(h, 0, 0);
    std::strcpy(text(0), "before");  // written before the second view exists
    Map(h, 0, 2);
    EXPECT_STREQ(text(2), "before");
    std::strcpy(text(2), "through 2");
    EXPECT_STREQ(text(0), "through 2");
    std::strcpy(text(0), "through 0");
    EXPECT_STREQ(text(2), "through 0");
    Map(h, 1, 0);  // one view leaves; the other still is the page
    EXPECT_EQ(text(0)[0], 0);
    std::strcpy(text(2), "alone");
    Map(h, 0, 3);  // a second view again, of what the first one wrote
    EXPECT_STREQ(text(3), "alone");
    Map(h, 2, 2);
    Map(h, 1, 3);
    Map(h, 0, 1);  // and back to a single copied view
    EXPECT_STREQ(text(1), "alone");
    EXPECT_EQ(text(0)[0], 0);  // logical page 1 never held anything
  });
}

// A group mapped whole is its pages themselves; a page of another group mapped over one of
// them, or a page left unmapped, turns the window back into memory of its own. Every byte
// written in either way stays with its page, one that spans two pages too, and the window
// shows the last group after the run.
TEST(CoreEms, WholeGroupsAndMixedWindowsKeepTheSameBytes) {
  const char kAcross[] = "across the page border";
  auto group = [](uint16_t h) {
    for (int p = 0; p < 4; ++p) Map(h, uint16_t(p), uint8_t(p));
  };
  auto across = [] { return reinterpret_cast<char*>(Window(0)) + 16384 - 8; };
  OnMachine([&] {
    uint16_t a = Allocate(4), b = Allocate(4);
    for (uint16_t h : {a, b}) {
      group(h);
      for (int p = 0; p < 4; ++p) std::memset(Window(p), h * 16 + p, 16384);
    }
    group(a);
    std::strcpy(across(), kAcross);
    Map(b, 2, 1);  // a mixed window
    EXPECT_EQ(Window(0)[0], a * 16);
    EXPECT_EQ(Window(1)[100], b * 16 + 2);
    EXPECT_EQ(Window(3)[16383], a * 16 + 3);
    Window(1)[100] = 0x77;  // written into b's page 2 while the window is mixed
    Window(0)[200] = 0x66;  // and into a's page 0, which stays when the window is whole again
    Map(a, 1, 1);
    EXPECT_EQ(Window(0)[200], 0x66);
    Map(a, 0xFFFF, 3);
    EXPECT_EQ(Window(3)[0], 0);
    group(b);
    EXPECT_EQ(Window(2)[100], 0x77);
    EXPECT_EQ(Window(1)[100], b * 16 + 1);
    group(a);
    EXPECT_STREQ(across(), kAcross);
    EXPECT_EQ(Window(0)[200], 0x66);
    EXPECT_EQ(Window(3)[16383], a * 16 + 3);
  });
  EXPECT_STREQ(across(), kAcross);
}

TEST(CoreEms, ReleaseFreesPagesAndIsRecordedInOrder) {
  OnMachine([] {
    uint16_t a = Allocate(4), b = Allocate(4);
    Map(a, 0, 0);
    Window(0)[0] = 0x5A;
    EXPECT_EQ(Call(Int67, 0x4500, 0, 0, b).ah(), kOk);
    EXPECT_EQ(Call(Int67, 0x4500, 0, 0, a).ah(), kOk);
    EXPECT_EQ(Call(Int67, 0x4500, 0, 0, a).ah(), kBadHandle);
    EXPECT_EQ(Window(0)[0], 0);  // a released page no longer shows
    EXPECT_EQ(Call(Int67, 0x4200).bx, Call(Int67, 0x4200).dx);
    EXPECT_EQ(scripted::EmsReleased(), (std::vector<uint16_t>{b, a}));
  });
}

// Pages handed back and given out again start from zeros, also when the frame was the
// group's pages themselves.
TEST(CoreEms, AReleasedPageComesBackAsZeros) {
  OnMachine([] {
    uint16_t a = Allocate(4);
    for (int p = 0; p < 4; ++p) Map(a, uint16_t(p), uint8_t(p));
    for (int p = 0; p < 4; ++p) std::memset(Window(p), 0xA5, 16384);
    EXPECT_EQ(Call(Int67, 0x4500, 0, 0, a).ah(), kOk);
    uint16_t b = Allocate(4);
    for (int p = 0; p < 4; ++p) Map(b, uint16_t(p), uint8_t(p));
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(Window(p)[0], 0);
      EXPECT_EQ(Window(p)[16383], 0);
    }
  });
}

// Expanded memory is no file: a file-size limit below its size (ulimit -f) neither stops the
// manager nor ends the process.
TEST(CoreEms, AFileSizeLimitBelowItsSizeLeavesItWhole) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit small{64 * 1024, 64 * 1024};
    std::signal(SIGXFSZ, SIG_DFL);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
    bool whole = false;
    OnMachine(
        [&] {
          uint16_t h = Allocate(512);
          for (int p = 0; p < 4; ++p) Map(h, uint16_t(508 + p), uint8_t(p));
          std::memset(Window(3), 0x3C, 16384);
          whole = Window(3)[16383] == 0x3C;
        },
        [](scripted::Config& c) { c.ems_kb = 8192; });
    _exit(whole ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CoreEms, NoManagerLeavesTheCallAlone) {
  OnMachine(
      [] {
        machine::Regs r = Call(Int67, 0x4100, 0x1234);
        EXPECT_EQ(r.ax, 0x4100);
        EXPECT_EQ(r.bx, 0x1234);
      },
      [](scripted::Config& c) { c.ems_kb = 0; });
}

}  // namespace
