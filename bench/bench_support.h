// What the benchmarks share: a directory of sparse files with random names and sizes, the
// entry store and settings a listing starts from, and the wall time of a peer command.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "config/settings.h"
#include "filelist/file_list_store.h"
#include "machine/scripted/scripted_machine.h"
#include "platform/long_name_layer.h"
#include "platform/screen.h"

namespace bench {

// count empty-looking files "file_<random>_<i>.dat" in dir, each sized below max_size
// without using the disk (sparse).
inline void MakeSparseFiles(const std::filesystem::path& dir, int count, uint64_t max_size,
                            std::mt19937& random) {
  std::filesystem::create_directories(dir);
  for (int i = 0; i < count; ++i) {
    std::filesystem::path p =
        dir / ("file_" + std::to_string(random() % 1000000) + "_" + std::to_string(i) + ".dat");
    std::ofstream(p).close();
    std::filesystem::resize_file(p, random() % max_size);
  }
}

// The screen, the long-name layer and every entry group allocated, as the program has them
// before its first listing; hidden and system files left out, ascending order.
inline void StartList() {
  MeasureScreen();
  InitLongNameLayer();
  EmsPageFrame(EmsFrameSegment);
  CurrentGroup = kNoGroup;
  for (int g = 0; g < kAllocatedGroups; ++g) {
    EmsAllocate(kPagesPerGroup, GroupHandles[g]);
    AllocatedGroupCount = g + 1;
  }
  Settings.ShowSysHid = false;
  DeriveSearchMasks();
  Settings.SortAscending = true;
}

// Runs body on a machine whose drive C: is root, the list started.
inline void OnDriveC(const std::string& root, const std::function<void()>& body) {
  scripted::Config config;
  config.drives = {{'C', root, false}};
  config.real_monotonic_clock = true;  // the disk's validity periods as the terminal runs them
  scripted::Script script;
  scripted::RunFunction(config, script, [&] {
    StartList();
    body();
  });
}

// The timed loop of a sort: each run first puts the list in another order (not timed), then
// sorts it; the counters give the entries and the entry-group switches of the last sort.
inline void TimeSorts(benchmark::State& state, const std::function<void()>& reorder,
                      const std::function<void()>& sort) {
  int switches = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reorder();
    int before = scripted::EmsMapCalls();
    state.ResumeTiming();
    sort();
    switches = (scripted::EmsMapCalls() - before) / kPagesPerGroup;
  }
  state.counters["entries"] = EntryCount;
  state.counters["ems_switches"] = switches;
}

// Runs a shell command once per iteration, its output read and thrown away, and reports the
// wall time of each run (for benchmarks registered with UseManualTime).
inline void TimePeerCommand(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      state.SkipWithError("the peer command could not be started");
      return;
    }
    char buffer[65536];
    size_t bytes = 0;
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe)) bytes += n;
    pclose(pipe);
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    benchmark::DoNotOptimize(bytes);
  }
}

// The peer of the sort benchmarks: GNU ls listing and sorting dir's count files by size.
inline void TimeLsSortBySize(benchmark::State& state, const std::string& dir, int count) {
  TimePeerCommand(state, "ls -l --sort=size '" + dir + "'");
  state.counters["entries"] = count;
}

// A benchmark program's main: the files made once, then the benchmarks the command line picks.
inline int Main(int argc, char** argv, void (*make_files)()) {
  benchmark::Initialize(&argc, argv);
  make_files();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
