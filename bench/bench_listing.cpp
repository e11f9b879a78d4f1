// Listing and sorting a directory of 10,000 files (the list takes its first 2,800) by name and
// by size on the scripted machine, beside `ls -l --sort=size` on the same directory. The
// "ems_switches" counter is the number of entry-group switches one sort makes (four EMS map
// calls each).
#include <benchmark/benchmark.h>

#include <functional>
#include <random>
#include <string>

#include "bench_support.h"
#include "config/settings.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "filelist/listing.h"
#include "filelist/sorting.h"
#include "machine/scripted/scripted_machine.h"
#include "platform/long_name_layer.h"
#include "platform/screen.h"

namespace {

constexpr int kFiles = 10000;
std::string Directory;

void MakeDirectory() {
  Directory = scripted::TempDir("bench-listing");
  std::mt19937 random(1);
  bench::MakeSparseFiles(Directory, kFiles, 64 << 20, random);
}

// Runs the timed loop on a machine whose drive C: is the benchmark's directory.
void OnMachine(benchmark::State& state, const std::function<void()>& body) {
  bench::OnDriveC(Directory, body);
  state.SetItemsProcessed(state.iterations() * kListLimit);
}

void ListAndSort(benchmark::State& state, uint8_t key) {
  OnMachine(state, [&] {
    Settings.SortType = key;
    int switches = 0;
    for (auto _ : state) {
      ListCurrentDirectory();
      benchmark::DoNotOptimize(EntryCount);
    }
    // The sort alone, from the listed (unsorted) order.
    Settings.SortType = kSortUnsorted;
    QuickSort(0, EntryCount - 1);
    Settings.SortType = key;
    int before = scripted::EmsMapCalls();
    QuickSort(0, EntryCount - 1);
    switches = (scripted::EmsMapCalls() - before) / kPagesPerGroup;
    state.counters["entries"] = EntryCount;
    state.counters["ems_switches"] = switches;
  });
}

void SortOnly(benchmark::State& state, uint8_t key) {
  OnMachine(state, [&] {
    Settings.SortType = kSortUnsorted;
    ListCurrentDirectory();
    bench::TimeSorts(
        state,
        [&] {
          Settings.SortType = kSortUnsorted;
          QuickSort(0, EntryCount - 1);
          Settings.SortType = key;
        },
        [] { QuickSort(0, EntryCount - 1); });
  });
}

void BM_ListAndSortByName(benchmark::State& state) {
  ListAndSort(state, kSortName);
}
void BM_ListAndSortBySize(benchmark::State& state) {
  ListAndSort(state, kSortSize);
}
void BM_SortByName(benchmark::State& state) {
  SortOnly(state, kSortName);
}
void BM_SortBySize(benchmark::State& state) {
  SortOnly(state, kSortSize);
}

// The peer: GNU ls listing and sorting all 10,000 files by size, wall time per run.
void BM_Peer_ls_l_sort_size(benchmark::State& state) {
  bench::TimeLsSortBySize(state, Directory, kFiles);
}

}  // namespace

BENCHMARK(BM_ListAndSortByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAndSortBySize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortBySize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_ls_l_sort_size)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return bench::Main(argc, argv, MakeDirectory);
}
