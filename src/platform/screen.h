// Screen output straight into the colour text video memory: geometry, the current colour,
// the positioned writers, the one-level screen copy, boxes and the text cursor switch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/crt.h"  // TextColour

extern uint8_t VideoMode;
extern uint16_t ScreenRows;
extern uint16_t ScreenColumns;
extern uint16_t BytesPerRow;
extern bool TextCursorShown;
extern uint16_t ScreenSaveSegment;  // ScreenSaveBuffer: a DOS memory block taken at start-up

void ResetScreen();  // not measured, no screen copy, text cursor shown (the start of a run)
void MeasureScreen();
void WriteAt(int x, int y, std::string_view s);
void WriteAtColour(int x, int y, uint8_t colour, std::string_view s);
void SaveScreen();
void RestoreScreen();
void DrawBox(int x1, int y1, int x2, int y2, int background, int foreground, bool shadow);
std::string PadRight(std::string_view s, int width);
void HideTextCursor();
void ShowTextCursor();
void SetForeground(int colour);
void SetBackground(int colour);
uint16_t* VideoCell(int x, int y);  // the cell at a 1-based column and row
