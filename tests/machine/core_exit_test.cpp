// The exit chain: its order, the code it ends with, Halt inside the chain, a crash that
// still runs the chain, a failure escaping the program, and Ctrl+Break.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>

#include <string>

#include "core_fixture.h"

namespace {

using core_test::OnMachine;

std::string trail;
machine::ExitProcedure saved_first = nullptr, saved_second = nullptr;

void First() {
  machine::ExitProc = saved_first;
  trail += "first(" + std::to_string(machine::ExitCode) + ")";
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

}  // namespace
