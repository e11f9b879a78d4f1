// The exit chain: its order, the code it ends with, Halt inside the chain, a crash that
// still runs the chain (and then goes to a fault handler that was there before, such as a
// sanitizer's), a crash whose chain cannot finish, a failure escaping the program, and
// Ctrl+Break.
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "machine/end_guard.h"
#include "support/child_ending.h"
#include "support/core_fixture.h"
#include "support/fault_handlers.h"

namespace {

using core_test::OnMachine;

std::string trail;
bool print_trail = false;  // in a child process that dies: the trail goes to stderr
machine::ExitProcedure saved_first = nullptr, saved_second = nullptr;

void First() {
  machine::ExitProc = saved_first;
  trail += "first(" + std::to_string(machine::ExitCode) + ")";
  if (print_trail) std::fprintf(stderr, "chain %s\n", trail.c_str());
}
void Second() {
  machine::ExitProc = saved_second;
  trail += "second";
}
void HaltingProc() {
  machine::ExitProc = saved_second;
  trail += "halting";
  machine::Halt(9);
}

// Installs First and then `outer`, so `outer` runs before First.
void InstallChain(machine::ExitProcedure outer) {
  saved_first = machine::ExitProc;
  machine::ExitProc = First;
  saved_second = machine::ExitProc;
  machine::ExitProc = outer;
}

void Segfault() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

TEST(CoreExit, ChainRunsLastInstalledFirstWithTheCode) {
  struct Case {
    const char* name;
    machine::ExitProcedure outer;
    std::function<void()> end;
    int code;
    std::string trail;
  };
  const Case cases[] = {
      {"return", Second, [] {}, 0, "secondfirst(0)"},
      {"halt", Second, [] { machine::Halt(15); }, 15, "secondfirst(15)"},
      {"halt in chain", HaltingProc, [] { machine::Halt(4); }, 9, "haltingfirst(9)"},
      {"raise", Second, [] { raise(SIGSEGV); }, machine::kRuntimeErrorCrash, "secondfirst(216)"},
      {"fault", Second, Segfault, machine::kRuntimeErrorCrash, "secondfirst(216)"},
      {"fpe", Second, [] { raise(SIGFPE); }, machine::kRuntimeErrorCrash, "secondfirst(216)"},
  };
  test_support::NoEarlierFaultHandlers defaults;
  for (const Case& c : cases) {
    trail.clear();
    int code = OnMachine([&] {
      InstallChain(c.outer);
      c.end();
    });
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(trail, c.trail) << c.name;
  }
}

void FpeByRaise() {
  raise(SIGFPE);
}
void SegvByRaise() {
  raise(SIGSEGV);
}

void EarlierHandler(int sig, siginfo_t* info, void*) {
  std::fprintf(stderr, "then the earlier handler: signal %d %s\n", sig,
               info->si_code > 0 ? "fault" : "sent");
  _exit(3);
}

// Runs a crash on a machine with the trail printed, in a child process that dies of it.
[[noreturn]] void CrashInChild(void (*crash)()) {
  print_trail = true;
  trail.clear();
  OnMachine([&] {
    InstallChain(Second);
    crash();
  });
  _exit(0);
}

TEST(CoreExit, AnEarlierFaultHandlerGetsTheFaultAfterTheChain) {
  struct Case {
    void (*crash)();
    const char* output;
  };
  const Case cases[] = {
      {Segfault, "chain secondfirst\\(216\\)\nthen the earlier handler: signal 11 fault"},
      {SegvByRaise, "chain secondfirst\\(216\\)\nthen the earlier handler: signal 11 sent"},
      {FpeByRaise, "chain secondfirst\\(216\\)\nthen the earlier handler: signal 8 sent"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          struct sigaction earlier = {};
          earlier.sa_sigaction = EarlierHandler;
          earlier.sa_flags = SA_SIGINFO;
          sigemptyset(&earlier.sa_mask);
          sigaction(SIGSEGV, &earlier, nullptr);
          sigaction(SIGFPE, &earlier, nullptr);
          CrashInChild(c.crash);
        },
        ::testing::ExitedWithCode(3), c.output);
  }
}

// In a sanitized build the sanitizer reports the fault, with the stack where it happened.
TEST(CoreExit, TheSanitizerReportsAFaultAfterTheChain) {
  if (!test_support::kSanitizedBuild) GTEST_SKIP() << "a plain build has no sanitizer";
  EXPECT_DEATH(CrashInChild(Segfault),
               "chain secondfirst\\(216\\).*AddressSanitizer: SEGV.*Segfault");
}

