// The six input histories as the INI file keeps them: for each kind of dialog input ten
// texts, slot 9 the newest and slot 0 the oldest (ui/history.h adds to them and offers them).
#pragma once

#include <array>
#include <string>

constexpr int kHistorySlots = 10;
constexpr size_t kHistoryTextLimit = 79;

using History = std::array<std::string, kHistorySlots>;

// Kind numbers, as the dialogs name their history.
constexpr int kWildcardKind = 1;
constexpr int kGrepAsciiKind = 2;
constexpr int kExportFileKind = 3;
constexpr int kGrepHexKind = 4;
constexpr int kSizeRangeKind = 5;
constexpr int kTimeRangeKind = 6;

extern History WildcardHistory;
extern History GrepAsciiHistory;
extern History ExportFileHistory;
extern History GrepHexHistory;
extern History SizeRangeHistory;
extern History TimeRangeHistory;

History* HistoryOfKind(int kind);  // nullptr for a kind that is not 1 to 6
void ResetHistories();             // all six empty (the start of a run)
