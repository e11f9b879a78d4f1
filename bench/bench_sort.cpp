// Re-sorting a full list of 2,800 entries through the sort dialog (S, then S for size or N
// for name, and the list drawn again), each run from the order the other key left, so from
// an order unrelated to its own; beside `ls -l --sort=size` of the same directory, stat
// included. The "ems_switches" counter is the number of entry-group switches one re-sort
// makes (four EMS map calls each).
#include <benchmark/benchmark.h>

#include <functional>
#include <random>
#include <string>

#include "bench_support.h"
#include "config/settings.h"
#include "filelist/file_list_store.h"
#include "filelist/listing.h"
#include "filelist/sorting.h"
#include "machine/host.h"
#include "machine/scripted/scripted_machine.h"
#include "platform/long_name_layer.h"
#include "platform/screen.h"
#include "ui/list_view.h"
#include "ui/sort_dialog.h"

namespace {

constexpr int kFiles = 2800;
std::string Directory;

void MakeDirectory() {
  Directory = scripted::TempDir("bench-sort");
  std::mt19937 random(1);
  bench::MakeSparseFiles(Directory, kFiles, 64 << 20, random);
}

void Press(char key) {
  machine::FeedKey(machine::KeyEvent{uint8_t(key), 0, 0, 0});
}

// The sort dialog (opened by the browser's S) with its key waiting, then the redraw.
void ResortThroughDialog(char key) {
  Press(key);
  SortDialog();
  DrawList(0, 0);
}

void Resort(benchmark::State& state, char key, char other) {
  bench::OnDriveC(Directory, [&] {
    Settings.SortType = kSortUnsorted;
    ListCurrentDirectory();
    bench::TimeSorts(
        state, [&] { ResortThroughDialog(other); }, [&] { ResortThroughDialog(key); });
  });
}

void BM_ResortBySize(benchmark::State& state) {
  Resort(state, 'S', 'N');
}
void BM_ResortByName(benchmark::State& state) {
  Resort(state, 'N', 'S');
}

// The peer: GNU ls listing and sorting the same 2,800 files by size, wall time per run.
void BM_Peer_ls_l_sort_size(benchmark::State& state) {
  bench::TimeLsSortBySize(state, Directory, kFiles);
}

}  // namespace

BENCHMARK(BM_ResortBySize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResortByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_ls_l_sort_size)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return bench::Main(argc, argv, MakeDirectory);
}
