// The Windows DOS-box services: the window title and giving idle time back to Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// BIOS ticks the last idle probe took; idle calls are made only while it is 0.
extern int16_t IdleProbeTicks;

void ReadWindowTitle();                      // fills the saved title (empty outside Windows)
std::string SavedWindowTitle();              // the title read at start-up
void SetWindowTitle(std::string_view text);  // only under Windows (long file names answer)
void ResetWindowing();                       // the idle probe not yet made (the start of a run)
void ReleaseTimeSlice();
void IdleCall();  // one idle call, unconditionally (the probe)
