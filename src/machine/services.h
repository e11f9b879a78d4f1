// How the service families of the emulated PC reach one another: each family is reset from
// the configuration when a machine starts, and a few facts cross between them (the screen
// geometry, the held mouse buttons, the EMS counters the tests read). Machine code only.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/host.h"

namespace machine {

// Every service entry (interrupt, port read, console write): the BIOS tick count is brought
// up to date, and the screen is presented when it is due while the program works.
void ServiceEntry();

// A Ctrl+Break that arrived is acted on: the keyboard buffer is emptied, "^C" is written and
// the program ends with exit code 255.
void CheckBreak();

// Interrupt vectors in the table at 0000:0000.
void SetVector(uint8_t number, uint16_t segment, uint16_t offset);
uint16_t VectorSegment(uint8_t number);
uint16_t VectorOffset(uint8_t number);

// Where every vector points that nobody installs: an IRET in the BIOS ROM.
constexpr uint16_t kDummyHandlerSegment = kBiosRomSegment;
constexpr uint16_t kDummyHandlerOffset = 0xFF53;

// Start of a run, family by family (memory is mapped and zeroed before).
void VideoReset(const MachineConfig& config);
void KeyboardReset();
void TimerReset();
void MouseDriverReset(const MachineConfig& config);
void EmsReset(const MachineConfig& config);
void EmsShutdown();
void DosMemoryReset(const MachineConfig& config);
void WindowsReset();

// Video (video.cpp).
int ScreenRowsNow();             // rows of the text screen (25..50)
bool TextCursorOn();             // the hardware cursor shape is a visible one
void PresentScreen();            // present when cells or cursor changed (full screen only)
void PresentIfDue(int64_t now);  // the same, at most every kPresentIntervalMicros
constexpr int64_t kPresentIntervalMicros = 16000;

// Mouse (mouse_driver.cpp).
uint16_t MouseButtonsHeld();
void MouseNoteKeyboardLook();  // a shift-state read or key check: the mouse may be unpolled
void MouseNoteWaitForKey();    // a key read that waits: nobody polls the mouse meanwhile

// Clock (bios_timer.cpp).
void UpdateTimerTicks(int64_t local_micros);
void DosGetDate(Regs& r);  // INT 21h AH=2Ah
void DosGetTime(Regs& r);  // INT 21h AH=2Ch

// Keyboard (bios_keyboard.cpp).
// A look at the input without waiting, as often as the host wants it while the program
// works (the mouse poll shares the keyboard's rule).
void LookForInput(Host::PumpReason why);
// A Ctrl+Break (or a signal that ends the program) waits to be acted on; async-signal-safe.
bool BreakPending();

// EMS counters, kept after a run for the tests.
int EmsMapCallCount();
const std::vector<uint16_t>& EmsReleasedHandles();

}  // namespace machine
