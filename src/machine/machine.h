// The PC that Siftwise runs on, as the program sees it: registers, the real-mode address
// space, the interrupt services and the run time's console and exit chain.
//
// Every service keeps the contract of the interrupt it emulates: the same input registers,
// the same status codes in AX/AH and the carry flag, the same record and memory layouts.
// Far pointers (DS:DX, ES:DI, ...) are segment:offset pairs into `Memory`, exactly as on
// the real machine, so the program above is written as it would be for DOS.
//
// Two back ends sit underneath: the terminal (machine/terminal) and the scripted machine
// for tests (machine/scripted). The program never calls Linux or the terminal itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace machine {

// ---------------------------------------------------------------------------------------
// Registers
// ---------------------------------------------------------------------------------------

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t si = 0, di = 0, bp = 0;
  uint16_t ds = 0, es = 0;
  bool carry = false;  // CF: set by a service that failed
  bool zero = false;   // ZF: INT 16h AH=01h reports "no key" with ZF set

  uint8_t ah() const { return ax >> 8; }
  uint8_t al() const { return ax & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  uint8_t dh() const { return dx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
};

// ---------------------------------------------------------------------------------------
// The real-mode address space: 1 MB plus the high memory area.
// ---------------------------------------------------------------------------------------

constexpr uint32_t kMemorySize = 0x110000;

// Fixed places in the address space.
constexpr uint16_t kBiosDataSegment = 0x0040;   // BIOS data area
constexpr uint16_t kDataSegment = 0x0800;       // the program's own data segment (64 KB)
constexpr uint16_t kFirstFreeSegment = 0x1800;  // DOS memory blocks (INT 21h AH=48h) start here
constexpr uint16_t kVideoSegment = 0xB800;      // colour text video memory
constexpr uint16_t kEmsFrameSegment = 0xE000;   // the EMS page frame, four 16 KB pages
constexpr uint16_t kBiosRomSegment = 0xF000;    // system BIOS (the diskette table at EFC7h)

// BIOS data area offsets (segment 0040h).
constexpr uint16_t kBdaVideoMode = 0x49;     // byte
constexpr uint16_t kBdaColumns = 0x4A;       // word
constexpr uint16_t kBdaCursorPos = 0x50;     // word: column low byte, row high byte (page 0)
constexpr uint16_t kBdaTimerTicks = 0x6C;    // dword, ticks since midnight at 18.2 Hz
constexpr uint16_t kBdaRowsMinusOne = 0x84;  // byte

// Offset of the diskette parameter table in the BIOS ROM segment.
constexpr uint16_t kDisketteTableOffset = 0xEFC7;

extern uint8_t* Memory;  // kMemorySize bytes, valid while a machine runs

constexpr uint32_t kEmsFrameLinear = uint32_t(kEmsFrameSegment) << 4;
constexpr uint32_t kEmsFrameBytes = 4 * 16384;
// The byte of the EMS page frame at this distance from its start, as the pages mapped there
// show it (ems.cpp).
uint8_t* EmsFrameAt(uint32_t in_frame);

inline uint8_t* Far(uint16_t segment, uint16_t offset) {
  uint32_t linear = (uint32_t(segment) << 4) + offset;
  if (linear - kEmsFrameLinear < kEmsFrameBytes) [[unlikely]]
    return EmsFrameAt(linear - kEmsFrameLinear);
  return Memory + linear;
}
// The page frame becomes plain memory again, for a reader that takes memory past Far.
void EmsFrameToMemory();

// ---------------------------------------------------------------------------------------
// Interrupt services
// ---------------------------------------------------------------------------------------

void Int10(Regs& r);  // video BIOS: AH=01h cursor shape, AH=02h cursor position,
                      // AH=06h scroll up (AL=0: clear window; a full-screen clear turns the
                      // terminal from console text to the full-screen view)
void Int11(Regs& r);  // BIOS equipment list (AX)
void Int15(Regs& r);  // AH=86h wait CX:DX microseconds
void Int16(Regs& r);  // keyboard: AH=00h read, AH=01h check (ZF set when empty), AH=02h shift
void Int21(Regs& r);  // DOS and the Windows 95 long-file-name services (AX=71xxh)
void Int2F(Regs& r);  // multiplex: 150Bh MSCDEX, 1680h idle, 168Eh title, 1700h-1708h clipboard
void Int33(Regs& r);  // mouse driver: AX=0000h reset, 0003h poll, 0004h set position
void Int67(Regs& r);  // EMS manager: AH=41h-45h
uint8_t InPort(uint16_t port);  // I/O port read: 60h is the keyboard controller's last scan code

// ---------------------------------------------------------------------------------------
// The run time: console text and the exit chain
// ---------------------------------------------------------------------------------------

// Console text as the run time writes it: teletype text at the cursor in the given colour
// attribute, '\n' ending a line. Before the full-screen view it scrolls like a terminal; text
// written while the full-screen view is up appears in the normal screen once the program has
// left it (the exit messages). A pending Ctrl+Break is acted on first.
void ConsoleWrite(std::string_view text, uint8_t attribute);

// The exit chain: Halt runs the procedure in ExitProc (which clears ExitProc first, and may
// put the previous one back to continue the chain) until ExitProc is empty, then ends the
// program with ExitCode. Returning from the program's entry is Halt(0). Internal run-time
// failures (a crash) run the chain too, with a run-time error number as the code.
using ExitProcedure = void (*)();
extern ExitProcedure ExitProc;
extern int ExitCode;
[[noreturn]] void Halt(int code);

// Run-time error number reported for a crash (a fault signal inside the program).
constexpr int kRuntimeErrorCrash = 216;
// The exit code of a program ended by Ctrl+Break.
constexpr int kBreakExitCode = 255;

// The program file as DOS names it (drive, directory, "SIFTWISE.EXE"), as ParamStr(0).
std::string ProgramPath();

}  // namespace machine
