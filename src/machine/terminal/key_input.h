// Keyboard and mouse input from the terminal, read with libtermkey and fed into the machine.
#pragma once

#include <termkey.h>

#include <cstdint>

namespace machine::terminal::input {

// libtermkey on standard input; its tty modes (no echo, no line editing, no signal keys)
// and no output post-processing hold for the whole run, console text and full screen alike.
bool Open(int screen_rows);
// Between termkey_new (with TERMKEY_FLAG_NOSTART) and termkey_start: mouse reports in SGR
// form reach libtermkey's CSI decoder whatever the terminfo entry's key_mouse says.
void KeepSgrMouseReports(TermKey* keys);
// Feeds what has arrived; waits up to timeout_micros for the first input (0: no wait).
void Pump(int64_t timeout_micros);
// Around a child program: the terminal modes as they were, then ours again.
void Stop();
void Start();
void Close();

}  // namespace machine::terminal::input
