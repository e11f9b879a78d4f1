// The status row on the last screen row, which is also the window title, and the progress
// figures that a scan adds to it. Every long operation announces itself here, the listings
// and the sort included, so it sits below them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern bool ScanActive;
extern int32_t ScanStartTicks;
extern double ScanBytes;
extern std::string LastStatus;

void ShowStatus(std::string_view message);
void ResetProgress();  // no progress shown, counters 0 (start-up)
