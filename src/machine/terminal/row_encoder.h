// The bytes that make a terminal show a row of PC text cells. The adapter shows video memory
// as it is; a terminal must be told each change, and every byte counts when the cursor row
// of a long list moves. Only the cells that look different go out, reached the cheapest way
// (a short cursor move, or writing through a few unchanged cells), with one SGR where the
// rendition must change and repeat or erase sequences for runs of equal cells. Pure: the
// cells before and after and what the terminal can do go in, bytes come out.
#pragma once

#include <cstdint>
#include <string>

#include "machine/terminal/terminal_sequences.h"

namespace machine::terminal {

// The cell under the hardware cursor: terminals draw a block cursor in the cell's
// foreground, as the adapter does, so there even a blank needs its own foreground.
struct CursorCell {
  int column = -1;     // -1: the cursor is not on this row, or hidden
  bool stale = false;  // the terminal may show the blank there in another foreground
};

// Appends what turns screen row `row` from `shown` (nullptr: not known) into `wanted`,
// `columns` cells each, and keeps `state` up to date. A row that looks the same adds nothing.
void EncodeRow(const uint16_t* shown, const uint16_t* wanted, int columns, int row,
               const TerminalTraits& traits, TerminalState& state, std::string& out,
               CursorCell cursor = {});

}  // namespace machine::terminal
