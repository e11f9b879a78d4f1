// The INI file beside the program: read once at start-up into the settings, the two tables
// and the histories, written back whole at a normal end.
#pragma once

#include <string>
#include <string_view>

extern std::string IniPath;  // the full DOS path of SIFTWISE.INI, formed at start-up

constexpr size_t kIniNameLength = 12;  // "SIFTWISE.INI": what IniPath ends with

// A file of the program's directory: IniPath without its last 12 characters, then name.
std::string BesideProgram(std::string_view name);

void ReadIniFile(const std::string& path);
void WriteIniFile();
