// The SIFTWISE_* settings of the terminal machine: good values shape the machine, a bad one
// refuses the start with a message that names it and its range.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "machine/terminal/machine_settings.h"

namespace {

using machine::MachineConfig;

// The variables Lookup answers from, shared by both tests. Each test assigns the whole map instead
// of adding to it, so no setting is carried over from an earlier step.
std::map<std::string, std::string> environment;

// An absent name gives nullptr and an empty value gives "", so the two can be told apart. The
// pointer belongs to the map entry and is dead once environment is assigned again.
const char* Lookup(const char* name) {
  auto it = environment.find(name);
  return it == environment.end() ? nullptr : it->second.c_str();
}

TEST(TermMachineSettings, GoodValuesShapeTheMachine) {
  environment = {{"SIFTWISE_EMS_KB", "1024"},     {"SIFTWISE_MOUSE_BUTTONS", "2"},
                 {"SIFTWISE_FLOPPIES", "2"},      {"SIFTWISE_LFN", "0"},
                 {"SIFTWISE_CLIPBOARD_DOS", "1"}, {"SIFTWISE_READ_AHEAD_KB", "4096"}};
  MachineConfig config;
  EXPECT_EQ(machine::terminal::ReadMachineSettings(config, Lookup), "");
  EXPECT_EQ(config.ems_kb, 1024);
  EXPECT_EQ(config.mouse_buttons, 2);
  EXPECT_EQ(config.floppies, 2);
  EXPECT_FALSE(config.lfn);
  EXPECT_TRUE(config.clipboard_dos_paths);
  EXPECT_EQ(config.read_ahead_kb, 4096);

  environment = {{"SIFTWISE_FLOPPIES", ""}};  // empty: as if unset
  // The expected values come from a fresh MachineConfig, not from literals, so a changed default
  // does not break the test. ems_kb has no entry at all here, which covers the unset case beside
  // the empty one.
  MachineConfig defaults, read;
  EXPECT_EQ(machine::terminal::ReadMachineSettings(read, Lookup), "");
  EXPECT_EQ(read.floppies, defaults.floppies);
  EXPECT_EQ(read.ems_kb, defaults.ems_kb);
}

TEST(TermMachineSettings, BadValuesRefuseTheStart) {
  struct Case {
    const char* name;
    const char* value;
    const char* message;
  };
  // 3, -1 and 1048577 lie one step outside their ranges; "8M" and " 2" show that the whole value
  // must be digits. The ESC byte in "1\x1b[2J" comes back as "?", so the message cannot act on the
  // terminal that prints it.
  const Case cases[] = {
      {"SIFTWISE_FLOPPIES", "3",
       "siftwise: SIFTWISE_FLOPPIES must be a whole number from 0 to 2 (it is \"3\")"},
      {"SIFTWISE_FLOPPIES", "-1",
       "siftwise: SIFTWISE_FLOPPIES must be a whole number from 0 to 2 (it is \"-1\")"},
      {"SIFTWISE_EMS_KB", "8M",
       "siftwise: SIFTWISE_EMS_KB must be a whole number from 0 to 32768 (it is \"8M\")"},
      {"SIFTWISE_EMS_KB", "99999",
       "siftwise: SIFTWISE_EMS_KB must be a whole number from 0 to 32768 (it is \"99999\")"},
      {"SIFTWISE_MOUSE_BUTTONS", " 2",
       "siftwise: SIFTWISE_MOUSE_BUTTONS must be a whole number from 0 to 65535 (it is \" 2\")"},
      {"SIFTWISE_LFN", "yes",
       "siftwise: SIFTWISE_LFN must be a whole number from 0 to 1 (it is \"yes\")"},
      {"SIFTWISE_LFN", "1\x1b[2J",
       "siftwise: SIFTWISE_LFN must be a whole number from 0 to 1 (it is \"1?[2J\")"},
      {"SIFTWISE_READ_AHEAD_KB", "1048577",
       "siftwise: SIFTWISE_READ_AHEAD_KB must be a whole number from 0 to 1048576 (it is "
       "\"1048577\")"},
      {"SIFTWISE_CLIPBOARD_DOS", "2",
       "siftwise: SIFTWISE_CLIPBOARD_DOS must be a whole number from 0 to 1 (it is \"2\")"},
  };
  for (const Case& c : cases) {
    environment = {{c.name, c.value}};
    MachineConfig config;
    EXPECT_EQ(machine::terminal::ReadMachineSettings(config, Lookup), c.message) << c.name;
  }
}

}  // namespace
