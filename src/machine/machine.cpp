// The machine as a whole: its address space, the run of one program on it, and the run
// time's exit chain. Halt ends the program the way a DOS run time does: every procedure in
// the exit chain runs, then the program is gone. A fault signal (a wild pointer, a division
// by zero) is the run time's "run-time error": the chain still runs, so the program's exit
// handler gives back what it holds and the terminal is restored. The terminal is put back
// inside the fault handler first, from bytes the back end prepared, and the chain has a
// second to finish: a fault inside the allocator leaves its lock taken, and a chain that
// hangs on it, or faults again, ends the process with the same code. Where a fault handler
// was in place before (a sanitizer's), that one reports the fault after the chain, instead
// of the run ending with the run-time error's code.
#include <malloc.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "machine/end_guard.h"
#include "machine/host.h"
#include "machine/services.h"

namespace machine {

uint8_t* Memory = nullptr;
ExitProcedure ExitProc = nullptr;
int ExitCode = 0;

namespace {

// Thrown by Halt once the chain has run; caught only by RunMachine.
struct HaltUnwind {};

// A chain that keeps putting procedures back must still end.
constexpr int kExitChainLimit = 64;

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kFaultSignalCount = sizeof(kFaultSignals) / sizeof(kFaultSignals[0]);
constexpr size_t kAltStackSize = 64 * 1024;

Host* active_host = nullptr;
MachineConfig active_config;
int exit_procedures_run = 0;
// Lives outside RunMachine's frame: a siglongjmp back into it must not lose it.
std::exception_ptr escaped;

sigjmp_buf crash_jump;
volatile sig_atomic_t crash_jump_armed = 0;
volatile sig_atomic_t crashed_in_run = 0;  // a fault signal ended this run
struct sigaction saved_actions[kFaultSignalCount];
stack_t saved_alt_stack;
alignas(16) char alt_stack[kAltStackSize];

// A fault handler that was in place before the machine (a sanitizer's, which prints where
// the fault happened) gets the fault after the exit chain.
bool HandledBefore(int index) {
  const struct sigaction& before = saved_actions[index];
  if (before.sa_flags & SA_SIGINFO) return before.sa_sigaction != nullptr;
  return before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN;
}

// The run ends as a crash, through the exit chain and the host's shutdown, while the
// faulting stack is still in place; then the earlier handler takes over: a signal that was
// sent is sent again, a fault of the program's own happens again once this handler returns.
void HandOn(int sig, const siginfo_t* info) {
  crash_jump_armed = 0;
  // Theirs again from here on, for a fault inside the chain too.
  for (int i = 0; i < kFaultSignalCount; ++i)
    sigaction(kFaultSignals[i], &saved_actions[i], nullptr);
  try {
    Halt(kRuntimeErrorCrash);
  } catch (...) {
  }
  if (active_host) active_host->Shutdown(kRuntimeErrorCrash);
  DisarmEndGuard();  // the earlier handler's report may take its time
  bool sent = info == nullptr || info->si_code <= 0;
  if (sent) raise(sig);  // waits until this handler returns
}

void OnFault(int sig, siginfo_t* info, void*) {
  if (!crash_jump_armed) {
    // Not ours to handle: die of it as the process would have.
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  RescueTerminal();
  if (crashed_in_run) EndNow(kRuntimeErrorCrash);  // a fault in the chain that follows one
  crashed_in_run = 1;
  EndWithin(kRuntimeErrorCrash, kEndGraceMillis);
  for (int i = 0; i < kFaultSignalCount; ++i) {
    if (kFaultSignals[i] == sig && HandledBefore(i)) return HandOn(sig, info);
  }
  siglongjmp(crash_jump, sig);
}

void InstallFaultHandlers() {
  stack_t ss = {};
  ss.ss_sp = alt_stack;
  ss.ss_size = kAltStackSize;
  sigaltstack(&ss, &saved_alt_stack);
  struct sigaction sa = {};
  sa.sa_sigaction = OnFault;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_ONSTACK | SA_SIGINFO;
  for (int i = 0; i < kFaultSignalCount; ++i) sigaction(kFaultSignals[i], &sa, &saved_actions[i]);
}

void RestoreFaultHandlers() {
  for (int i = 0; i < kFaultSignalCount; ++i)
    sigaction(kFaultSignals[i], &saved_actions[i], nullptr);
  sigaltstack(&saved_alt_stack, nullptr);
}

// A fresh address space: the previous run's stays readable until here.
void MapMemory() {
  if (Memory) munmap(Memory, kMemorySize);
  void* p = mmap(nullptr, kMemorySize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    std::perror("siftwise: memory");
    std::abort();
  }
  Memory = static_cast<uint8_t*>(p);
}

// The machine's tables (the names of every directory seen, the directories held open) grow
// by megabytes in a walk through a large tree. The heap takes room in large steps, so that it
// grows and shrinks by a few system calls; only the pages touched take memory. Its first step
// keeps to small pages, also where the kernel would give huge ones unasked: a huge page is
// touched whole, which takes megabytes while browsing, and the walks are no faster with them.
void PrepareHeap() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  constexpr size_t kHeapStep = size_t(32) << 20;
  mallopt(M_MMAP_THRESHOLD, int(kHeapStep));
  mallopt(M_TOP_PAD, int(kHeapStep));
  mallopt(M_TRIM_THRESHOLD, int(2 * kHeapStep));
  uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  uintptr_t from = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(page - 1);
  void* volatile grow = std::malloc(kHeapStep / 2);  // the heap's top moves past the step
  std::free(grow);
  uintptr_t to = reinterpret_cast<uintptr_t>(sbrk(0));
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_NOHUGEPAGE);
}

void ResetVectors() {
  for (int v = 0; v < 256; ++v) SetVector(uint8_t(v), kDummyHandlerSegment, kDummyHandlerOffset);
  constexpr uint8_t kIret = 0xCF;
  *Far(kDummyHandlerSegment, kDummyHandlerOffset) = kIret;
}

void RunExitChain() {
  while (ExitProc && exit_procedures_run < kExitChainLimit) {
    ExitProcedure p = ExitProc;
    ExitProc = nullptr;
    ++exit_procedures_run;
    p();
  }
}

}  // namespace

