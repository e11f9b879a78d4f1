// Filling the list from the disk: the current directory and the drive list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr char kGettingDirectory[] = "Getting Directory...";

void ListCurrentDirectory();
void ListDrives(bool progress, bool echo);
int FloppyCount();
std::string ProperCaseLabel(std::string_view label);

// A drive's total and free bytes as whole 64-bit figures: the extended free-space service
// (INT 21h AX=7303h) where it answers, else INT 21h AH=36h. False when neither does.
bool DriveSpace(char letter, uint64_t& total, uint64_t& free);
