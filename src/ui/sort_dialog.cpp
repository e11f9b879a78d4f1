// The sort dialog, a box in the middle of the screen: a letter picks the key and closes it,
// O turns the direction, Enter or Esc close it as it stands; the list is sorted again after.
#include "ui/sort_dialog.h"

#include <cstdint>

#include "config/settings.h"
#include "filelist/sorting.h"
#include "platform/formatting.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "ui/dialog_loop.h"
#include "ui/help_viewer.h"
#include "ui/keys.h"

namespace {

constexpr int kBoxLeft = 25, kBoxRight = 55;
constexpr int kTitleColumn = 26, kItemColumn = 30, kDirectionColumn = 45;
constexpr uint8_t kItemColour = 0x4F, kDirectionColour = 0x4B;

struct SortChoice {
  char key;
  uint8_t sort_type;
  int row_offset;
  const char* label;
};
constexpr SortChoice kSortChoices[] = {
    {'S', kSortSize, -2, "(S)ize"},          {'U', kSortUnsorted, -1, "(U)nsorted"},
    {'N', kSortName, 0, "(N)ame"},           {'P', kSortPath, 1, "(P)ath"},
    {'E', kSortExtension, 2, "(E)xtension"}, {'A', kSortAscii, 3, "(A)SCII"},
    {'T', kSortTime, 4, "(T)ime Modified"},
};

void DrawDirection(int middle) {
  WriteAtColour(kDirectionColumn, middle + 5, kDirectionColour,
                Settings.SortAscending ? "Ascending" : "Decending");
}

}  // namespace

void SortDialog() {
  int middle = ScreenRows / 2;
  MouseGuard hidden(kBoxLeft, middle - 5, kBoxRight, middle + 5);  // the box covers the pointer
  DrawBox(kBoxLeft, middle - 5, kBoxRight, middle + 5, 4, 14, false);
  WriteAtColour(kTitleColumn, middle - 4, kItemColour, "Choose Sort Method:");
  for (const SortChoice& c : kSortChoices)
    WriteAtColour(kItemColumn, middle + c.row_offset, kItemColour, c.label);
  DrawDirection(middle);
  RunDialogLoop([middle](const DialogKey& key) {
    if (key.extended) {
      if (key.code == keys::kF1) ShowHelp(kSortHelpTopic);
      return DialogStep::Continue;
    }
    uint8_t upper = UpperAscii(key.code);
    if (upper == 'O') {
      Settings.SortAscending = !Settings.SortAscending;
      DrawDirection(middle);
      return DialogStep::Continue;
    }
    for (const SortChoice& c : kSortChoices)
      if (upper == uint8_t(c.key)) {
        Settings.SortType = c.sort_type;
        return DialogStep::Close;
      }
    bool leave = key.code == keys::kEnter || key.code == keys::kEsc;
    return leave ? DialogStep::Close : DialogStep::Continue;
  });
  FinishList();
}
