// The end guard. A deadline is one atomic word (when, and the exit code), set from a signal
// handler with one compare-and-swap; a thread that takes no signals sleeps on a pipe until
// a deadline stands and then until it passes. It allocates nothing and takes no lock once
// running, so a crash inside the allocator or a main thread stuck in the kernel cannot stop
// it, and _exit then takes every thread down, even one in a wait only a fatal signal ends.
#include "machine/end_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#if defined(__SANITIZE_THREAD__)
#define SIFTWISE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SIFTWISE_THREAD_SANITIZER 1
#endif
#endif

namespace machine {
namespace {

constexpr uint64_t kNoDeadline = 0;
constexpr uint64_t kFiring = ~uint64_t(0);
constexpr int kCodeBits = 8;

std::atomic<void (*)()> rescue{nullptr};
std::atomic<bool> rescued{false};
std::atomic<uint64_t> deadline{kNoDeadline};  // (milliseconds << kCodeBits) | code
int wake_pipe[2] = {-1, -1};
pid_t guard_process = 0;

int64_t NowMillis() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void WakeGuard() {
  if (wake_pipe[1] < 0) return;
  char byte = 1;
  ssize_t ignored = write(wake_pipe[1], &byte, 1);  // a full pipe wakes it anyway
  (void)ignored;
}

void* Guard(void*) {
  for (;;) {
    uint64_t word = deadline.load();
    char byte;
    if (word == kNoDeadline || word == kFiring) {
      if (read(wake_pipe[0], &byte, 1) < 0) return nullptr;
      continue;
    }
    int64_t left = int64_t(word >> kCodeBits) - NowMillis();
    if (left <= 0) {
      if (deadline.compare_exchange_strong(word, kFiring)) EndNow(int(word & 0xFF));
      continue;
    }
    pollfd wake = {wake_pipe[0], POLLIN, 0};
    if (poll(&wake, 1, int(left)) > 0 && read(wake_pipe[0], &byte, 1) < 0) return nullptr;
  }
}

}  // namespace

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
  // A child of a fork has the parent's pipe and deadline but not its thread.
  if (guard_process == getpid()) return;
#ifdef SIFTWISE_THREAD_SANITIZER
  // ThreadSanitizer ends a child of a process with threads that starts one: such a child
  // (only tests run machines in one) goes without a guard.
  if (guard_process != 0) return;
#endif
  for (int& fd : wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (guard_process != 0) deadline.store(kNoDeadline);  // the parent's, not this child's
  if (pipe2(wake_pipe, O_CLOEXEC) != 0) return;
  fcntl(wake_pipe[1], F_SETFL, O_NONBLOCK);  // a signal handler must never wait on it
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);  // signals go to the program's thread
  pthread_t thread;
  if (pthread_create(&thread, nullptr, Guard, nullptr) == 0) {
    pthread_detach(thread);
    guard_process = getpid();
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void EndWithin(int code, int64_t millis) {
  uint64_t word = (uint64_t(NowMillis() + millis) << kCodeBits) | uint64_t(code & 0xFF);
  uint64_t none = kNoDeadline;
  if (deadline.compare_exchange_strong(none, word)) WakeGuard();
}

void DisarmEndGuard() {
  uint64_t word = deadline.load();
  while (word != kNoDeadline && word != kFiring &&
         !deadline.compare_exchange_weak(word, kNoDeadline)) {
  }
  WakeGuard();
}

void EndNow(int code) {
  RescueTerminal();
  _exit(code);
}

}  // namespace machine
