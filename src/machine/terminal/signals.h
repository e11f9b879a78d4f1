// Signals of the terminal back end: the break signals, window-size changes, and a pipe that
// wakes the input wait when one of them arrives.
#pragma once

#include <signal.h>

namespace machine::terminal::signals {

// Every signal whose default would end the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, the
// user and timer signals, the resource limits' SIGXCPU and SIGXFSZ, ...) becomes Ctrl+Break,
// and cuts short a disk call that waits; SIGWINCH a repaint; SIGTSTP and SIGCONT are noted
// for the back end to act on. SIGTTIN and SIGTTOU keep their default (a job in the
// background that touches the terminal stops until `fg`). An abort (a failure nobody
// caught) gives the terminal back first (the end guard's rescue), then dies.
void Install();
// The signals Install makes Ctrl+Break.
void EndingSignals(sigset_t* set);
// Readable while a signal is waiting to be noticed (poll it beside the terminal).
int WakeFd();
// Empties the wake-up pipe (once poll found it readable).
void DrainWake();
// True when a window-size change arrived since the last call.
bool TakeResize();
// True when a stop was asked for (SIGTSTP) since the last call.
bool TakeStop();
// True when the process was continued (SIGCONT) since the last call.
bool TakeContinued();
// Stops the process as SIGTSTP would have; returns once it is continued.
void StopNow();
// While a child program runs the interrupt and quit keys are its own, and a stop of the
// job stops the program with it.
void ChildHasTerminal(bool child);
// In a forked child before exec: every disposition back to the default, nothing blocked.
void ResetForChild();

}  // namespace machine::terminal::signals
