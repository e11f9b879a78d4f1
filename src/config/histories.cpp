/*
 * Holds the six input histories and maps kind numbers to them, so that a reset can run over the
 * kinds.
 */
#include "config/histories.h"

History WildcardHistory;
History GrepAsciiHistory;
History ExportFileHistory;
History GrepHexHistory;
History SizeRangeHistory;
History TimeRangeHistory;

History* HistoryOfKind(int kind) {
  switch (kind) {
    case kWildcardKind:
      return &WildcardHistory;
    case kGrepAsciiKind:
      return &GrepAsciiHistory;
    case kExportFileKind:
      return &ExportFileHistory;
    case kGrepHexKind:
      return &GrepHexHistory;
    case kSizeRangeKind:
      return &SizeRangeHistory;
    case kTimeRangeKind:
      return &TimeRangeHistory;
    default:
      return nullptr;
  }
}

void ResetHistories() {
  // The result is used without a null test, so every number in this range needs its case in
  // HistoryOfKind.
  for (int kind = kWildcardKind; kind <= kTimeRangeKind; ++kind) HistoryOfKind(kind)->fill("");
}
