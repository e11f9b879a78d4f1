// libFuzzer target: any bytes as SIFTWISE.INI and as SIFTWISE.HLP. The INI reader and the
// help loader must take them without a fault, and what the writer makes of the settings
// read must read back to the same file, byte for byte.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/ini_file.h"
#include "machine/scripted/scripted_machine.h"
#include "ui/help_viewer.h"

namespace {

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = scripted::TempDir("fuzz");
  const std::filesystem::path ini = std::filesystem::path(root) / "SIFTWISE.INI";
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << bytes;
  std::ofstream(std::filesystem::path(root) / "SIFTWISE.HLP", std::ios::binary | std::ios::trunc)
      << bytes;

  scripted::Config config;
  config.drives = {{'C', root, false}};
  config.ems_kb = 0;
  scripted::Script none;
  std::string first, second;
  scripted::RunFunction(config, none, [&] {
    IniPath = "C:\\SIFTWISE.INI";
    ReadIniFile(IniPath);
    WriteIniFile();
    first = Slurp(ini);
    ReadIniFile(IniPath);
    WriteIniFile();
    second = Slurp(ini);
    int16_t topic = size > 0 ? int16_t(data[0] % 16) : 1;
    for (int16_t t : {topic, int16_t(0), kBrowserHelpTopic, kSortHelpTopic})
      LoadHelpTopic("C:\\SIFTWISE.HLP", t);
    if (HelpLines.empty() || HelpLines.size() > size_t(kHelpLineLimit)) std::abort();
    for (const std::string& line : HelpLines)
      if (line.size() > kHelpLineWidth) std::abort();
  });
  if (first != second) std::abort();
  return 0;
}
