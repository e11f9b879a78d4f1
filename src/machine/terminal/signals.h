// Signals of the terminal back end: the break signals, window-size changes, and a pipe that
// wakes the input wait when one of them arrives.
#pragma once

namespace machine::terminal::signals {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT become Ctrl+Break; SIGWINCH a repaint. An abort
// (a failure nobody caught) runs rescue first, to give the terminal back before dying.
void Install(void (*rescue)());
// Readable while a signal is waiting to be noticed (poll it beside the terminal).
int WakeFd();
// Empties the wake-up pipe (once poll found it readable).
void DrainWake();
// True when a window-size change arrived since the last call.
bool TakeResize();
// While a child program runs the interrupt and quit keys are its own.
void IgnoreInterrupts(bool ignore);
// In a forked child before exec: every disposition back to the default, nothing blocked.
void ResetForChild();

}  // namespace machine::terminal::signals
