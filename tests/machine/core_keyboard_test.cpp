// The BIOS keyboard: reading and checking keys, the shift flags and port 60h of the key at
// the head of the buffer, the buffer's size, the idle rule of the key check, and how often
// looks made between pieces of work reach the back end.
#include <gtest/gtest.h>

#include "support/core_fixture.h"

namespace {

using core_test::Call;
using core_test::OnMachine;
using machine::Int16;
namespace key = scripted::key;

constexpr int64_t kSecond = 1000000;

TEST(CoreKeyboard, KeysAsTheBiosGivesThem) {
  struct Case {
    const char* name;
    std::function<void(scripted::Script&)> add;
    uint16_t ax;
    uint8_t shift, port60;
  };
  const Case cases[] = {
      {"letter", [](scripted::Script& s) { s.Key('a'); }, 0x1E61, 0, 0x1E},
      {"upper case", [](scripted::Script& s) { s.Key('A'); }, 0x1E41, key::kLeftShift, 0x1E},
      {"shifted digit", [](scripted::Script& s) { s.Key('!'); }, 0x0221, key::kLeftShift, 0x02},
      {"enter", [](scripted::Script& s) { s.Key(0x0D); }, 0x1C0D, 0, 0x1C},
      {"ctrl+enter", [](scripted::Script& s) { s.Key(0x0A); }, 0x1C0A, key::kCtrl, 0x1C},
      {"ctrl+a", [](scripted::Script& s) { s.Key(0x01); }, 0x1E01, key::kCtrl, 0x1E},
      {"esc", [](scripted::Script& s) { s.Key(0x1B); }, 0x011B, 0, 0x01},
      {"f1", [](scripted::Script& s) { s.Extended(key::kF1); }, 0x3B00, 0, 0x3B},
      {"ctrl+pgup", [](scripted::Script& s) { s.Extended(key::kCtrlPgUp, key::kCtrl); }, 0x8400,
       key::kCtrl, 0x49},
      {"chord m", [](scripted::Script& s) { s.Chord('M'); }, 0x320D, key::kCtrl | key::kLeftShift,
       0x32},
      {"chord 1", [](scripted::Script& s) { s.Chord('1'); }, 0x0200, key::kCtrl | key::kLeftShift,
       0x02},
  };
  for (const Case& c : cases) {
    scripted::Script script;
    c.add(script);
    OnMachine(
        [&] {
          EXPECT_EQ(Call(Int16, 0x0200).al(), c.shift) << c.name;  // takes the key in
          machine::Regs check = Call(Int16, 0x0100);
          EXPECT_FALSE(check.zero) << c.name;
          EXPECT_EQ(check.ax, c.ax) << c.name;
          EXPECT_EQ(machine::InPort(0x60), c.port60) << c.name;
          EXPECT_EQ(Call(Int16, 0x0000).ax, c.ax) << c.name;
          EXPECT_EQ(machine::InPort(0x60), c.port60) << c.name;  // the last key read stays
          EXPECT_EQ(Call(Int16, 0x0200).al(), 0) << c.name;      // nothing held without a key
        },
        {}, script);
  }
}

// Keys beyond the 32 of the BIOS buffer wait in the machine's queue and all arrive, in
// order; a queue that runs over drops the end of what arrived, until it has drained.
TEST(CoreKeyboard, KeysBeyondTheBufferWaitAndArriveInOrder) {
  struct Case {
    int fed;
    int kept;
  };
  for (Case c :
       {Case{32, 32}, Case{40, 40}, Case{4128, 4128}, Case{4129, 4128}, Case{9000, 4128}}) {
    std::string read;
    std::string after;
    OnMachine([&] {
      for (int i = 0; i < c.fed; ++i)
        machine::FeedKey(machine::KeyEvent{uint8_t('a' + i % 26), 0, 0, 0});
      while (!Call(Int16, 0x0100).zero) read += char(Call(Int16, 0x0000).al());
      machine::FeedKey(machine::KeyEvent{'!', 0, 0, 0});  // the queue has drained: taken
      while (!Call(Int16, 0x0100).zero) after += char(Call(Int16, 0x0000).al());
    });
    std::string expected;
    for (int i = 0; i < c.kept; ++i) expected += char('a' + i % 26);
    EXPECT_EQ(read, expected) << c.fed;
    EXPECT_EQ(after, "!") << c.fed;
  }
}

// What happens between the first check and the one that is timed.
enum class Between { Nothing, Work, TimeRead };

void DoBetween(Between between) {
  if (between == Between::Work) Call(machine::Int21, 0x3500);      // a vector read
  if (between == Between::TimeRead) Call(machine::Int21, 0x2C00);  // the clock
}

TEST(CoreKeyboard, IdleCheckWaitsForTheNextSecond) {
  struct Case {
    const char* name;
    Between between;
    uint16_t buttons;
    int64_t wait;  // how far the timed check moves the clock (-1: to the next second)
  };
  const Case cases[] = {
      {"idle", Between::Nothing, 0, -1},
      {"time read is not work", Between::TimeRead, 0, -1},
      {"after work", Between::Work, 0, 1000},
      {"button held", Between::Nothing, 1, 21000},
  };
  for (const Case& c : cases) {
    scripted::Script script;
    script.Mouse(1, 1, c.buttons);
    int64_t before = 0, after = 0;
    OnMachine(
        [&] {
          Call(Int16, 0x0100);  // the first check of a run never waits; it takes the mouse step
          DoBetween(c.between);
          before = scripted::VirtualMicros();
          EXPECT_TRUE(Call(Int16, 0x0100).zero);
          after = scripted::VirtualMicros();
        },
        {}, script);
    int64_t expected = c.wait < 0 ? (before / kSecond + 1) * kSecond - before : c.wait;
    EXPECT_EQ(after - before, expected) << c.name;
  }
}

TEST(CoreKeyboard, KeyArrivingInAnIdleWaitWaitsForTheNextPass) {
  scripted::Script script;
  script.Wait(1).Wait(1).Key('G');
  OnMachine(
      [&] {
        Call(Int16, 0x0100);                    // hands out the first wait
        EXPECT_TRUE(Call(Int16, 0x0100).zero);  // idle: the key comes during its wait
        EXPECT_EQ(Call(Int16, 0x0200).al(), key::kLeftShift);  // the next pass sees Shift first
        EXPECT_EQ(Call(Int16, 0x0000).al(), 'G');
      },
      {}, script);
}

// With a back end that wants a look every 5 ms, checks and shift reads between pieces of
// work reach it once per 5 ms of the clock; a wait for input always does.
TEST(CoreKeyboard, LooksBetweenWorkFollowTheHostsInterval) {
  scripted::Script script;
  script.Key('a').Key('b');
  std::vector<int> looks;
  OnMachine(
      [&] {
        EXPECT_FALSE(Call(Int16, 0x0100).zero);  // the first look takes 'a' in
        looks.push_back(scripted::InputLooks());
        EXPECT_EQ(Call(Int16, 0x0000).al(), 'a');
        looks.push_back(scripted::InputLooks());
        for (int i = 0; i < 50; ++i) {
          DoBetween(Between::Work);
          EXPECT_TRUE(Call(Int16, 0x0100).zero);  // 'b' is not looked for yet
          Call(Int16, 0x0200);
          Call(machine::Int33, 0x0003);
        }
        looks.push_back(scripted::InputLooks());
        Call(machine::Int15, 0x8600, 0, 0, 5000);  // 5 ms pass
        DoBetween(Between::Work);
        EXPECT_FALSE(Call(Int16, 0x0100).zero);
        looks.push_back(scripted::InputLooks());
        EXPECT_EQ(Call(Int16, 0x0000).al(), 'b');
        EXPECT_TRUE(Call(Int16, 0x0100).zero);  // idle: waits, so it looks
        looks.push_back(scripted::InputLooks());
      },
      [](scripted::Config& c) { c.look_interval_micros = 5000; }, script);
  EXPECT_EQ(looks, (std::vector<int>{1, 1, 1, 2, 3}));
}

}  // namespace
