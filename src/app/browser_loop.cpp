// The browser loop: it never waits. Each pass ticks the clock, looks at the keyboard, the
// shift state and the mouse, runs at most one command to its end, keeps cursor and top in
// the list and the view, and redraws the list only when the cursor moved or a command
// changed the list.
#include "app/browser_loop.h"

#include <climits>
#include <cstdint>

#include "app/tag_operations.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "filelist/list_shortfall.h"
#include "filelist/listing.h"
#include "fileops/delete.h"
#include "fileops/export_dialog.h"
#include "fileops/open_execute.h"
#include "machine/machine.h"
#include "platform/crt.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "search/filefind_dialog.h"
#include "search/grep_dialog.h"
#include "ui/help_viewer.h"
#include "ui/keys.h"
#include "ui/list_view.h"
#include "ui/sort_dialog.h"
#include "ui/title_line.h"

namespace {

using namespace keys;

constexpr uint16_t kKeyboardPort = 0x60;
constexpr uint8_t kKeyRelease = 0x80;  // port 60h codes from here on are break codes

constexpr uint8_t kShiftBits = 0x03;  // right and left Shift
constexpr uint8_t kCtrlBit = 0x04;

constexpr uint16_t kLeftButton = 1, kRightButton = 2, kBothButtons = 3;

// DrawnCursor when a command changed the list: no cursor value, not even -1 (the cursor of
// an empty list), equals it, so the next range check always redraws.
constexpr int32_t kRedraw = INT32_MIN;

struct Browser {
  int32_t cursor = 0;
  int32_t top = 0;
  int32_t drawn_cursor = kRedraw;
  uint8_t key = kNoKey;
  bool extended = false;
  bool leave = false;
};

int32_t Rows() {
  return ScreenRows;
}

bool MouseOverList() {
  return MouseIn(1, kFirstListRow, kListLastColumn, Rows() - 1);
}

// There is an entry under the cursor for the commands that act on it.
bool HaveEntry(const Browser& b) {
  return EntryCount > 0 && b.cursor >= 0 && b.cursor < EntryCount;
}

void ReadKeyboard(Browser& b) {
  b.key = kNoKey;
  if (!crt::KeyPressed()) return;
  b.key = crt::ReadKey();
  b.extended = b.key == 0;
  if (b.extended) b.key = crt::ReadKey();
}

// Steps 5 to 8 of a pass: the cursor follows the pointer, clicks become keys, held buttons
// scroll and the thumb sets the view.
void FollowMouse(Browser& b) {
  int32_t r = Rows();
  if (MouseOverList()) {
    b.cursor = b.top + MouseY - kFirstListRow;
    if (b.cursor > EntryCount) b.cursor = EntryCount;
    if (ButtonPressed(kLeftButton)) b.key = kEnter, b.extended = false;
    if (ButtonPressed(kRightButton)) b.key = kSpace, b.extended = false;
    if (ButtonPressed(kBothButtons)) b.key = kCtrlEnter, b.extended = false;
  }
  if (MouseButtons == kRightButton) {
    if (MouseY == 1) --b.cursor;
    if (MouseY == r) ++b.cursor;
  }
  if (MouseButtons == kLeftButton && MouseX == kScrollBarColumn) {
    if (MouseY == kFirstListRow) --b.cursor;
    if (MouseY == r - 1) ++b.cursor;
    if (MouseY >= kFirstListRow + 1 && MouseY <= r - 2) {
      b.top = (EntryCount * (MouseY - 4)) / (r - 5) - (r - 3) / 2;
      b.cursor = b.top + (r - 3) / 2;
    }
  }
}

// Ctrl+Shift and a letter or digit key: the physical key comes from the keyboard
// controller, whatever character the layout made of it.
void ChordInitial(Browser& b) {
  uint8_t code = machine::InPort(kKeyboardPort);
  if (code >= kKeyRelease) return;
  char c = ScanCodeTable[code];
  if (!IsInitial(c)) return;
  TagByInitial(c);
  JumpToInitial(c, b.cursor);
  b.drawn_cursor = kRedraw;
}

void ShiftedKey(Browser& b) {
  if (b.key == kNoKey || b.extended) return;
  char c = char(b.key);
  if ((c >= 'A' && c <= 'Z') || IsShiftedDigit(c)) NextByInitial(b.cursor, c);
}

void ExtendedKey(Browser& b) {
  int32_t page = Rows() - 4;
  switch (b.key) {
    case kF1:
      ShowHelp(kBrowserHelpTopic);
      break;
    case kUp:
      --b.cursor;
      break;
    case kDown:
      ++b.cursor;
      break;
    case kPgUp:
      if (b.cursor == b.top)
        b.cursor -= page;
      else
        b.cursor = b.top;
      break;
    case kPgDn:
      if (b.cursor == b.top + page)
        b.cursor += page;
      else
        b.cursor = b.top + page;
      break;
    case kHome:
    case kCtrlPgUp:
      b.cursor = 0;
      break;
    case kEnd:
    case kCtrlPgDn:
      b.cursor = EntryCount;  // the range check makes it the last entry
      break;
    case kCtrlHome:
      // A search started from the drive list keeps its flag: only the drive list itself stays.
      if (ListIsDrives && !ListIsSearchResult) break;
      b.cursor = 0;
      b.top = 0;
      ListDrives(true, false);
      b.drawn_cursor = kRedraw;
      break;
    case kDel:
      if (!HaveEntry(b)) break;
      DeleteTagged(b.cursor);
      b.drawn_cursor = kRedraw;
      break;
    default:
      break;
  }
}

void PlainKey(Browser& b) {
  switch (b.key) {
    case kBackspace:
      b.cursor = 0;
      if (ListIsDrives)
        ListDrives(true, false);
      else if (EntryCount > 0)
        OpenEntry(b.cursor, b.top);  // entry 0 of a directory listing is its parent
      b.drawn_cursor = kRedraw;
      b.top = 0;
      break;
    case kCtrlA:
      TagAll();
      b.drawn_cursor = kRedraw;
      break;
    case kCtrlC:
      ExportDialog();
      b.drawn_cursor = kRedraw;
      break;
    case kCtrlD:
      TagDirectories();
      b.drawn_cursor = kRedraw;
      break;
    case kCtrlF:
      TagFiles();
      b.drawn_cursor = kRedraw;
      break;
    case kTab:
      InvertTags();
      b.drawn_cursor = kRedraw;
      break;
    case kCtrlU:
      ClearAllTags();
      b.drawn_cursor = kRedraw;
      break;
    case kEsc:
      b.leave = true;
      break;
    case kSpace:
      if (!HaveEntry(b)) break;
      ToggleTag(b.cursor);
      ++b.cursor;
      b.drawn_cursor = kRedraw;
      break;
    case kCtrlEnter:
      if (!HaveEntry(b)) break;
      OpenEntryDirectory(b.cursor, b.top);
      b.drawn_cursor = kRedraw;
      break;
    case kEnter:
      if (!HaveEntry(b)) break;
      OpenEntry(b.cursor, b.top);
      b.drawn_cursor = kRedraw;
      break;
    case 'S':
    case 's':
      SortDialog();
      b.drawn_cursor = kRedraw;
      break;
    case 'F':
    case 'f':
      FileFindDialog(b.top, b.cursor);
      b.drawn_cursor = kRedraw;
      break;
    case 'G':
    case 'g':
      GrepDialog(b.top, b.cursor);
      b.drawn_cursor = kRedraw;
      break;
    default:
      break;
  }
}

// The notice of what the list left out stands until the next key or mouse action.
void DismissShortfall(const Browser& b) {
  if ((b.key == kNoKey && MouseButtons == 0) || !AnyShortfall()) return;
  ResetShortfall();
  DrawStatusRow();
}

void DispatchKey(Browser& b, uint8_t shift) {
  bool shifted = (shift & kShiftBits) != 0, ctrl = (shift & kCtrlBit) != 0;
  if (shifted && ctrl)
    ChordInitial(b);
  else if (shifted)
    ShiftedKey(b);
  else if (b.key != kNoKey)
    b.extended ? ExtendedKey(b) : PlainKey(b);
}

// Step 10, in this order: the cursor inside the list, the view around the cursor, the view
// inside the list.
void KeepInRange(Browser& b) {
  int32_t r = Rows();
  if (b.cursor < 0) b.cursor = 0;
  if (b.cursor >= EntryCount) b.cursor = EntryCount - 1;
  if (b.cursor < b.top) b.top = b.cursor;
  if (b.cursor > b.top + r - 4) b.top = b.cursor - (r - 4);
  if (b.top < 0) b.top = 0;
  if (EntryCount > r - 3 && b.top >= EntryCount - (r - 3)) b.top = EntryCount - (r - 3);
}

void RedrawWhenMoved(Browser& b) {
  if (b.cursor == b.drawn_cursor) return;
  // The pointer follows the keyboard cursor while it rests over the list.
  if (b.cursor >= 0 && MouseOverList() && b.top + MouseY - kFirstListRow != b.cursor)
    MouseGoto(MouseX, b.cursor + kFirstListRow - b.top);
  DrawList(b.top, b.cursor);
  b.drawn_cursor = b.cursor;
}

}  // namespace

void BrowserLoop() {
  Browser b;
  HideTextCursor();
  MousePoll();
  MouseGoto(MouseX, kFirstListRow + b.cursor - b.top);
  DrawTitleLine();
  DrawList(b.top, b.cursor);
  b.drawn_cursor = b.cursor;

  while (!b.leave) {
    ClockTick(true);
    uint8_t shift = crt::ShiftState();
    ReadKeyboard(b);
    MousePoll();
    FollowMouse(b);
    if (b.key != kNoKey && DropStatusNotice()) b.drawn_cursor = kRedraw;
    DismissShortfall(b);
    DispatchKey(b, shift);
    KeepInRange(b);
    RedrawWhenMoved(b);
  }
  ShowTextCursor();
}
