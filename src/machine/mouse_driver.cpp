// The mouse driver of INT 33h: reset (AX=0000h) with the button count, position and buttons
// (AX=0003h) and moving the pointer (AX=0004h). In text modes the driver counts 8 virtual
// pixels per cell in both directions and reports the top left pixel of the pointer's cell.
// The back end feeds the pointer's cell and the held buttons; the terminal's own pointer
// cannot be moved, so a move only moves the driver's position (the program draws its own
// cursor there).
//
// Two things a real mouse gives and a terminal's reports do not: a press and its release
// that arrive in one read are both seen (each change of the buttons is held back until a
// poll has reported the one before), and a motion report from the cell the terminal last
// reported changes nothing, so a position the program set with AX=0004h stays until the
// pointer really moves. A press carries the pointer's cell with it: a click acts where the
// pointer is, wherever the program moved the driver's position meanwhile.
//
// What a terminal user expects of the mouse, which DOS drivers of the time did not know:
// - The wheel scrolls: each notch becomes three Up or Down keys, as terminals turn the wheel
//   into arrow keys on an alternate screen; only while the program polls the mouse.
// - Clicks count only while the program polls the mouse: one made while a dialog or the
//   help viewer has the screen (the program checks the keyboard again and again, or waits
//   for a key, and polls no mouse) is dropped, and does not act on the list once they close.
// - A double click opens once: the second left press, at the same cell within the
//   terminals' usual double-click time, is dropped when the first one changed what the
//   screen shows (it opened a directory, and the second would open an entry of the new
//   list).
#include <deque>

#include "machine/disk/read_ahead.h"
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
  int64_t at;  // LocalMicros when it was fed
};
std::deque<Pending> later;  // button changes not yet reported, oldest first
constexpr size_t kPendingLimit = 16;

// More keyboard looks than a polling loop makes between two mouse polls (shift state and key
// check): the program is not polling the mouse.
constexpr int kLooksWithoutPoll = 3;
int looks_since_poll = 0;
uint16_t dropped = 0;  // buttons pressed while nobody polled, not let go since

constexpr int kKeysPerNotch = 3;
constexpr uint8_t kUpScan = 0x48, kDownScan = 0x50;
int notches = 0;  // wheel notches not yet turned into keys; negative: up

constexpr int64_t kDoubleClickMicros = 400000;
constexpr uint16_t kLeftButton = 1;  // the button of a double click
struct Click {
  int64_t at = -kDoubleClickMicros;  // LocalMicros when it was fed
  int column = 0, row = 0;
  uint64_t screen = 0;  // the characters of the screen when the program learnt of it
};
Click last_click;
int64_t fed_at = 0;  // LocalMicros of the report the latest press came with

int Clamp(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

bool Polled() {
  return looks_since_poll < kLooksWithoutPoll;
}

// The characters of the screen (not their colours, which a moving cursor bar changes), the
// pointer's cell left out: the program draws its own cursor into it.
uint64_t ScreenCharacters(int skip_column, int skip_row) {
  constexpr uint64_t kHashStart = 1469598103934665603ull, kHashPrime = 1099511628211ull;  // FNV-1a
  const uint8_t* cells = Memory + (uint32_t(kVideoSegment) << 4);
  uint64_t hash = kHashStart;
  int rows = ScreenRowsNow();
  for (int y = 2; y <= rows; ++y)  // the title row has the clock
    for (int x = 1; x <= kColumns; ++x)
      if (x != skip_column || y != skip_row)
        hash = (hash ^ cells[((y - 1) * kColumns + (x - 1)) * 2]) * kHashPrime;
  return hash;
}

// The buttons the driver will report: new presses the program could not have seen are
// dropped.
void TakeButtons(uint16_t buttons) {
  dropped &= buttons;
  uint16_t pressed = uint16_t(buttons & ~held & ~dropped);
  if (pressed && !Polled()) dropped |= pressed;
  held = uint16_t(buttons & ~dropped);
}

// A press the program is about to learn of: the second press of a double click is dropped
// when the screen changed since the first was reported (the program acted on the first).
void ReportPress(uint16_t pressed) {
  uint64_t screen = ScreenCharacters(column, row);
  bool second = fed_at - last_click.at < kDoubleClickMicros && column == last_click.column &&
                row == last_click.row;
  if (second && screen != last_click.screen) {
    dropped |= pressed;
    held = uint16_t(held & ~pressed);
    last_click = Click{};
  } else {
    last_click = Click{fed_at, column, row, screen};
  }
}

void WheelKeys() {
  KeyEvent key{};
  key.scan = key.port60 = notches < 0 ? kUpScan : kDownScan;
  int count = (notches < 0 ? -notches : notches) * kKeysPerNotch;
  notches = 0;
  for (int i = 0; i < count; ++i) FeedKey(key);
}

}  // namespace

void MouseNoteWaitForKey() {
  while (Polled()) MouseNoteKeyboardLook();
}

void MouseNoteKeyboardLook() {
  if (looks_since_poll >= kLooksWithoutPoll || ++looks_since_poll < kLooksWithoutPoll) return;
  // Nobody polls: what the pointer did since the last poll is not for the program.
  notches = 0;
  if (!later.empty()) {
    Pending last = later.back();
    later.clear();
    column = last.column;
    row = last.row;
    TakeButtons(last.buttons);
  }
  dropped |= uint16_t(held & ~polled);
  held = uint16_t(held & ~dropped);
}

void FeedWheel(int, int, int steps) {
  if (Polled()) notches += steps;
}

void MouseDriverReset(const MachineConfig& config) {
  buttons_reported = config.mouse_buttons;
  column = 1;
  row = 1;
  held = 0;
  polled = 0;
  fed_column = fed_row = 0;
  later.clear();
  looks_since_poll = 0;
  dropped = 0;
  notches = 0;
  last_click = Click{};
  fed_at = 0;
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
  int64_t now = ActiveHost().LocalMicros();
  if (!later.empty()) {
    Pending& last = later.back();
    if (moved) last.column = new_column, last.row = new_row;
    bool press = (buttons & ~last.buttons) != 0;
    if (buttons != last.buttons && later.size() < kPendingLimit)
      later.push_back({press ? new_column : last.column, press ? new_row : last.row, buttons, now});
    return;
  }
  uint16_t shown = uint16_t(buttons & ~dropped);
  bool press = (shown & ~held) != 0;
  int to_column = moved || press ? new_column : column, to_row = moved || press ? new_row : row;
  if (held != polled && shown != held) {
    later.push_back({to_column, to_row, buttons, now});
    return;
  }
  column = to_column;
  row = to_row;
  if (press) fed_at = now;
  TakeButtons(buttons);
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
      looks_since_poll = 0;
      if (notches != 0) WheelKeys();
      if (uint16_t pressed = uint16_t(held & ~polled & kLeftButton); pressed) ReportPress(pressed);
      if (held & ~polled) disk::NoteProgramInput();  // a press the program learns of
      r.bx = held;
      r.cx = uint16_t((column - 1) * kPixelsPerCell);
      r.dx = uint16_t((row - 1) * kPixelsPerCell);
      polled = held;
      if (!later.empty()) {
        column = later.front().column;
        row = later.front().row;
        fed_at = later.front().at;
        TakeButtons(later.front().buttons);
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
