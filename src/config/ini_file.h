// The INI file beside the program: read once at start-up into the settings, the two tables
// and the histories, written back whole at a normal end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern std::string IniPath;  // the full DOS path of SIFTWISE.INI, formed at start-up

constexpr size_t kIniNameLength = 12;  // "SIFTWISE.INI": what IniPath ends with

// A file of the program's directory: IniPath without its last 12 characters, then name.
std::string BesideProgram(std::string_view name);

void ResetIniFile();  // no path yet, settings, tables and histories empty (the start of a run)
void ReadIniFile(const std::string& path);
void WriteIniFile();

// The value rules of the reader: a mouse cell as four hexadecimal digits, a byte number.
uint16_t MouseValue(std::string_view value);
uint8_t ByteValue(std::string_view value);