TEST(CoreExit, FaultHandlersAreOnlyOursWhileAMachineRuns) {
  struct sigaction before, during, after;
  sigaction(SIGSEGV, nullptr, &before);
  OnMachine([&] { sigaction(SIGSEGV, nullptr, &during); });
  sigaction(SIGSEGV, nullptr, &after);
  EXPECT_NE(during.sa_handler, before.sa_handler);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(CoreExit, AFailureEscapingTheProgramRunsTheChainAndGoesOn) {
  trail.clear();
  // No keys at all: the run ends with ScriptExhausted instead of hanging.
  EXPECT_THROW(OnMachine([] {
                 InstallChain(Second);
                 for (;;) core_test::Call(machine::Int16, 0x0100);
               }),
               scripted::ScriptExhausted);
  EXPECT_EQ(trail, "secondfirst(216)");
}

TEST(CoreExit, CtrlBreakEndsWith255AtTheNextKeyboardLook) {
  scripted::Script script;
  script.Key('a').Break();
  int reads = 0;
  trail.clear();
  int code = OnMachine(
      [&] {
        InstallChain(Second);
        for (;;) {
          core_test::Call(machine::Int16, 0x0000);
          ++reads;
        }
      },
      {}, script);
  EXPECT_EQ(code, 255);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(scripted::ConsoleText(), "^C\n");
  EXPECT_EQ(trail, "secondfirst(255)");
}

// A crash whose chain cannot finish: the terminal is given back inside the fault handler,
// before anything of the chain runs, and the process ends with the crash's code within two
// seconds. The rescue (standing in for the terminal back end's) and each procedure of the
// chain write to a pipe, read once the child is gone.
int rescue_pipe = -1;
void WriteMark(const char* mark) {
  ssize_t ignored = write(rescue_pipe, mark, std::char_traits<char>::length(mark));
  (void)ignored;
}
void MarkRescue() {
  WriteMark("rescued;");
}
void Allocating() {
  machine::ExitProc = saved_second;
  WriteMark("allocating;");
  std::string large(1 << 20, 'x');  // beyond the per-thread caches: the allocator's lock
  WriteMark("allocated;");
}
void FaultingAgain() {
  machine::ExitProc = saved_second;
  WriteMark("faulting;");
  Segfault();
}
void MarkFirst() {
  WriteMark("first;");
}

// The allocator's statistics go out while it holds its lock, here to a stream whose every
// write faults.
ssize_t FaultingWrite(void*, const char*, size_t) {
  Segfault();
  return 0;
}
void FaultInsideTheAllocator() {
  cookie_io_functions_t io = {nullptr, FaultingWrite, nullptr, nullptr};
  FILE* faulting = fopencookie(nullptr, "w", io);
  setvbuf(faulting, nullptr, _IONBF, 0);
  stderr = faulting;
  malloc_stats();
  Segfault();  // an allocator that prints nothing there: a fault all the same
}

test_support::Ending CrashWithChain(machine::ExitProcedure outer, void (*crash)()) {
  int marks[2];
  EXPECT_EQ(pipe(marks), 0);
  pid_t child = fork();
  if (child == 0) {
    close(marks[0]);
    rescue_pipe = marks[1];
    test_support::NoEarlierFaultHandlers defaults;
    machine::SetTerminalRescue(MarkRescue);
    // A second thread, as the machine's readers ahead are: the allocator takes its locks.
    std::thread([] { pause(); }).detach();
    int code = OnMachine([&] {
      saved_first = machine::ExitProc;
      machine::ExitProc = MarkFirst;
      saved_second = machine::ExitProc;
      machine::ExitProc = outer;
      crash();
    });
    _exit(code);
  }
  close(marks[1]);
  return test_support::AwaitChild(child, marks[0], std::chrono::seconds(2));
}

TEST(CoreExit, ACrashWhoseChainCannotFinishEndsWithinAMomentTheTerminalGivenBack) {
  struct Case {
    const char* name;
    machine::ExitProcedure outer;
    void (*crash)();
    const char* marks;  // nullptr: only the start matters
  };
  const Case cases[] = {
      // The chain waits for good for the lock the fault left taken (or, with an allocator
      // that took none, finishes).
      {"a fault inside an allocation", Allocating, FaultInsideTheAllocator, nullptr},
      // A second fault, in the chain, ends the process at once: nothing after it runs.
      {"a fault in the chain", FaultingAgain, Segfault, "rescued;faulting;"},
  };
  for (const Case& c : cases) {
    test_support::Ending ending = CrashWithChain(c.outer, c.crash);
    EXPECT_TRUE(ending.exited) << c.name << ": still running after two seconds";
    EXPECT_EQ(ending.code, machine::kRuntimeErrorCrash) << c.name;
    if (c.marks) {
      EXPECT_EQ(ending.marks, c.marks) << c.name;
    } else {
      EXPECT_EQ(ending.marks.rfind("rescued;allocating;", 0), 0u) << c.name << ": " << ending.marks;
    }
  }
}

}  // namespace
