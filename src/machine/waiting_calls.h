// A read or write of a file that waits in the kernel (a hung network or FUSE file, a kernel
// file that blocks) stays stoppable from the keyboard. While such a call has waited a
// moment and input arrives, a watcher thread interrupts it; the disk then takes the input
// in (Ctrl+Break ends the program there, any other key waits in the keyboard buffer) and
// carries on with the call. Machine code only.
#pragma once

#include <cstdint>

namespace machine {

// How long a call waits before input cuts it short.
constexpr int64_t kCallPatienceMillis = 200;

// The back end's input (the terminal) is watched while calls wait; -1 stops the watching.
// Called from the program's thread, which is the one interrupted.
void WatchInputWhileCallsWait(int input_fd);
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
