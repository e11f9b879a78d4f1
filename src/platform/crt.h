// The run time's keyboard, console and clock routines, on top of the BIOS and DOS services:
// what the program's code calls where a DOS program calls its run-time library.
#pragma once

#include <cstdint>
#include <string_view>

// The colour of text written from now on: the console routines here and the screen writers
// above both use it, as a DOS run time's text unit keeps it.
extern uint8_t TextColour;

namespace crt {

void ResetRunTime();           // no scan code pending, TextColour 07h (the start of a run)
bool KeyPressed();             // a key waits in the BIOS buffer (INT 16h AH=01h), not read
uint8_t ReadKey();             // its ASCII code, or 0 and then its scan code at the next call
uint8_t ShiftState();          // BIOS shift flags (INT 16h AH=02h)
void Delay(int milliseconds);  // INT 15h AH=86h

void Write(std::string_view text);  // console text in TextColour
void WriteLn(std::string_view text = "");
void ClrScr();                     // clears the screen in TextColour (INT 10h AH=06h)
void GotoXY(int column, int row);  // hardware text cursor, 1-based (INT 10h AH=02h)

void GetTime(int& hour, int& minute, int& second, int& hundredths);  // INT 21h AH=2Ch
void GetDate(int& year, int& month, int& day, int& weekday);         // INT 21h AH=2Ah
uint32_t BiosTicks();                                                // the tick count at 0040:006Ch

}  // namespace crt
