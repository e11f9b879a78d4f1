// A history is a most-recent-last list of distinct texts. The picker reads the keyboard
// without the clock or the mouse.
#include "ui/history.h"

#include "platform/crt.h"
#include "platform/screen.h"
#include "ui/keys.h"

namespace {

constexpr int kLastSlot = kHistorySlots - 1;
constexpr int kPickerBackground = 4, kPickerFrame = 14;
constexpr uint8_t kSlotColour = 0x4F;      // white on red
constexpr uint8_t kSelectedColour = 0x0F;  // white on black
constexpr int kPickerRight = 80;
constexpr int kLastTextColumn = 79;  // inside the frame

void DrawSlots(const History& h, int selected, int x, int y) {
  int width = kLastTextColumn - x;
  for (int i = 0; i < kHistorySlots; ++i) {
    // The text stays inside the frame: a longer one would run on into the next row.
    std::string text = PadRight(h[i], width).substr(0, width);
    WriteAtColour(x + 1, y - kLastSlot + i, i == selected ? kSelectedColour : kSlotColour, text);
  }
}

}  // namespace

void RemoveHistorySlot(int kind, int index) {
  History* h = HistoryOfKind(kind);
  if (!h || index < 0 || index > kLastSlot) return;
  for (int j = index; j >= 1; --j) (*h)[j] = (*h)[j - 1];
}

void AddToHistory(int kind, std::string_view text) {
  History* h = HistoryOfKind(kind);
  if (!h) return;
  for (int i = 0; i < kHistorySlots; ++i)
    if ((*h)[i] == text) RemoveHistorySlot(kind, i);
  for (int i = 0; i < kLastSlot; ++i) (*h)[i] = (*h)[i + 1];
  (*h)[kLastSlot] = std::string(text.substr(0, kHistoryTextLimit));
}

std::string PickFromHistory(int kind, std::string_view current, int x, int y) {
  History* h = HistoryOfKind(kind);
  if (!h) return std::string(current);
  SaveScreen();
  HideTextCursor();
  DrawBox(x, y - 10, kPickerRight, y + 1, kPickerBackground, kPickerFrame, false);
  int selected = kLastSlot;
  DrawSlots(*h, selected, x, y);
  bool chosen = false;
  for (bool done = false; !done;) {
    if (!crt::KeyPressed()) continue;
    uint8_t code = crt::ReadKey();
    int was = selected;
    if (code == 0) {
      code = crt::ReadKey();
      if (code == keys::kUp && selected > 0) --selected;
      if (code == keys::kDown && selected < kLastSlot) ++selected;
    } else if (code == keys::kEnter || code == keys::kEsc) {
      chosen = code == keys::kEnter;
      done = true;
    }
    if (selected != was) DrawSlots(*h, selected, x, y);
  }
  std::string result = chosen ? (*h)[selected] : std::string(current);
  ShowTextCursor();
  RestoreScreen();
  return result;
}
