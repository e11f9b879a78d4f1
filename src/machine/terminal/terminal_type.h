// What the terminal named by TERM is and can do, from its terminfo description and, for the
// sequences a description often leaves out, from the terminals known to have them.
#pragma once

#include <string>
#include <string_view>

#include "machine/terminal/terminal_sequences.h"

namespace machine::terminal {

struct TerminalDescription {
  TerminalTraits traits;                   // the size and utf8 are the caller's to fill
  std::string enter_screen, leave_screen;  // the alternate screen ("" when there is none)
  std::string hide_cursor, show_cursor;
  std::string keypad_off;  // the keypad's keys back to their plain codes
  std::string clear;       // blanks the screen in the terminal's own colours, cursor at home
};

// Reads the description once, before any output. Returns "" for a usable terminal, else the
// message that refuses it (TERM unknown, or a terminal that cannot place the cursor, such as
// "dumb"), so that the run ends with it instead of a view that cannot appear. Only the
// description decides, wherever the program runs. Never asks the terminal itself: its
// answer would arrive among the keys.
std::string DescribeTerminal(TerminalDescription& description);

// How the PC's colours go to a terminal of `colours` colours: direct colour where its
// description has the RGB flag or 2^24 colours, or COLORTERM says "truecolor" or "24bit"
// (outside GNU screen, which inherits the variable but takes no direct colour); the
// 256-colour palette where it has 256 colours or more; else its own 8 or 16.
Palette PaletteFor(int colours, bool rgb_flag, std::string_view colorterm, bool in_screen);
// The program runs inside GNU screen: TERM names screen ("screen", "screen-256color",
// "screen.xterm-256color"), and screen's session variable STY is set or no tmux runs (whose
// own TERM may be "screen-256color" too).
bool InsideScreen(std::string_view term, bool tmux, bool sty);

// The terminal keeps a stack of window titles (CSI 22;2t and 23;2t), so the user's title
// comes back at the end. st and rxvt (rxvt-unicode too) and their variants have none; no
// description says so, only TERM does.
bool HasTitleStack(std::string_view term);

}  // namespace machine::terminal