void SetVector(uint8_t number, uint16_t segment, uint16_t offset) {
  uint8_t* v = Memory + number * 4;
  std::memcpy(v, &offset, 2);
  std::memcpy(v + 2, &segment, 2);
}

uint16_t VectorSegment(uint8_t number) {
  uint16_t s;
  std::memcpy(&s, Memory + number * 4 + 2, 2);
  return s;
}

uint16_t VectorOffset(uint8_t number) {
  uint16_t o;
  std::memcpy(&o, Memory + number * 4, 2);
  return o;
}

Host& ActiveHost() {
  if (!active_host) {
    std::fputs("siftwise: a machine service was called with no machine running\n", stderr);
    std::abort();
  }
  return *active_host;
}

const MachineConfig& ActiveConfig() {
  return active_config;
}

void ServiceEntry() {
  int64_t now = ActiveHost().LocalMicros();
  UpdateTimerTicks(now);
  PresentIfDue(now);
}

[[noreturn]] void Halt(int code) {
  ExitCode = code;
  RunExitChain();
  throw HaltUnwind{};
}

void ConsoleWrite(std::string_view text, uint8_t attribute) {
  ServiceEntry();
  CheckBreak();
  ActiveHost().Console(text, attribute);
}

std::string ProgramPath() {
  std::string dir = DiskDosPath(active_config.program_dir);
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir + "SIFTWISE.EXE";
}

int RunMachine(Host& host, const MachineConfig& config, void (*entry)()) {
  PrepareHeap();
  StartEndGuard();
  crashed_in_run = 0;
  active_host = &host;
  active_config = config;
  ExitProc = nullptr;
  ExitCode = 0;
  exit_procedures_run = 0;
  MapMemory();
  ResetVectors();
  TimerReset();
  VideoReset(active_config);
  KeyboardReset();
  MouseDriverReset(active_config);
  EmsReset(active_config);
  DosMemoryReset(active_config);
  DiskReset(active_config);
  WindowsReset();
  UpdateTimerTicks(host.LocalMicros());

  InstallFaultHandlers();
  escaped = nullptr;
  // Locals that live across siglongjmp are volatile.
  volatile bool crashed = false;
  for (;;) {
    if (sigsetjmp(crash_jump, 1) == 0) {
      crash_jump_armed = 1;
      try {
        if (!crashed) {
          entry();
          Halt(0);
        }
        Halt(kRuntimeErrorCrash);  // the chain, from where the fault left it
      } catch (const HaltUnwind&) {
      } catch (...) {
        // A failure the program did not catch ends it as a crash; the caller sees it after.
        if (!escaped) escaped = std::current_exception();
        if (!crashed) {
          crashed = true;
          continue;
        }
      }
      break;
    }
    crashed = true;
  }
  crash_jump_armed = 0;
  RestoreFaultHandlers();

  int code = ExitCode;
  host.Shutdown(code);
  EmsShutdown();
  DiskShutdown();
  DisarmEndGuard();
  crashed_in_run = 0;
  active_host = nullptr;
  if (escaped) {
    std::exception_ptr e = escaped;
    escaped = nullptr;
    std::rethrow_exception(e);
  }
  return code;
}

}  // namespace machine
