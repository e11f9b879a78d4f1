// The end guard. A deadline is a POSIX timer of the process on the monotonic clock, set
// from a signal handler with one call; when it passes, the timer sends the guard's signal,
// whose handler gives the terminal back and calls _exit. It allocates nothing and takes no
// lock, so a crash inside the allocator (its lock left taken, the chain waiting on it) or a
// chain that loops cannot stop it. It is no thread: a process with a second thread takes the
// C library's slower paths everywhere. A thread held in a wait that only a fatal signal ends
// (a hard-mounted network file) runs no handler at all, that one's nor any other's: where
// such waits can happen the input watcher runs (waiting_calls.h) and keeps the deadline.
#include "machine/end_guard.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "machine/host.h"

namespace machine {
namespace {

constexpr int kNoCode = -1;

std::atomic<void (*)()> rescue{nullptr};
std::atomic<bool> rescued{false};
std::atomic<int> armed_code{kNoCode};
constexpr int64_t kNever = INT64_MAX;
std::atomic<int64_t> deadline_millis{kNever};  // monotonic, once armed
std::atomic<int> wake_fd{-1};
timer_t timer;
pid_t timer_process = 0;  // timers are not inherited by a child of a fork

void OnGuardSignal(int, siginfo_t* info, void*) {
  if (info->si_code == SI_TIMER) {
    int code = armed_code.load();
    if (code != kNoCode) EndNow(code);
    return;
  }
  // Sent from outside: one more signal that would have ended the process.
  FeedBreak();
  EndWithin(kBreakExitCode, kEndGraceMillis);
}

int64_t NowMillis() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SetTimer(int64_t millis) {
  if (timer_process != getpid()) return;
  itimerspec when = {};
  when.it_value.tv_sec = time_t(millis / 1000);
  when.it_value.tv_nsec = long(millis % 1000) * 1000000;
  timer_settime(timer, 0, &when, nullptr);  // all zero: disarmed
}

}  // namespace

int EndGuardSignal() {
  return SIGRTMAX;
}

void SetTerminalRescue(void (*r)()) {
  rescue.store(r);
  rescued.store(false);
}

void RescueTerminal() {
  if (rescued.exchange(true)) return;
  if (void (*r)() = rescue.load()) r();
}

bool TerminalRescued() {
  return rescued.load();
}

void StartEndGuard() {
  if (timer_process == getpid()) return;
  armed_code.store(kNoCode);  // a child of a fork: the parent's deadline is not its own
  deadline_millis.store(kNever);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = OnGuardSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  sigaction(EndGuardSignal(), &action, nullptr);
  sigevent event;
  std::memset(&event, 0, sizeof event);
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = EndGuardSignal();
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) == 0) timer_process = getpid();
}

void EndWithin(int code, int64_t millis) {
  int none = kNoCode;
  if (!armed_code.compare_exchange_strong(none, code & 0xFF)) return;
  deadline_millis.store(NowMillis() + millis);
  SetTimer(millis);
  if (int fd = wake_fd.load(); fd >= 0) {
    char byte = 1;
    ssize_t ignored = write(fd, &byte, 1);
    (void)ignored;
  }
}

int64_t EndGuardMillisLeft(int* code) {
  int armed = armed_code.load();
  if (armed == kNoCode) return -1;
  int64_t deadline = deadline_millis.load();
  if (deadline == kNever) return -1;  // being set: the wake-up follows
  *code = armed;
  int64_t left = deadline - NowMillis();
  return left > 0 ? left : 0;
}

void WakeOnEndDeadline(int fd) {
  wake_fd.store(fd);
}

void DisarmEndGuard() {
  armed_code.store(kNoCode);
  deadline_millis.store(kNever);
  SetTimer(0);
}

void EndNow(int code) {
  RescueTerminal();
  _exit(code);
}

}  // namespace machine
