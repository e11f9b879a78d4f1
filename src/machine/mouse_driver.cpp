// The mouse driver of INT 33h: reset (AX=0000h) with the button count, position and buttons
// (AX=0003h) and moving the pointer (AX=0004h). In text modes the driver counts 8 virtual
// pixels per cell in both directions and reports the top left pixel of the pointer's cell.
// The back end feeds the pointer's cell and the held buttons; the terminal's own pointer
// cannot be moved, so a move only moves the driver's position (the program draws its own
// cursor there).
//
// Two things a real mouse gives and a terminal's reports do not: a press and its release
// that arrive in one read are both seen (each change of the buttons is held back until a
// poll has reported the one before), and a report that comes from the cell the terminal
// last reported changes only the buttons, so a position the program set with AX=0004h
// stays until the pointer really moves.
#include <deque>

#include "machine/host.h"
#include "machine/services.h"

namespace machine {

namespace {

constexpr int kColumns = 80;
constexpr int kPixelsPerCell = 8;
constexpr uint16_t kDriverSegment = 0xC900;  // where vector 33h points while a driver is in
constexpr uint16_t kDriverEntry = 0x0010;

int buttons_reported = 0;         // 0: no driver
int column = 1, row = 1;          // 1-based cell of the pointer
uint16_t held = 0;                // bit 0 left, bit 1 right, bit 2 middle
uint16_t polled = 0;              // the buttons the last AX=0003h reported
int fed_column = 0, fed_row = 0;  // the cell of the back end's last report

struct Pending {
  int column, row;
  uint16_t buttons;
};
std::deque<Pending> later;  // button changes not yet reported, oldest first
constexpr size_t kPendingLimit = 16;

int Clamp(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

void MouseDriverReset(const MachineConfig& config) {
  buttons_reported = config.mouse_buttons;
  column = 1;
  row = 1;
  held = 0;
  polled = 0;
  fed_column = fed_row = 0;
  later.clear();
  if (buttons_reported > 0)
    SetVector(0x33, kDriverSegment, kDriverEntry);
  else
    SetVector(0x33, 0, 0);
}

uint16_t MouseButtonsHeld() {
  return held;
}

void FeedMouse(int new_column, int new_row, uint16_t buttons) {
  new_column = Clamp(new_column, 1, kColumns);
  new_row = Clamp(new_row, 1, ScreenRowsNow());
  bool moved = new_column != fed_column || new_row != fed_row;
  fed_column = new_column;
  fed_row = new_row;
  if (!later.empty()) {
    Pending& last = later.back();
    if (moved) last.column = new_column, last.row = new_row;
    if (buttons != last.buttons && later.size() < kPendingLimit)
      later.push_back({last.column, last.row, buttons});
    return;
  }
  if (held != polled && buttons != held) {
    later.push_back({moved ? new_column : column, moved ? new_row : row, buttons});
    return;
  }
  if (moved) column = new_column, row = new_row;
  held = buttons;
}

void Int33(Regs& r) {
  ServiceEntry();
  if (buttons_reported <= 0) return;  // no driver: the call comes back unchanged
  switch (r.ax) {
    case 0x0000:
      NoteWork();
      r.ax = 0xFFFF;
      r.bx = uint16_t(buttons_reported);
      break;
    case 0x0003:
      LookForInput(Host::PumpReason::MousePoll);
      r.bx = held;
      r.cx = uint16_t((column - 1) * kPixelsPerCell);
      r.dx = uint16_t((row - 1) * kPixelsPerCell);
      polled = held;
      if (!later.empty()) {
        column = later.front().column;
        row = later.front().row;
        held = later.front().buttons;
        later.pop_front();
      }
      break;
    case 0x0004:
      NoteWork();
      column = Clamp(r.cx / kPixelsPerCell + 1, 1, kColumns);
      row = Clamp(r.dx / kPixelsPerCell + 1, 1, ScreenRowsNow());
      break;
    default:
      break;
  }
}

}  // namespace machine
