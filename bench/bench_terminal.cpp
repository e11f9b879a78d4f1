// The terminal's side of browsing: the bytes of a whole list screen drawn over another (what
// an Enter into a directory sends) and of the list's cursor moving one row, through the row
// encoder with tmux's traits (256 colours, repeat and erase). The screens are laid out as the
// list view draws them; "bytes" is what one frame sends.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "filelist/listing.h"
#include "machine/scripted/scripted_machine.h"
#include "machine/terminal/row_encoder.h"
#include "ui/list_view.h"
#include "ui/title_line.h"

namespace {

using machine::terminal::EncodeRow;
using machine::terminal::TerminalState;
using machine::terminal::TerminalTraits;

constexpr int kColumns = 80, kRows = 25;

using Screen = std::vector<uint16_t>;

Screen TakeScreen() {
  Screen s(size_t(kColumns) * kRows);
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column)
      s[size_t(row * kColumns + column)] = uint16_t(scripted::AttrAt(column + 1, row + 1) << 8 |
                                                    scripted::CharAt(column + 1, row + 1));
  return s;
}

// The screens of the list view: the top directory with the cursor on the directory of 2,000
// files, that directory entered, and its cursor one row down.
struct Screens {
  Screen top, entered, moved;
};

Screens ListScreens() {
  std::string root = scripted::TempDir("bench-terminal");
  std::mt19937 random(1);
  bench::MakeSparseFiles(std::filesystem::path(root) / "d2000", 2000, 1 << 20, random);
  Screens screens;
  bench::OnDriveC(root, [&] {
    DrawTitleLine();
    ListCurrentDirectory();
    DrawList(0, 1);
    screens.top = TakeScreen();
    ChangeDir("C:\\D2000");
    ListCurrentDirectory();
    DrawList(0, 0);
    screens.entered = TakeScreen();
    DrawList(0, 1);
    screens.moved = TakeScreen();
  });
  return screens;
}

const Screens& TheScreens() {
  static const Screens screens = ListScreens();
  return screens;
}

TerminalTraits Tmux() {
  TerminalTraits t;
  t.repeat = true;
  t.erase = true;
  return t;
}

size_t Frame(const Screen& shown, const Screen& wanted, const TerminalTraits& traits,
             std::string& out) {
  TerminalState state;
  state.row = kRows - 1;
  state.column = 10;
  out.clear();
  for (int row = 0; row < kRows; ++row) {
    size_t start = size_t(row) * kColumns;
    EncodeRow(&shown[start], &wanted[start], kColumns, row, traits, state, out);
  }
  return out.size();
}

void TimeFrames(benchmark::State& state, const Screen& from, const Screen& to) {
  TerminalTraits traits = Tmux();
  std::string out;
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = Frame(from, to, traits, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(bytes);
}

void BM_EnterFrame(benchmark::State& state) {
  TimeFrames(state, TheScreens().top, TheScreens().entered);
}
BENCHMARK(BM_EnterFrame);

void BM_CursorRowFrame(benchmark::State& state) {
  TimeFrames(state, TheScreens().entered, TheScreens().moved);
}
BENCHMARK(BM_CursorRowFrame);

}  // namespace

BENCHMARK_MAIN();
