// The last resort of every end of a run: a way to give the terminal back that works inside a
// signal handler, and a deadline after which the process ends whatever the program is
// doing (a call it keeps beginning again, a lock a crash left taken, a loop).
// Everything here but StartEndGuard is async-signal-safe.
#pragma once

#include <cstdint>

namespace machine {

// How long a run that was told to end (a signal, a crash) may take to end by itself.
constexpr int64_t kEndGraceMillis = 1000;

// The back end's rescue: puts the terminal back as it was found using only calls that are
// safe in a signal handler, from bytes prepared in advance. nullptr: nothing to give back.
void SetTerminalRescue(void (*rescue)());
// Runs the rescue once; a later call does nothing until the next SetTerminalRescue.
void RescueTerminal();
// True once RescueTerminal ran for the rescue now set.
bool TerminalRescued();

// Makes sure this process has its guard (a timer, and the handler of the signal it sends);
// called at the start of each run, also in a child of a fork.
void StartEndGuard();
// The guard's signal (the last real-time one), which no back end may take for its own.
int EndGuardSignal();
// The process ends with `code` (the terminal rescued first) unless the run ends within
// `millis`; the first deadline set counts until DisarmEndGuard.
void EndWithin(int code, int64_t millis);
// The run ended in time: no deadline stands.
void DisarmEndGuard();
// For a thread that keeps the deadline where the guard's signal cannot be handled (the
// program's thread in a wait that runs no handler): the milliseconds left (0: passed) and
// the code, or -1 when no deadline stands; and a descriptor written to whenever one is set.
int64_t EndGuardMillisLeft(int* code);
void WakeOnEndDeadline(int fd);
// Ends the process at once with `code`, the terminal rescued first.
[[noreturn]] void EndNow(int code);

}  // namespace machine
