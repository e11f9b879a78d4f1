// The watcher is a thread, started only for the first call on a file system where calls may
// wait: a process with a second thread takes the C library's slower paths everywhere, and a
// run on local disks needs none. It sleeps in poll() on the input and on a pipe of its own. When
// input is there and a call has waited longer than the patience, it sends SIGURG to the program's
// thread, whose handler (installed without SA_RESTART) only notes it, so the call returns EINTR.
// Either way it then lets the program's thread have the input for a while before it looks
// again, so that input the program reads as usual costs one wake-up per burst. It also takes
// the signals that end the program from then on, since a thread in a wait that only a fatal
// signal ends runs no handler: the handler runs here and cuts the program's wait short, and
// should that not end it, the watcher ends the process when the end guard's deadline passes.
#include "machine/waiting_calls.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "machine/end_guard.h"

namespace machine {
namespace {

constexpr int64_t kLookAgainMillis = 50;

std::atomic<int> watched{-1};
std::atomic<int64_t> waiting_since{0};  // monotonic milliseconds; 0: no call waits
std::atomic<bool> input_interrupt{false};
std::atomic<pthread_t> program_thread;
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");
int control[2] = {-1, -1};
bool started = false;
pid_t started_in = 0;
sigset_t ending_signals;
bool takes_ending = false;

int64_t NowMillis() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + 1;  // never 0
}

void OnInterrupt(int) {
  input_interrupt.store(true);
}

void Drain() {
  char bytes[16];
  while (read(control[0], bytes, sizeof bytes) > 0) {
  }
}

void* Watch(void*) {
  if (takes_ending) pthread_sigmask(SIG_UNBLOCK, &ending_signals, nullptr);
  for (;;) {
    int code = 0;
    int64_t left = EndGuardMillisLeft(&code);
    if (left == 0) EndNow(code);
    int fd = watched.load();
    pollfd fds[2] = {{control[0], POLLIN, 0}, {fd, POLLIN, 0}};
    if (poll(fds, fd >= 0 ? 2 : 1, left < 0 ? -1 : int(left)) <= 0) continue;
    if (fds[0].revents) {
      Drain();
      continue;
    }
    if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      watched.compare_exchange_strong(fd, -1);  // the terminal is gone: a signal comes instead
      continue;
    }
    int64_t since = waiting_since.load();
    if (since != 0 && NowMillis() - since >= kCallPatienceMillis)
      pthread_kill(program_thread.load(), SIGURG);
    timespec pause = {0, kLookAgainMillis * 1000000};
    nanosleep(&pause, nullptr);
  }
}

bool Started() {
  return started && started_in == getpid();
}

}  // namespace

void WatchInputWhileCallsWait(int input_fd, const sigset_t* ending) {
  program_thread.store(pthread_self());
  if (ending && !Started()) {
    ending_signals = *ending;
    takes_ending = true;
  }
  watched.store(input_fd);
  if (!Started()) return;
  char byte = 1;
  ssize_t ignored = write(control[1], &byte, 1);
  (void)ignored;
}

bool WatcherWanted() {
  return watched.load(std::memory_order_relaxed) >= 0 && !Started();
}

void StartWatcher() {
  if (!WatcherWanted()) return;
  if (pipe2(control, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGURG, &action, nullptr);
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  WakeOnEndDeadline(control[1]);
  pthread_t thread;
  started = pthread_create(&thread, nullptr, Watch, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!started) return;
  pthread_detach(thread);
  started_in = getpid();
  // From here on the ending signals go to the watcher, which cuts this thread's wait short.
  if (takes_ending) pthread_sigmask(SIG_BLOCK, &ending_signals, nullptr);
}

void InterruptProgramThread() {
  if (Started()) pthread_kill(program_thread.load(), SIGURG);
}

void CallMayWait() {
  if (started && watched.load(std::memory_order_relaxed) >= 0)
    waiting_since.store(NowMillis(), std::memory_order_relaxed);
}

void CallDone() {
  waiting_since.store(0, std::memory_order_relaxed);
}

bool TakeInputInterrupt() {
  return input_interrupt.exchange(false);
}

}  // namespace machine
