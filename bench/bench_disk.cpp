// The disk layer of the machine on the real file system: entering a directory of 2,000 and of
// 20,000 files (change of directory and the listing, as Enter does it; the first visit, when
// the aliases are made, and a repeated one), the peak memory of a run that lists 20,000 files,
// opening files five directories deep by their full DOS path, and reading a file through the
// DOS read service in the Grep scanner's 8 KB loads (past an 11-byte carry) beside plain 8 KB
// read() calls into the same misaligned buffer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "config/settings.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "filelist/listing.h"
#include "filelist/sorting.h"
#include "machine/machine.h"
#include "machine/scripted/scripted_machine.h"
#include "platform/long_name_layer.h"
#include "platform/screen.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kReadFileBytes = 256u << 20;
constexpr int kDeepFiles = 200;
std::string Root;

void MakeTree() {
  Root = scripted::TempDir("bench-disk");
  std::mt19937 random(1);
  for (int count : {2000, 20000})
    bench::MakeSparseFiles(fs::path(Root) / ("D" + std::to_string(count)), count, 1 << 20, random);
  fs::path deep =
      fs::path(Root) / "level one" / "level two" / "level three" / "level four" / "level five";
  fs::create_directories(deep);
  for (int i = 0; i < kDeepFiles; ++i)
    std::ofstream(deep / ("f" + std::to_string(1000 + i) + ".txt"));
  std::ofstream big(fs::path(Root) / "big.bin", std::ios::binary);
  std::vector<char> block(1 << 20);
  for (char& c : block) c = char(random());
  for (size_t n = 0; n < kReadFileBytes; n += block.size()) big.write(block.data(), block.size());
}

void OnMachine(const std::function<void()>& body) {
  bench::OnDriveC(Root, [&] {
    Settings.SortType = kSortName;
    body();
  });
}

double Enter(const std::string& dir) {
  auto start = std::chrono::steady_clock::now();
  ChangeDir(dir);
  ListCurrentDirectory();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A fresh machine for every run: the aliases of the directory are made each time.
void BM_EnterFirstVisit(benchmark::State& state) {
  std::string dir = "C:\\D" + std::to_string(state.range(0));
  for (auto _ : state) OnMachine([&] { state.SetIterationTime(Enter(dir)); });
  OnMachine([&] {
    Enter(dir);
    state.counters["entries"] = EntryCount;
  });
}

void BM_EnterAgain(benchmark::State& state) {
  std::string dir = "C:\\D" + std::to_string(state.range(0));
  OnMachine([&] {
    Enter(dir);
    for (auto _ : state) state.SetIterationTime(Enter(dir));
    state.counters["entries"] = EntryCount;
  });
}

// Peak resident memory of a run that has listed 20,000 files (a child process of its own).
void BM_PeakMemoryAfterListing20000(benchmark::State& state) {
  for (auto _ : state) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return state.SkipWithError("no pipe");
    pid_t child = fork();
    if (child == 0) {
      OnMachine([] { Enter("C:\\D20000"); });
      struct rusage usage;
      getrusage(RUSAGE_SELF, &usage);
      long kb = usage.ru_maxrss;
      ssize_t ignored = write(pipe_fds[1], &kb, sizeof kb);
      (void)ignored;
      _exit(0);
    }
    long kb = 0;
    if (read(pipe_fds[0], &kb, sizeof kb) != ssize_t(sizeof kb)) kb = 0;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    waitpid(child, nullptr, 0);
    state.counters["peak_MB"] = double(kb) / 1024;
  }
}

void BM_OpenFiveDeep(benchmark::State& state) {
  OnMachine([&] {
    std::vector<std::string> paths;
    for (int i = 0; i < kDeepFiles; ++i)
      paths.push_back("C:\\LEVELO~1\\LEVELT~1\\LEVELT~1\\LEVELF~1\\LEVELF~1\\F" +
                      std::to_string(1000 + i) + ".TXT");
    uint16_t seg = 0x2000;
    size_t i = 0;
    for (auto _ : state) {
      const std::string& p = paths[i++ % paths.size()];
      std::memcpy(machine::Far(seg, 0), p.c_str(), p.size() + 1);
      machine::Regs r;
      r.ax = 0x3D00;
      r.ds = seg;
      r.dx = 0;
      machine::Int21(r);
      if (r.carry) return state.SkipWithError("open failed");
      machine::Regs c;
      c.ax = 0x3E00;
      c.bx = r.ax;
      machine::Int21(c);
    }
  });
  state.SetItemsProcessed(state.iterations());
}

constexpr uint16_t kLoad = 8192, kCarry = 11;

void BM_ReadService8KBLoads(benchmark::State& state) {
  OnMachine([&] {
    uint16_t seg = 0x2000;
    for (auto _ : state) {
      std::memcpy(machine::Far(seg, 0), "C:\\BIG.BIN", 11);
      machine::Regs o;
      o.ax = 0x3D00;
      o.ds = seg;
      o.dx = 0;
      machine::Int21(o);
      for (;;) {
        machine::Regs r;
        r.ax = 0x3F00;
        r.bx = o.ax;
        r.cx = kLoad;
        r.ds = seg;
        r.dx = 0x100 + kCarry;
        machine::Int21(r);
        if (r.carry || r.ax == 0) break;
      }
      machine::Regs c;
      c.ax = 0x3E00;
      c.bx = o.ax;
      machine::Int21(c);
    }
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kReadFileBytes));
}

// Plain read() calls of the file into a buffer at a page boundary plus the carry.
void PeerRead(benchmark::State& state, size_t load, size_t carry) {
  static char* buffer = static_cast<char*>(std::aligned_alloc(4096, (256 << 10) + 4096));
  std::string path = Root + "/big.bin";
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY);
    while (read(fd, buffer + carry, load) > 0) {
    }
    close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kReadFileBytes));
}

void BM_Peer_read_8KB_past_carry(benchmark::State& state) {
  PeerRead(state, kLoad, kCarry);
}
void BM_Peer_read_128KB_aligned(benchmark::State& state) {
  PeerRead(state, 128 << 10, 0);
}

}  // namespace

BENCHMARK(BM_EnterFirstVisit)
    ->Arg(2000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnterAgain)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemoryAfterListing20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFiveDeep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadService8KBLoads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_read_8KB_past_carry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_read_128KB_aligned)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return bench::Main(argc, argv, MakeTree);
}
