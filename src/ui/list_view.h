// The browser's view of the file list: the path header, one row per visible entry with its
// tag mark, name, time, date and size, the scroll bar in the last column and the status
// row with the list counters.
#pragma once

#include <cstdint>
#include <string_view>

struct FileEntry;

// Screen geometry of the view (R = ScreenRows): row 1 title, row 2 header, rows 3 to R - 1
// the entries, row R the status row; column 80 of the entry rows is the scroll bar.
constexpr int kHeaderRow = 2;
constexpr int kFirstListRow = 3;
constexpr int kListLastColumn = 79;
constexpr int kScrollBarColumn = 80;

// Rows 2 to R for the given top and cursor, then the scroll bar and the status row.
void DrawList(int32_t top, int32_t cursor);
void DrawScrollBar(int32_t top, int32_t cursor);
void DrawStatusRow();
// A notice the status row shows in place of the counters, from the next drawing of the list
// until the browser's next key, which drops it (true when one was held).
void HoldStatusNotice(std::string_view text);
bool DropStatusNotice();

// The foreground of a file's name: 7, or the colour of the last FileColourTable row whose
// extension is the entry's (letters compared without case); above 15 it blinks.
int ExtensionColour(const FileEntry& entry);
