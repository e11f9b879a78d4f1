// The terminal's signal handlers around a read that waits, on a scripted machine: SIGTERM
// cuts the wait short and the run ends there with the Ctrl+Break code, whether it reaches the
// program's thread or the input watcher (which then cuts the wait short itself); a read begun
// again after every signal, or one during which the thread runs no handler at all, holds the
// run, and the process ends a moment later all the same, with the same code and the
// terminal rescued.
// Each case runs in a child process, since handlers and endings are the whole process's.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "machine/disk/disk_faults.h"
#include "machine/end_guard.h"
#include "machine/terminal/signals.h"
#include "machine/waiting_calls.h"
#include "support/child_ending.h"
#include "support/disk_fixture.h"

namespace {

using namespace disk_test;

int marks = -1;
void MarkRescue() {
  ssize_t ignored = write(marks, "rescued;", 8);
  (void)ignored;
}

test_support::Ending ReadWithSignal(const std::string& root, machine::ReadWait wait, bool watched) {
  int pipe_ends[2];
  EXPECT_EQ(pipe(pipe_ends), 0);
  pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    marks = pipe_ends[1];
    machine::terminal::signals::Install();
    machine::SetTerminalRescue(MarkRescue);
    int input[2];
    if (watched && pipe(input) == 0) {  // a terminal nobody types on
      sigset_t ending;
      machine::terminal::signals::EndingSignals(&ending);
      machine::WatchInputWhileCallsWait(input[0], &ending);
    }
    scripted::Config config;
    config.drives = {{'C', root, false}};
    scripted::Script script;
    int code = scripted::RunFunction(config, script, [&] {
      // In the run: the count of waiting reads is this run's. The sender takes no signal,
      // as no thread of the machine does.
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
      std::thread([] {
        while (machine::BlockedDiskReads() == 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(getpid(), SIGTERM);
      }).detach();
      pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
      machine::BlockDiskReads(root + "/hung.txt", wait);
      ReadThroughDos("C:\\HUNG.TXT");
    });
    _exit(code);
  }
  close(pipe_ends[1]);
  // Well before the stand-in's own ten seconds.
  return test_support::AwaitChild(child, pipe_ends[0], std::chrono::seconds(3));
}

TEST(TerminalSignals, ASignalEndsARunWhoseReadWaits) {
  std::string root = scripted::TempDir("signal");
  WriteFile(fs::path(root) / "hung.txt", "a word");
  struct Case {
    const char* name;
    machine::ReadWait wait;
    bool watched;       // the input watcher runs and takes the signals
    const char* marks;  // "": the run ended by itself, its host gave the terminal back
  };
  const Case cases[] = {
      {"any signal ends the wait", machine::ReadWait::Interruptible, false, ""},
      {"the watcher ends the wait", machine::ReadWait::Interruptible, true, ""},
      {"the wait is begun again", machine::ReadWait::Resumed, false, "rescued;"},
      {"no handler runs in the wait", machine::ReadWait::NoHandlers, true, "rescued;"},
  };
  for (const Case& c : cases) {
    test_support::Ending ending = ReadWithSignal(root, c.wait, c.watched);
    EXPECT_TRUE(ending.exited) << c.name << ": still running";
    EXPECT_EQ(ending.code, machine::kBreakExitCode) << c.name;
    EXPECT_EQ(ending.marks, c.marks) << c.name;
  }
}

}  // namespace
