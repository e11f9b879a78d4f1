// A read or write of a file that waits in the kernel (a hung network or FUSE file, a kernel
// file that blocks) stays stoppable from the keyboard and by a signal. While such a call has waited
// a moment and input arrives, a watcher thread interrupts it; the disk then takes the input in
// (Ctrl+Break ends the program there, any other key waits in the keyboard buffer): a read then
// fails, so that the program sees the key as it would after the read, and a write carries on.
// Machine code only.
#pragma once

#include <signal.h>

#include <cstdint>

namespace machine {

// How long a call waits before input cuts it short.
constexpr int64_t kCallPatienceMillis = 200;

// The back end's input (the terminal) is watched while calls wait; -1 stops the watching.
// Called from the program's thread, which is the one interrupted. `ending`: the signals that
// end the program; once the watcher runs it takes them in the program thread's place (whose
// wait may be one in which no handler runs, as on a hard-mounted network file), cuts that
// thread's wait short for them, and keeps the end guard's deadline itself.
void WatchInputWhileCallsWait(int input_fd, const sigset_t* ending = nullptr);
// The program's thread is cut short in a call that waits (async-signal-safe; for a handler
// of an ending signal that runs on the watcher).
void InterruptProgramThread();
// Input is to be watched and the watcher has not started; starting it, before the first call
// on a file system where calls may wait (not a local disk's).
bool WatcherWanted();
void StartWatcher();

// Around one read or write of a file that may wait.
void CallMayWait();
void CallDone();
// After such a call failed with EINTR: whether the watcher cut it short for input (cleared).
bool TakeInputInterrupt();

}  // namespace machine
