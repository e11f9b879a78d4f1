// The mouse: driver reset, polling, the drawn cursor, presses and regions.
#pragma once

#include <cstdint>

extern int16_t MouseX;
extern int16_t MouseY;
extern uint16_t MouseButtons;
extern uint16_t PreviousButtons;
extern uint16_t MouseSolidPic, MouseSolidMask, MouseInvisPic, MouseInvisMask;

void MouseReset(uint16_t solid_pic, uint16_t solid_mask, uint16_t invis_pic,
                uint16_t invis_mask);
void MousePoll();
bool ButtonPressed(uint16_t mask);
bool MouseIn(int x1, int y1, int x2, int y2);
void MouseGoto(int x, int y);
void HideMouse();
void ShowMouse();
