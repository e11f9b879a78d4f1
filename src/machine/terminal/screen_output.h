// The full-screen view: the machine's text cells on the terminal's alternate screen (output
// only; the keys come through libtermkey).
#pragma once

#include <cstdint>
#include <string>

namespace machine::terminal::screen {

// Prepares the view of a machine screen of 80 x rows; the terminal stays as it is until
// Enter. Returns "" or the message that refuses this terminal.
std::string Open(int rows);
// The locale speaks UTF-8: every code page 437 glyph can be shown as itself.
bool Utf8();

// The alternate screen with the machine's cells on it, and back to the normal screen in the
// terminal's plain rendition with a normal cursor.
void Enter();
void Leave();
bool Entered();

// The machine's cells; the terminal receives only the cells that look different from what
// it shows.
void Present(const uint16_t* cells, int width, int height, int cursor_column, int cursor_row,
             bool show_cursor);

// The terminal's size changed: the whole view again, or a notice while it is too small.
void Resized();
// The notice stands where the machine's screen should be: nothing the user does is seen.
bool NoticeShowing();

// Around a child program or a stop of the job: the normal screen as the shell left it,
// then ours again with every cell drawn anew.
void LendTerminal();
void TakeBackTerminal();
// After the job was stopped and continued behind our back: ours again, drawn anew.
void Retake();

// At the end: the normal screen, a plain rendition and a normal cursor.
void Close();
// What Close and the end of the keys' reading would send, for a rescue from a signal
// handler (prepared each time the view changes); and the view forgotten without a byte
// sent, once such a rescue gave the terminal back.
std::string RescueBytes();
void Abandon();

}  // namespace machine::terminal::screen
