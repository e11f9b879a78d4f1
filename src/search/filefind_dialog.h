// The FileFind dialog: a one-field band over the middle of the list in three modes (a name
// wildcard, a size range, a date/time range), each with its own text, edit step and history,
// and the SubDirs and Scan options; Enter runs the FileFind scanner, Esc changes nothing.
#pragma once

#include <cstdint>

// Help topics of the three modes: the wildcard's, the size range's, the time range's.
constexpr int16_t kFileFindHelpTopic = 2;

constexpr char kFileFindWildPrompt[] = "FileFind: Enter wildcard.";
constexpr char kFileFindSizePrompt[] = "FileFind: Enter size range.";
constexpr char kFileFindTimePrompt[] = "FileFind: Enter time/date range.";

// Runs the dialog; after a search both are 0.
void FileFindDialog(int32_t& top, int32_t& cursor);
