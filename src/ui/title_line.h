// The title row with its date and clock.
#pragma once

#include <cstdint>

extern uint16_t LastSecond;

void DrawTitleLine();
void DrawDate();
void DrawTime(int hour, int minute, int second);
void ClockTick(bool allow_idle_probe);
void ResetTitleLine();  // the progress, and no second drawn yet (the start of a run)
