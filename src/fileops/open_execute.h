// Acting on the entry under the browser's cursor: entering a directory, a drive or the
// parent entry, running the programs associated with a file's extension, and listing the
// directory that holds a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr char kLoadingStatus[] = "Loading...";
constexpr char kExecutingStatus[] = "Executing Program: ";

void OpenEntry(int32_t& cursor, int32_t& top);
void OpenEntryDirectory(int32_t& cursor, int32_t& top);

// The program loader (INT 21h AX=4B00h): runs program with the command tail and waits for
// it to end. False when it could not be started.
bool ExecuteProgram(std::string_view program, std::string_view tail);

// ".EXT" of a file's path as the tables by extension compare it: from the first "." of the
// last component, at most 4 characters, upper case ("" without a dot).
std::string ExtensionKey(std::string_view path);
