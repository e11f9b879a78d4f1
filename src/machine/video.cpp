// The colour text adapter in mode 3: 80 columns by 25 to 50 rows of 16-bit cells at
// B800:0000 (character low, attribute high), the BIOS data area fields that describe it, and
// the video BIOS functions a text program calls: cursor shape (AH=01h), cursor position
// (AH=02h/03h), scrolling a window (AH=06h/07h) and the mode query (AH=0Fh).
//
// Nothing watches the program's stores into video memory, so the screen is handed to the
// back end at the moments a text program shows its work: whenever it looks at the keyboard
// or the mouse, and otherwise at most about 60 times a second while it works; only when
// something changed since the screen was last handed over.
#include <cstring>
#include <vector>

#include "machine/host.h"
#include "machine/services.h"

namespace machine {

namespace {

constexpr int kColumns = 80;
constexpr uint8_t kTextMode = 3;
constexpr uint16_t kBlankCell = 0x0720;
constexpr uint16_t kBdaCursorShape = 0x60;  // word: end line low byte, start line high byte
constexpr uint8_t kCursorHiddenBit = 0x20;  // in the start line: no cursor at all
constexpr uint8_t kCursorLineMask = 0x1F;
constexpr uint8_t kDefaultCursorStart = 0x06, kDefaultCursorEnd = 0x07;

int rows = 25;
bool full_screen = false;
bool invalidated = true;
std::vector<uint16_t> presented;
int presented_column = -1, presented_row = -1;
bool presented_visible = false;
int64_t last_present = 0;

uint16_t* Cells() {
  return reinterpret_cast<uint16_t*>(Far(kVideoSegment, 0));
}

uint8_t Bda(uint16_t offset) {
  return *Far(kBiosDataSegment, offset);
}
void SetBda(uint16_t offset, uint8_t value) {
  *Far(kBiosDataSegment, offset) = value;
}

void SetCursorShape(uint8_t start, uint8_t end) {
  SetBda(kBdaCursorShape, end);
  SetBda(kBdaCursorShape + 1, start);
}

int CursorColumn() {
  return Bda(kBdaCursorPos);
}
int CursorRow() {
  return Bda(kBdaCursorPos + 1);
}

// Rows top..bottom of columns left..right move up (or down) by lines; the rows that come in
// are blanks in the given attribute. Zero lines, or more than the window holds, clear it.
void ScrollWindow(Regs& r, bool up) {
  int top = r.ch(), left = r.cl();
  int bottom = r.dh() < rows ? r.dh() : rows - 1;
  int right = r.dl() < kColumns ? r.dl() : kColumns - 1;
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  int lines = r.al();
  if (lines == 0 || lines > height) lines = height;
  uint16_t blank = uint16_t((r.bh() << 8) | ' ');
  uint16_t* cells = Cells();
  int width = right - left + 1;
  for (int i = 0; i < height; ++i) {
    int row = up ? top + i : bottom - i;
    int from = up ? row + lines : row - lines;
    uint16_t* dest = cells + row * kColumns + left;
    bool inside = up ? from <= bottom : from >= top;
    if (inside) {
      std::memmove(dest, cells + from * kColumns + left, width * sizeof(uint16_t));
    } else {
      for (int c = 0; c < width; ++c) dest[c] = blank;
    }
  }
  // A clear of the whole screen is where a full-screen program takes over the display.
  bool whole = r.al() == 0 && top == 0 && left == 0 && bottom == rows - 1 && right == kColumns - 1;
  if (up && whole && !full_screen) {
    full_screen = true;
    invalidated = true;
    ActiveHost().EnterFullScreen();
  }
}

}  // namespace

void VideoReset(const MachineConfig& config) {
  rows = config.screen_rows;
  if (rows < 25) rows = 25;
  if (rows > 50) rows = 50;
  full_screen = false;
  invalidated = true;
  presented.assign(size_t(kColumns) * rows, 0);
  last_present = 0;
  SetBda(kBdaVideoMode, kTextMode);
  uint16_t columns = kColumns;
  std::memcpy(Far(kBiosDataSegment, kBdaColumns), &columns, 2);
  SetBda(kBdaRowsMinusOne, uint8_t(rows - 1));
  SetBda(kBdaCursorPos, 0);
  SetBda(kBdaCursorPos + 1, 0);
  SetCursorShape(kDefaultCursorStart, kDefaultCursorEnd);
  uint16_t* cells = Cells();
  for (int i = 0; i < kColumns * rows; ++i) cells[i] = kBlankCell;
}

int ScreenRowsNow() {
  return rows;
}

bool TextCursorOn() {
  uint8_t start = Bda(kBdaCursorShape + 1), end = Bda(kBdaCursorShape);
  if (start & kCursorHiddenBit) return false;
  return (start & kCursorLineMask) <= (end & kCursorLineMask);
}

void PresentScreen() {
  if (!full_screen) return;
  size_t count = size_t(kColumns) * rows;
  const uint16_t* cells = Cells();
  bool visible = TextCursorOn();
  int column = CursorColumn(), row = CursorRow();
  bool same = !invalidated && column == presented_column && row == presented_row &&
              visible == presented_visible &&
              std::memcmp(presented.data(), cells, count * sizeof(uint16_t)) == 0;
  last_present = ActiveHost().LocalMicros();
  if (same) return;
  std::memcpy(presented.data(), cells, count * sizeof(uint16_t));
  presented_column = column;
  presented_row = row;
  presented_visible = visible;
  invalidated = false;
  ActiveHost().Present(cells, kColumns, rows, column, row, visible);
}

void PresentIfDue(int64_t now) {
  if (full_screen && now - last_present >= kPresentIntervalMicros) PresentScreen();
}

void Int10(Regs& r) {
  ServiceEntry();
  switch (r.ah()) {
    case 0x01:
      NoteWork();
      SetCursorShape(r.ch(), r.cl());
      break;
    case 0x02:
      NoteWork();
      if (r.bh() == 0) {
        SetBda(kBdaCursorPos, r.dl());
        SetBda(kBdaCursorPos + 1, r.dh());
      }
      break;
    case 0x03:
      r.set_dl(uint8_t(CursorColumn()));
      r.set_dh(uint8_t(CursorRow()));
      r.set_ch(Bda(kBdaCursorShape + 1));
      r.set_cl(Bda(kBdaCursorShape));
      break;
    case 0x06:
    case 0x07:
      NoteWork();
      ScrollWindow(r, r.ah() == 0x06);
      break;
    case 0x0F:
      r.set_al(kTextMode);
      r.set_ah(kColumns);
      r.set_bh(0);
      break;
    default:
      break;
  }
}

}  // namespace machine
