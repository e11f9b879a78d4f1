// The run time's keyboard, console and clock routines over the BIOS and DOS services, the
// way a DOS program's run-time library provides them.
#include "platform/crt.h"

#include <cstring>

#include "machine/machine.h"

uint8_t TextColour = 0x07;

namespace crt {

namespace {

// An extended key arrives as 0 and then its scan code: the scan code waits here.
bool scan_pending = false;
uint8_t pending_scan = 0;

}  // namespace

void ResetRunTime() {
  scan_pending = false;
  pending_scan = 0;
  TextColour = 0x07;
}

bool KeyPressed() {
  if (scan_pending) return true;
  machine::Regs r;
  r.set_ah(0x01);
  machine::Int16(r);
  return !r.zero;
}

uint8_t ReadKey() {
  if (scan_pending) {
    scan_pending = false;
    return pending_scan;
  }
  machine::Regs r;
  r.set_ah(0x00);
  machine::Int16(r);
  if (r.al() == 0) {
    scan_pending = true;
    pending_scan = r.ah();
  }
  return r.al();
}

uint8_t ShiftState() {
  machine::Regs r;
  r.set_ah(0x02);
  machine::Int16(r);
  return r.al();
}

void Delay(int milliseconds) {
  if (milliseconds <= 0) return;
  uint32_t micros = uint32_t(milliseconds) * 1000u;
  machine::Regs r;
  r.set_ah(0x86);
  r.cx = uint16_t(micros >> 16);
  r.dx = uint16_t(micros & 0xFFFF);
  machine::Int15(r);
}

void Write(std::string_view text) {
  machine::ConsoleWrite(text, TextColour);
}

void WriteLn(std::string_view text) {
  std::string line(text);
  line += '\n';
  machine::ConsoleWrite(line, TextColour);
}

void ClrScr() {
  // The whole screen as the BIOS knows it, not the measured geometry: this also runs
  // before the screen is measured.
  uint8_t rows = *machine::Far(machine::kBiosDataSegment, machine::kBdaRowsMinusOne);
  uint16_t columns;
  std::memcpy(&columns, machine::Far(machine::kBiosDataSegment, machine::kBdaColumns), 2);
  machine::Regs r;
  r.set_ah(0x06);
  r.set_al(0);
  r.set_bh(TextColour);
  r.cx = 0;
  r.set_dh(rows);
  r.set_dl(uint8_t(columns - 1));
  machine::Int10(r);
  GotoXY(1, 1);
}

void GotoXY(int column, int row) {
  machine::Regs r;
  r.set_ah(0x02);
  r.set_bh(0);
  r.set_dh(uint8_t(row - 1));
  r.set_dl(uint8_t(column - 1));
  machine::Int10(r);
}

void GetTime(int& hour, int& minute, int& second, int& hundredths) {
  machine::Regs r;
  r.set_ah(0x2C);
  machine::Int21(r);
  hour = r.ch();
  minute = r.cl();
  second = r.dh();
  hundredths = r.dl();
}

void GetDate(int& year, int& month, int& day, int& weekday) {
  machine::Regs r;
  r.set_ah(0x2A);
  machine::Int21(r);
  year = r.cx;
  month = r.dh();
  day = r.dl();
  weekday = r.al();
}

uint32_t BiosTicks() {
  uint32_t ticks;
  std::memcpy(&ticks, machine::Far(machine::kBiosDataSegment, machine::kBdaTimerTicks), 4);
  return ticks;
}

}  // namespace crt
