#include "config/ini_file.h"

#include "config/histories.h"
#include "config/settings.h"

std::string IniPath;

std::string BesideProgram(std::string_view name) {
  size_t keep = IniPath.size() > kIniNameLength ? IniPath.size() - kIniNameLength : 0;
  return IniPath.substr(0, keep) + std::string(name);
}

void ReadIniFile(const std::string& path) {
  (void)path;
  ResetSettings();
  ResetHistories();
}

void WriteIniFile() {}
