// The full-screen view: the machine's text cells on the terminal's alternate screen, drawn
// with ncursesw (output only; the keys come through libtermkey).
#pragma once

#include <cstdint>

namespace machine::terminal::screen {

// Prepares the view of a machine screen of 80 x rows; the terminal stays as it is until
// Enter. False when the terminal type is unknown.
bool Open(int rows);
// The terminal's description is known (terminal_type.cpp).
bool TerminalTypeKnown();
// The locale speaks UTF-8: every code page 437 glyph can be shown as itself.
bool Utf8();

// The alternate screen with the machine's cells on it, and back to the normal screen. The
// first Enter starts curses, which takes the terminal modes it finds for the shell's: key
// input must be stopped around it.
void Enter();
void Leave();
bool Entered();

// The machine's cells; only the cells that changed since the last call are drawn, and the
// terminal receives only what curses finds different on it.
void Present(const uint16_t* cells, int width, int height, int cursor_column, int cursor_row,
             bool show_cursor);

// The terminal's size changed: the whole view again, or a notice while it is too small.
void Resized();

// Around a child program: the terminal in the modes the shell had, then ours again with
// every cell drawn anew.
void LendTerminal();
void TakeBackTerminal();

// At the end: the normal screen and the shell's terminal modes.
void Close();

}  // namespace machine::terminal::screen
