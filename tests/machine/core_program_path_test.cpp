// The program file as DOS names it: the program's directory through the drive map, then
// "SIFTWISE.EXE".
#include <gtest/gtest.h>

#include <filesystem>

#include "support/core_fixture.h"

namespace {

TEST(CoreProgramPath, ProgramDirectoryThroughTheDriveMap) {
  scripted::Config config;
  std::string root = scripted::TempDir("drive");
  std::filesystem::create_directories(root + "/TOOLS");
  struct Case {
    std::string dir;
    std::string path;
  };
  const Case cases[] = {{root, "C:\\SIFTWISE.EXE"}, {root + "/TOOLS", "C:\\TOOLS\\SIFTWISE.EXE"}};
  for (const Case& c : cases) {
    config.drives = {{'C', root, false}};
    config.program_dir = c.dir;
    std::string path;
    scripted::Script script;
    scripted::RunFunction(config, script, [&] { path = machine::ProgramPath(); });
    EXPECT_EQ(path, c.path) << c.dir;
  }
}

}  // namespace
