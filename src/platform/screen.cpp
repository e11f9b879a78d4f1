// Screen output straight into the colour text video memory at B800h: whole 16-bit cells,
// character in the low byte and attribute in the high byte, no BIOS calls on the way.
#include "platform/screen.h"

#include <cstring>

#include "machine/machine.h"

uint8_t VideoMode = 0;
uint16_t ScreenRows = 0;
uint16_t ScreenColumns = 0;
uint16_t BytesPerRow = 0;
bool TextCursorShown = true;
uint16_t ScreenSaveSegment = 0;

namespace {

constexpr int kBoxBytesPerRow = 160;  // boxes assume the 80-column layout
constexpr uint8_t kBoxHorizontal = 0xCD, kBoxVertical = 0xBA;
constexpr uint8_t kBoxTopLeft = 0xC9, kBoxTopRight = 0xBB;
constexpr uint8_t kBoxBottomLeft = 0xC8, kBoxBottomRight = 0xBC;
constexpr uint8_t kCursorHiddenStart = 0x0A, kCursorHiddenEnd = 0x00;
constexpr uint8_t kCursorShownStart = 0x00, kCursorShownEnd = 0x0A;

void StoreCell(uint32_t offset, uint8_t character, uint8_t attribute) {
  uint8_t* p = machine::Far(machine::kVideoSegment, 0) + offset;
  p[0] = character;
  p[1] = attribute;
}

// A box cell, 0-based column and row.
void BoxCell(int x, int y, uint8_t character, uint8_t attribute) {
  StoreCell(uint32_t(y * kBoxBytesPerRow + x * 2), character, attribute);
}

uint32_t ScreenBytes() {
  return uint32_t(ScreenColumns) * ScreenRows * 2;
}

void SetCursorShape(uint8_t start, uint8_t end) {
  machine::Regs r;
  r.set_ah(0x01);
  r.set_ch(start);
  r.set_cl(end);
  machine::Int10(r);
}

}  // namespace

void ResetScreen() {
  VideoMode = 0;
  ScreenRows = ScreenColumns = BytesPerRow = 0;
  TextCursorShown = true;
  ScreenSaveSegment = 0;
}

void MeasureScreen() {
  VideoMode = *machine::Far(machine::kBiosDataSegment, machine::kBdaVideoMode);
  ScreenRows = uint16_t(*machine::Far(machine::kBiosDataSegment, machine::kBdaRowsMinusOne) + 1);
  std::memcpy(&ScreenColumns, machine::Far(machine::kBiosDataSegment, machine::kBdaColumns), 2);
  BytesPerRow = uint16_t(ScreenColumns * 2);
}

uint16_t* VideoCell(int x, int y) {
  return reinterpret_cast<uint16_t*>(machine::Far(machine::kVideoSegment, 0) + (x - 1) * 2 +
                                     (y - 1) * BytesPerRow);
}

void WriteAt(int x, int y, std::string_view s) {
  // Nothing is clipped: text past the end of a row runs on at the start of the next.
  uint32_t offset = uint32_t((x - 1) * 2 + (y - 1) * BytesPerRow);
  for (char c : s) {
    StoreCell(offset, uint8_t(c), TextColour);
    offset += 2;
  }
}

void WriteAtColour(int x, int y, uint8_t colour, std::string_view s) {
  uint8_t saved = TextColour;
  TextColour = colour;
  WriteAt(x, y, s);
  TextColour = saved;
}

void SaveScreen() {
  std::memcpy(machine::Far(ScreenSaveSegment, 0), machine::Far(machine::kVideoSegment, 0),
              ScreenBytes());
}

void RestoreScreen() {
  std::memcpy(machine::Far(machine::kVideoSegment, 0), machine::Far(ScreenSaveSegment, 0),
              ScreenBytes());
}

void DrawBox(int x1, int y1, int x2, int y2, int background, int foreground, bool shadow) {
  // The shadow is the box's rectangle read as 0-based cells: one column right, one row
  // down; the box itself then covers all of it but the strips below and to the right.
  if (shadow)
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) BoxCell(x, y, 0, 0);
  --x1, --y1, --x2, --y2;
  uint8_t fill = uint8_t((background & 0x07) * 16);
  uint8_t frame = uint8_t(fill + (foreground & 0x0F));
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) BoxCell(x, y, 0, fill);
  for (int x = x1 + 1; x <= x2 - 1; ++x) {
    BoxCell(x, y1, kBoxHorizontal, frame);
    BoxCell(x, y2, kBoxHorizontal, frame);
  }
  for (int y = y1 + 1; y <= y2 - 1; ++y) {
    BoxCell(x1, y, kBoxVertical, frame);
    BoxCell(x2, y, kBoxVertical, frame);
  }
  BoxCell(x1, y1, kBoxTopLeft, frame);
  BoxCell(x2, y1, kBoxTopRight, frame);
  BoxCell(x1, y2, kBoxBottomLeft, frame);
  BoxCell(x2, y2, kBoxBottomRight, frame);
}

std::string PadRight(std::string_view s, int width) {
  std::string r(s);
  if (int(r.size()) < width) r.append(width - r.size(), ' ');
  return r;
}

void HideTextCursor() {
  SetCursorShape(kCursorHiddenStart, kCursorHiddenEnd);
  TextCursorShown = false;
}

void ShowTextCursor() {
  SetCursorShape(kCursorShownStart, kCursorShownEnd);
  TextCursorShown = true;
}

void SetForeground(int colour) {
  TextColour = uint8_t((TextColour & 0x70) | (colour & 0x0F) | (colour > 15 ? 0x80 : 0));
}

void SetBackground(int colour) {
  TextColour = uint8_t((TextColour & 0x8F) | ((colour & 0x07) << 4));
}
