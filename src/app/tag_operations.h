// Tagging from the browser: all, inverted, directories, files, by initial, and moving the
// cursor by initial. Each keeps TaggedCount in step with the flags it changes.
#pragma once

#include <array>
#include <cstdint>

void TagAll();
void InvertTags();
void TagDirectories();
void TagFiles();
void TagByInitial(char c);                    // only sets tags, never clears one
void JumpToInitial(char c, int32_t& cursor);  // first entry from the top
void NextByInitial(int32_t& cursor, char c);  // first after the cursor, then from the top
// Toggles the tag of one entry; true when it became tagged.
bool ToggleTag(int32_t index);

// The shifted digit characters of the US layout as their digits ('!' gives '1'); any
// other character unchanged.
char ShiftedDigit(char c);
bool IsShiftedDigit(char c);
bool IsInitial(char c);  // an upper-case letter or a digit

// The US layout of scan-code set 1: the digit and letter keys give "0"-"9" and "A"-"Z";
// every other code gives a character that selects nothing.
constexpr int kScanCodes = 128;
extern const std::array<char, kScanCodes> ScanCodeTable;
