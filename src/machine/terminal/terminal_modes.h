// The terminal's own modes beside the screen: key and mouse reporting, and the window
// title.
#pragma once

#include <string_view>

namespace machine::terminal::modes {

// Raw bytes to the terminal (standard output), after anything stdio still holds.
void WriteTerminal(std::string_view bytes);

// Keys with every modifier (modifyOtherKeys 2) and the mouse with any motion in SGR form;
// bracketed paste off, so pasted text arrives as plain keys. Off: no mouse mode of any
// kind, no bracketed paste, plain keys.
void ReportingOn();
void ReportingOff();
// What ReportingOff and a PopTitle due would send, for a rescue from a signal handler.
std::string RescueBytes();

// Whether the terminal has a title stack; without one the window title is never touched,
// since the user's own could not be given back.
void UseTitleStack(bool present);
// The window title (OSC 2), from code page 437 text; the title stack keeps the user's one.
// An empty title is never sent: the user's own comes back from the stack instead.
// A title set very soon after the last one sent waits for FlushTitle (a walk sets one for
// every directory it enters); the latest one waiting wins.
void SetTitle(std::string_view cp437, bool utf8);
// The title waiting, if any, goes out: at once (before a wait for input or a child program),
// or once the interval since the last one sent is over (with each refresh of the screen and
// each look at the keyboard).
void FlushTitle(bool at_once);
// Someone else (a child program) may have changed the title: send the next one in any case.
void ForgetTitle();
// The title sent last, again (after the user's came back for a while).
void RepeatTitle();
void PushTitle();
void PopTitle();

}  // namespace machine::terminal::modes
