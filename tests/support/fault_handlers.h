// The process's own fault handlers (a sanitizer's, in a sanitized build) around tests of
// crashes on a machine.
#pragma once

#include <signal.h>

namespace test_support {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

// For the life of the object the fault signals have their default actions, as in a process
// without a sanitizer, so that a crash on a machine ends the run with the run-time error.
class NoEarlierFaultHandlers {
 public:
  NoEarlierFaultHandlers() {
    struct sigaction none = {};
    none.sa_handler = SIG_DFL;
    sigemptyset(&none.sa_mask);
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &none, &saved_[i]);
  }
  ~NoEarlierFaultHandlers() {
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }
  NoEarlierFaultHandlers(const NoEarlierFaultHandlers&) = delete;
  NoEarlierFaultHandlers& operator=(const NoEarlierFaultHandlers&) = delete;

 private:
  static constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
  static constexpr int kCount = 4;
  struct sigaction saved_[kCount];
};

}  // namespace test_support
