// The input histories at work: how an accepted input enters its history, and the picker box
// that offers a history's ten texts over a dialog field.
#pragma once

#include <string>
#include <string_view>

#include "config/histories.h"

// An equal text (case counts) leaves its slot, the rest close up, the text goes to slot 9.
void AddToHistory(int kind, std::string_view text);
// Slots index down to 1 each take the text of the slot below; slot 0 keeps its own.
void RemoveHistorySlot(int kind, int index);
// The picker over the field at row y: Up and Down choose, Enter takes the chosen slot,
// Esc gives current back.
std::string PickFromHistory(int kind, std::string_view current, int x, int y);
