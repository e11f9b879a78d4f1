// What bringing a group of the file list into view costs: four EMS map calls (AH=44h) that
// switch the page frame between two 64 KB groups mapped in order (the frame is then the
// group's pages themselves), the same with the pages mapped out of order (each page written
// back and the next one copied in), beside what the switch costs as four MAP_FIXED mmaps of
// a memory file (the way of a manager that changes the address space), and a bare copy of
// 64 KB.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "machine/machine.h"
#include "machine/scripted/scripted_machine.h"

namespace {

constexpr int kPagesPerGroup = 4;
constexpr size_t kGroupBytes = 64 * 1024;

uint16_t Allocate() {
  machine::Regs r;
  r.set_ah(0x43);
  r.bx = kPagesPerGroup;
  machine::Int67(r);
  return r.dx;
}

// Logical page p into physical page p, or into physical page 3 - p.
void MapGroup(uint16_t handle, bool reversed) {
  for (int page = 0; page < kPagesPerGroup; ++page) {
    machine::Regs r;
    r.set_ah(0x44);
    r.set_al(uint8_t(reversed ? kPagesPerGroup - 1 - page : page));
    r.bx = uint16_t(page);
    r.dx = handle;
    machine::Int67(r);
  }
}

void Switch(benchmark::State& state, bool reversed) {
  scripted::Config config;
  scripted::Script script;
  scripted::RunFunction(config, script, [&] {
    uint16_t groups[2] = {Allocate(), Allocate()};
    int next = 0;
    for (auto _ : state) {
      MapGroup(groups[next], reversed);
      // Touch the window so the mapping is really in place.
      benchmark::DoNotOptimize(*machine::Far(machine::kEmsFrameSegment, 0));
      next ^= 1;
    }
  });
}

void BM_EmsGroupSwitch(benchmark::State& state) {
  Switch(state, false);
  state.SetLabel("4 x INT 67h AH=44h, pages in order: the frame is the group");
}
BENCHMARK(BM_EmsGroupSwitch);

void BM_EmsMixedSwitch(benchmark::State& state) {
  Switch(state, true);
  state.SetLabel("4 x INT 67h AH=44h, pages out of order: by copy");
}
BENCHMARK(BM_EmsMixedSwitch);

void BM_RemapGroup(benchmark::State& state) {
  constexpr size_t kPage = 16 * 1024;
  int fd = memfd_create("bench-ems", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, off_t(2 * kGroupBytes)) != 0) {
    state.SkipWithError("memfd");
    return;
  }
  void* frame =
      mmap(nullptr, kGroupBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  int next = 0;
  for (auto _ : state) {
    for (int page = 0; page < kPagesPerGroup; ++page) {
      mmap(static_cast<char*>(frame) + page * kPage, kPage, PROT_READ | PROT_WRITE,
           MAP_SHARED | MAP_FIXED, fd, off_t(next * kGroupBytes + page * kPage));
    }
    benchmark::DoNotOptimize(*static_cast<volatile char*>(frame));
    next ^= 1;
  }
  munmap(frame, kGroupBytes);
  close(fd);
  state.SetLabel("for comparison: 4 x mmap MAP_FIXED of a memory file");
}
BENCHMARK(BM_RemapGroup);

void BM_Memcpy64K(benchmark::State& state) {
  constexpr size_t kPage = 16 * 1024;
  // Page-aligned, as the frame and the pages behind it are (a misaligned source makes the
  // C library's copy many times slower here).
  auto* from = static_cast<uint8_t*>(std::aligned_alloc(4096, kGroupBytes));
  auto* to = static_cast<uint8_t*>(std::aligned_alloc(4096, kGroupBytes));
  std::memset(from, 1, kGroupBytes);
  std::memset(to, 0, kGroupBytes);
  for (auto _ : state) {
    for (size_t at = 0; at < kGroupBytes; at += kPage) std::memcpy(to + at, from + at, kPage);
    benchmark::ClobberMemory();
  }
  std::free(from);
  std::free(to);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kGroupBytes));
  state.SetLabel("for comparison: 64 KB copied once, in 16 KB pages");
}
BENCHMARK(BM_Memcpy64K);

}  // namespace

BENCHMARK_MAIN();
