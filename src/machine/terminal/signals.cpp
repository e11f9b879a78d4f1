// Ctrl+Break and the other ways a terminal program is interrupted. On the PC, Ctrl+Break
// sets a flag that the run time acts on at the next keyboard read or console write; here the
// terminal's interrupt (SIGINT from outside: the keyboard's Ctrl+C is a key of its own), a
// request to end (SIGTERM), a lost terminal (SIGHUP) and the quit key (SIGQUIT) set that
// same flag through FeedBreak. A window-size change only asks for a repaint. A stop from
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

#include "machine/host.h"

namespace machine::terminal::signals {
namespace {

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

int wake_pipe[2] = {-1, -1};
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
}

void (*abort_rescue)() = nullptr;

// The process is ending anyway; restoring the terminal is worth the risk of calling code
// that is not safe in a signal handler.
void OnAbort(int signal) {
  void (*rescue)() = abort_rescue;
  abort_rescue = nullptr;
  if (rescue) rescue();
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

void SetHandler(int signal, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void Install(void (*rescue)()) {
  abort_rescue = rescue;
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  for (int s : kBreakSignals) SetHandler(s, OnBreak);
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
  SetHandler(SIGINT, child ? SIG_IGN : OnBreak);
  SetHandler(SIGQUIT, child ? SIG_IGN : OnBreak);
  SetHandler(SIGTSTP, child ? SIG_DFL : OnStop);
}

void ResetForChild() {
  for (int s : kBreakSignals) SetHandler(s, SIG_DFL);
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
