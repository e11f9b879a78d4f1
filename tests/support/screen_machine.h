// A scripted machine as the dialogs find it: drive C: a temporary directory that is also the
// program's directory (IniPath C:\SIFTWISE.INI), the screen measured and its copy buffer
// taken. Shared by the tests of the dialogs, the histories' picker and the help viewer.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/startup.h"
#include "config/ini_file.h"
#include "machine/scripted/scripted_machine.h"
#include "platform/screen.h"

namespace test_support {

struct ScreenMachine {
  std::string root = scripted::TempDir("screen");
  scripted::Config config;
  ScreenMachine(int rows = 25) {
    config.drives = {{'C', root, false}};
    config.screen_rows = rows;
  }
  // A file of the data folder (the help text, the sample settings) beside the program.
  void DataFile(const std::string& name) const {
    std::filesystem::copy_file(std::filesystem::path(SIFTWISE_DATA_DIR) / name,
                               std::filesystem::path(root) / name);
  }
  void File(const std::string& name, const std::string& content) const {
    std::ofstream(std::filesystem::path(root) / name, std::ios::binary) << content;
  }
  int Run(scripted::Script& script, const std::function<void()>& body) const {
    return scripted::RunFunction(config, script, [&] {
      MeasureScreen();
      ScreenSaveSegment = AllocateBlock(uint32_t(ScreenColumns) * ScreenRows * 2);
      IniPath = "C:\\SIFTWISE.INI";
      body();
    });
  }
};

}  // namespace test_support
