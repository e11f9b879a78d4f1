// The mouse: driver reset, polling, the drawn cursor, presses and regions.
#pragma once

#include <cstdint>

extern int16_t MouseX;
extern int16_t MouseY;
extern uint16_t MouseButtons;
extern uint16_t PreviousButtons;
extern uint16_t MouseSolidPic, MouseSolidMask, MouseInvisPic, MouseInvisMask;

void MouseReset(uint16_t solid_pic, uint16_t solid_mask, uint16_t invis_pic, uint16_t invis_mask);
void ResetMouseState();  // no buttons, no cursor drawn, patterns 0 (the start of a run)
void MousePoll();
bool ButtonPressed(uint16_t mask);
bool MouseIn(int x1, int y1, int x2, int y2);
void MouseGoto(int x, int y);
void HideMouse();
void ShowMouse();

// Hides the drawn mouse cursor while a write covers its area (x1, y1)-(x2, y2) and shows it
// again afterwards, as every writer that may cover the mouse cell must.
struct MouseGuard {
  bool inside;
  MouseGuard(int x1, int y1, int x2, int y2) : inside(MouseIn(x1, y1, x2, y2)) {
    if (inside) HideMouse();
  }
  ~MouseGuard() {
    if (inside) ShowMouse();
  }
};
