// Ctrl+Break and the other ways a terminal program is interrupted. On the PC, Ctrl+Break
// sets a flag that the run time acts on at the next keyboard read or console write; here the
// terminal's interrupt (SIGINT from outside: the keyboard's Ctrl+C is a key of its own), a
// request to end (SIGTERM), a lost terminal (SIGHUP), the quit key (SIGQUIT) and every other
// signal that would end the process (a CPU or file size limit reached, a timer or user
// signal nobody here asked for) set that same flag through FeedBreak. Their handlers do not
// ask for interrupted calls to be restarted: a disk call waiting on a pipe or a hung network
// file returns, the disk sees the flag and gives up, and the machine ends the program at
// that call. Should the program still not end (a call begun again and again), the end guard
// ends the process a moment later with the same code, the terminal given back from
// prepared bytes. A window-size change only asks for a repaint. A stop from
// the shell (SIGTSTP) and the continue after any stop (SIGCONT) are only noted: the back
// end gives the terminal back before it stops and takes it again after, outside the
// handler, where that is safe. Each handler
// also writes a byte to a pipe, so an input wait in poll() wakes up at once instead of at
// its timeout.
#include "machine/terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "machine/end_guard.h"
#include "machine/host.h"
#include "machine/services.h"
#include "machine/waiting_calls.h"

namespace machine::terminal::signals {
namespace {

// Besides these, the real-time signals, whose default ends the process too.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT,  SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,  SIGXFSZ, SIGPWR,
                                  SIGSYS,  SIGTRAP,   SIGIO,   SIGSTKFLT};

template <typename Each>
void ForEachEndingSignal(Each each) {
  for (int s : kEndingSignals) each(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
    if (s != EndGuardSignal()) each(s);  // the guard's own handler takes that one
}

int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t child_running = 0;
volatile sig_atomic_t resize_pending = 0;
volatile sig_atomic_t stop_pending = 0;
volatile sig_atomic_t continued = 0;

void Wake() {
  int saved = errno;
  if (wake_pipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(wake_pipe[1], &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

void OnBreak(int) {
  FeedBreak();
  Wake();
  InterruptProgramThread();  // when the input watcher took the signal in its place
  // While a child program runs, the program waits for it as it always did.
  if (!child_running) EndWithin(kBreakExitCode, kEndGraceMillis);
}

void OnAbort(int signal) {
  RescueTerminal();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void OnResize(int) {
  resize_pending = 1;
  Wake();
}

void OnStop(int) {
  stop_pending = 1;
  Wake();
}

void OnContinue(int) {
  continued = 1;
  Wake();
}

void SetHandler(int signal, void (*handler)(int), bool restart = true) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart ? SA_RESTART : 0;
  sigaction(signal, &action, nullptr);
}

void SetBreakHandler(int signal) {
  SetHandler(signal, OnBreak, false);
}

}  // namespace

void Install() {
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  ForEachEndingSignal(SetBreakHandler);
  SetHandler(SIGWINCH, OnResize);
  SetHandler(SIGTSTP, OnStop);
  SetHandler(SIGCONT, OnContinue);
  SetHandler(SIGTTIN, SIG_DFL);
  SetHandler(SIGTTOU, SIG_DFL);
  SetHandler(SIGABRT, OnAbort);
  // A write to a terminal that went away fails with an error instead of ending the program
  // before it could restore anything.
  SetHandler(SIGPIPE, SIG_IGN);
}

void EndingSignals(sigset_t* set) {
  sigemptyset(set);
  ForEachEndingSignal([&](int s) { sigaddset(set, s); });
}

int WakeFd() {
  return wake_pipe[0];
}

void DrainWake() {
  if (wake_pipe[0] < 0) return;
  char buffer[64];
  while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

bool TakeResize() {
  bool resized = resize_pending;
  resize_pending = 0;
  return resized;
}

bool TakeStop() {
  bool stop = stop_pending;
  stop_pending = 0;
  return stop;
}

bool TakeContinued() {
  bool was = continued;
  continued = 0;
  return was;
}

void StopNow() {
  SetHandler(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // the process stops here until the shell continues it
  SetHandler(SIGTSTP, OnStop);
}

void ChildHasTerminal(bool child) {
  child_running = child;
  if (child) {
    SetHandler(SIGINT, SIG_IGN);
    SetHandler(SIGQUIT, SIG_IGN);
  } else {
    SetBreakHandler(SIGINT);
    SetBreakHandler(SIGQUIT);
    if (BreakPending()) EndWithin(kBreakExitCode, kEndGraceMillis);  // one came meanwhile
  }
  SetHandler(SIGTSTP, child ? SIG_DFL : OnStop);
}

void ResetForChild() {
  ForEachEndingSignal([](int s) { SetHandler(s, SIG_DFL); });
  SetHandler(EndGuardSignal(), SIG_DFL);
  SetHandler(SIGWINCH, SIG_DFL);
  SetHandler(SIGTSTP, SIG_DFL);
  SetHandler(SIGCONT, SIG_DFL);
  SetHandler(SIGABRT, SIG_DFL);
  SetHandler(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace machine::terminal::signals
