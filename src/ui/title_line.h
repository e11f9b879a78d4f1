// The title row with its clock, the status row and the progress figures of a scan.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern bool ScanActive;
extern int32_t ScanStartTicks;
extern double ScanBytes;
extern std::string LastStatus;
extern uint16_t LastSecond;

void DrawTitleLine();
void DrawDate();
void DrawTime(int hour, int minute, int second);
void ClockTick(bool allow_idle_probe);
void ShowStatus(std::string_view message);
void ResetProgress();  // no progress shown, counters 0 (start-up)
void ResetTitleLine();  // the progress, and no second drawn yet (the start of a run)
