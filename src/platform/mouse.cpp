// The mouse: the driver on INT 33h is polled, never called back, and its own cursor stays
// off. The program draws the cursor itself by changing bits of the text cell under it.
#include "platform/mouse.h"

#include "machine/machine.h"
#include "platform/fatal_error.h"
#include "platform/windowing.h"

int16_t MouseX = 1;
int16_t MouseY = 1;
uint16_t MouseButtons = 0;
uint16_t PreviousButtons = 0;
uint16_t MouseSolidPic = 0, MouseSolidMask = 0, MouseInvisPic = 0, MouseInvisMask = 0;

namespace {

constexpr int kPixelsPerCell = 8;
constexpr int kCellMiddle = 4;
constexpr int kCursorBytesPerRow = 160;  // the drawn cursor assumes the 80-column layout
constexpr uint8_t kBlank = 0x20;

uint16_t saved_cell = 0;
bool cursor_shown = false;

uint16_t& CellAt(int x, int y) {
  return *reinterpret_cast<uint16_t*>(
      machine::Far(machine::kVideoSegment, uint16_t((y - 1) * kCursorBytesPerRow + (x - 1) * 2)));
}

void SaveCell() {
  saved_cell = CellAt(MouseX, MouseY);
}
void RestoreCell(int x, int y) {
  CellAt(x, y) = saved_cell;
}

void DrawCursor() {
  bool blank = (saved_cell & 0xFF) == kBlank;
  uint16_t pic = blank ? MouseSolidPic : MouseInvisPic;
  uint16_t mask = blank ? MouseSolidMask : MouseInvisMask;
  CellAt(MouseX, MouseY) = uint16_t((saved_cell & ~mask) | (pic & mask));
}

}  // namespace

void ResetMouseState() {
  MouseX = MouseY = 1;
  MouseButtons = PreviousButtons = 0;
  MouseSolidPic = MouseSolidMask = MouseInvisPic = MouseInvisMask = 0;
  saved_cell = 0;
  cursor_shown = false;
}

void MouseReset(uint16_t solid_pic, uint16_t solid_mask, uint16_t invis_pic, uint16_t invis_mask) {
  MouseSolidPic = solid_pic;
  MouseSolidMask = solid_mask;
  MouseInvisPic = invis_pic;
  MouseInvisMask = invis_mask;
  machine::Regs r;
  r.ax = 0x0000;
  machine::Int33(r);
  if (r.ax == 0) FatalError(1, "No Mouse driver Loaded!!");
  MouseButtons = r.bx;
  cursor_shown = false;
  MouseX = 1;
  MouseY = 1;
}

void MousePoll() {
  int old_x = MouseX, old_y = MouseY;
  PreviousButtons = MouseButtons;
  machine::Regs r;
  r.ax = 0x0003;
  machine::Int33(r);
  MouseButtons = r.bx;
  MouseX = int16_t(r.cx / kPixelsPerCell + 1);
  MouseY = int16_t(r.dx / kPixelsPerCell + 1);
  if (MouseX == old_x && MouseY == old_y) return;
  ReleaseTimeSlice();
  // A hidden cursor is left hidden: its cell is taken when ShowMouse draws it again.
  if (!cursor_shown) return;
  RestoreCell(old_x, old_y);
  SaveCell();
  DrawCursor();
}

bool ButtonPressed(uint16_t mask) {
  return (MouseButtons & mask) == mask && (PreviousButtons & mask) != mask;
}

bool MouseIn(int x1, int y1, int x2, int y2) {
  return x1 <= MouseX && MouseX <= x2 && y1 <= MouseY && MouseY <= y2;
}

void MouseGoto(int x, int y) {
  MouseX = int16_t(x);
  MouseY = int16_t(y);
  machine::Regs r;
  r.ax = 0x0004;
  r.cx = uint16_t((x - 1) * kPixelsPerCell + kCellMiddle);
  r.dx = uint16_t((y - 1) * kPixelsPerCell + kCellMiddle);
  machine::Int33(r);
}

void HideMouse() {
  if (cursor_shown) RestoreCell(MouseX, MouseY);
  cursor_shown = false;
}

void ShowMouse() {
  SaveCell();
  cursor_shown = true;
  DrawCursor();
}
