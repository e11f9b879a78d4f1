// DOS memory blocks of conventional memory, the largest-block answer, the vectors, and the
// answer to a function nobody knows.
#include <gtest/gtest.h>

#include "support/core_fixture.h"

namespace {

using core_test::Call;
using core_test::OnMachine;
using machine::Int21;

struct Block {
  bool carry;
  uint16_t ax, bx;
};

Block Allocate(uint16_t paragraphs) {
  machine::Regs r = Call(Int21, 0x4800, paragraphs);
  return {r.carry, r.ax, r.bx};
}

TEST(CoreDosMemory, LargestBlockFollowsTheConfiguration) {
  struct Case {
    int kb;
    uint16_t largest;
  };
  // Conventional memory ends at the video memory, whatever the configuration says.
  const Case cases[] = {{100, 6400}, {7, 448}, {0, 0}, {560, 0xA000 - 0x1800}};
  for (const Case& c : cases) {
    Block b;
    OnMachine([&] { b = Allocate(0xFFFF); },
              [&](scripted::Config& config) { config.conventional_kb = c.kb; });
    EXPECT_TRUE(b.carry) << c.kb;
    EXPECT_EQ(b.ax, 8) << c.kb;
    EXPECT_EQ(b.bx, c.largest) << c.kb;
  }
}

TEST(CoreDosMemory, BlocksComeAndGo) {
  OnMachine(
      [] {
        Block grep = Allocate(512);
        ASSERT_FALSE(grep.carry);
        EXPECT_EQ(grep.ax, machine::kFirstFreeSegment);
        Block screen = Allocate(250);
        ASSERT_FALSE(screen.carry);
        EXPECT_EQ(screen.ax, machine::kFirstFreeSegment + 512);
        EXPECT_EQ(Allocate(0xFFFF).bx, 6400 - 762);
        machine::Regs r;
        r.ax = 0x4900;
        r.es = grep.ax;
        Int21(r);
        EXPECT_FALSE(r.carry);
        Int21(r);  // the same block again
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 9);
        EXPECT_EQ(Allocate(0xFFFF).bx, 6400 - 762);  // the hole below is smaller than the top
        EXPECT_EQ(Allocate(100).ax, machine::kFirstFreeSegment);  // first fit
        machine::Regs grow;
        grow.ax = 0x4A00;
        grow.es = screen.ax;
        grow.bx = 0xFFFF;
        Int21(grow);
        EXPECT_TRUE(grow.carry);
        EXPECT_EQ(grow.ax, 8);
        EXPECT_EQ(grow.bx, 6400 - 512);  // all the way to the top
      },
      [](scripted::Config& config) { config.conventional_kb = 100; });
}

TEST(CoreDosMemory, VectorsAndUnknownFunctions) {
  OnMachine([] {
    machine::Regs set;
    set.ax = 0x2523;
    set.ds = 0x1234;
    set.dx = 0x5678;
    Int21(set);
    machine::Regs get = Call(Int21, 0x3523);
    EXPECT_EQ(get.es, 0x1234);
    EXPECT_EQ(get.bx, 0x5678);
    machine::Regs unknown = Call(Int21, 0xEE00);
    EXPECT_TRUE(unknown.carry);
    EXPECT_EQ(unknown.ax, 1);
  });
}

}  // namespace
