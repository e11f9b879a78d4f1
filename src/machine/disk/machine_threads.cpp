// The machine's own threads: started with every signal blocked, and none in a child of a fork.
#include "machine/disk/machine_threads.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

namespace machine::disk {
namespace {

bool forked = false;
std::once_flag watch_forks;

}  // namespace

unsigned ThreadsAllowed(unsigned most) {
  unsigned cores = std::thread::hardware_concurrency();
  if (forked || cores < 2) return 0;
  return std::min(most, cores - 1);
}

unsigned StartThreads(unsigned count, const std::function<void(unsigned)>& body) {
  if (forked) return 0;
  std::call_once(watch_forks, [] { pthread_atfork(nullptr, nullptr, [] { forked = true; }); });
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);  // signals go to the program's own thread
  unsigned started = 0;
  try {
    for (; started < count; ++started) std::thread(body, started).detach();
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

bool ForkedChild() {
  return forked;
}

}  // namespace machine::disk
