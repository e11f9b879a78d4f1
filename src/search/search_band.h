// What both search dialogs do around their own fields: the band's keys until Enter or Esc
// with the text cursor shown, and the list area cleared before the walk.
#pragma once

#include <functional>

#include "ui/dialog_loop.h"

// Runs the band's keys through handle (true: the key closes the band); whether Enter closed
// it. The caller has drawn the band.
bool RunSearchBand(const std::function<bool(const DialogKey&)>& handle);

// Blanks the list area (a list drawn with no entry) and hides the mouse for the walk.
void ClearListForSearch();
