// The terminal line's modes (termios): the shell's, saved once, and the program's.
#pragma once

namespace machine::terminal::tty {

// Waits until the program's job is the terminal's foreground job (a start in the background
// stops here until `fg`), then saves the line's modes as the shell's. Once per run.
void SaveShellModes();
// The shell's modes: for each child program, while stopped, and at the end.
void ShellModes();
// The program's: every key as it is typed, no echo, no signal keys, no flow control, and
// output sent as it is (no post-processing).
void ProgramModes();

}  // namespace machine::terminal::tty
