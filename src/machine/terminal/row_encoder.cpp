// The row encoder searches for the cheapest way through a row: a shortest path over (column,
// rendition) where each step skips ahead with the cursor, writes one cell, repeats a run of
// equal cells or erases a run of blanks. A row costs a few thousand steps, so the search is
// exact where a rule of thumb would miss, say, that a blank should already take the next
// field's foreground along with its new background.
#include "machine/terminal/row_encoder.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace machine::terminal {
namespace {

constexpr size_t kMostPens = 40;  // renditions searched beyond the ones the cells need
constexpr size_t kUnreached = std::numeric_limits<size_t>::max();

enum class StepKind { kStart, kSkip, kWrite, kRepeat, kEraseAndSkip, kEraseAtEnd };

// One step of the way, leaving the node (from_x, from_pen) for (to_x, pen).
struct Step {
  StepKind kind = StepKind::kStart;
  int from_x = 0, from_pen = 0;
  int length = 0;  // cells written, repeated or erased
  int to_x = 0;
  int pen = 0;
};

struct Node {
  size_t cost = kUnreached;
  Step step;
};

// What the search of one row works with.
struct RowSearch {
  const uint16_t* wanted = nullptr;
  const TerminalTraits* traits = nullptr;
  int row = 0, first = 0, last = 0;  // the first and last cells that look different
  int exact = -1;                    // the column whose blank needs its own foreground
  std::vector<bool> changed;
  std::vector<Pen> pens;                  // and one index more: the rendition is not known
  std::vector<size_t> sgr_size;           // [from * pens + to]
  std::vector<int> cell_pen;              // the rendition a glyph needs; -1 for a blank
  std::vector<Pen> cell_look;             // the rendition of each cell's attribute
  std::vector<std::vector<int>> fitting;  // renditions that show each cell right
  std::vector<int> run;                   // cells from each one on that look the same
  std::vector<int> stretch;               // changed cells from each one on
  std::vector<int> next_change;           // the first changed cell after each one
  std::vector<Node> nodes;                // [x * (pens + 1) + pen]
  Node end;

  int Unknown() const { return int(pens.size()); }
  Node& At(int x, int pen) { return nodes[size_t(x) * (pens.size() + 1) + size_t(pen)]; }
  size_t Sgr(int from, int to) const { return sgr_size[size_t(from) * pens.size() + size_t(to)]; }
  uint8_t Code(int x) const { return uint8_t(wanted[x]); }
};

int AddPen(std::vector<Pen>& pens, const Pen& pen, bool needed) {
  auto found = std::find(pens.begin(), pens.end(), pen);
  if (found != pens.end()) return int(found - pens.begin());
  if (!needed && pens.size() >= kMostPens) return -1;
  pens.push_back(pen);
  return int(pens.size()) - 1;
}

void CollectPens(RowSearch& search, const TerminalState& state) {
  const TerminalTraits& traits = *search.traits;
  std::vector<Pen>& pens = search.pens;
  if (state.pen_known) AddPen(pens, state.pen, true);
  std::vector<Pen> blank_looks;
  for (int x = 0; x <= search.last; ++x) {
    Pen look = PenOf(uint8_t(search.wanted[x] >> 8), traits);
    search.cell_look.push_back(look);
    bool blank = IsBlank(search.Code(x), traits.utf8) && x != search.exact;
    // Every blank has its own rendition at least; a glyph has exactly one.
    int pen = AddPen(pens, look, true);
    search.cell_pen.push_back(blank ? -1 : pen);
    if (blank) AddPen(blank_looks, look, true);
  }
  // A blank may keep any foreground: each rendition again with each blank's background.
  size_t bases = pens.size();
  for (size_t i = 0; i < bases; ++i) {
    for (const Pen& look : blank_looks) {
      Pen variant = pens[i];
      variant.background = look.background;
      variant.reverse = look.reverse;
      AddPen(pens, variant, false);
    }
  }
  for (int x = 0; x <= search.last; ++x) {
    std::vector<int> fit;
    if (search.cell_pen[x] >= 0) {
      fit.push_back(search.cell_pen[x]);
    } else {
      for (size_t i = 0; i < pens.size(); ++i) {
        if (SameBackground(pens[i], search.cell_look[x])) fit.push_back(int(i));
      }
    }
    search.fitting.push_back(std::move(fit));
  }
  bool colours = traits.colours >= 8;
  size_t count = pens.size();
  search.sgr_size.resize((count + 1) * count);
  for (size_t from = 0; from <= count; ++from) {
    bool known = from < count;
    for (size_t to = 0; to < count; ++to) {
      search.sgr_size[from * count + to] =
          SgrBetween(known, known ? pens[from] : Pen{}, pens[to], colours).size();
    }
  }
}

void MeasureRuns(RowSearch& search) {
  int last = search.last;
  bool utf8 = search.traits->utf8;
  search.run.assign(size_t(last) + 1, 1);
  search.stretch.assign(size_t(last) + 1, 0);
  search.next_change.assign(size_t(last) + 1, last + 1);
  for (int x = last; x >= 0; --x) {
    if (search.changed[x]) search.stretch[x] = 1 + (x < last ? search.stretch[x + 1] : 0);
    if (x == last) continue;
    search.next_change[x] = search.changed[x + 1] ? x + 1 : search.next_change[x + 1];
    bool same_glyph = GlyphOf(search.Code(x), utf8) == GlyphOf(search.Code(x + 1), utf8);
    bool same_look = search.cell_pen[x] < 0
                         ? search.cell_pen[x + 1] < 0 &&
                               SameBackground(search.cell_look[x], search.cell_look[x + 1])
                         : search.cell_pen[x] == search.cell_pen[x + 1];
    if (same_glyph && same_look) search.run[x] = search.run[x + 1] + 1;
  }
}

void Relax(RowSearch& search, int x, size_t cost, const Step& step) {
  Node& node = x > search.last ? search.end : search.At(x, step.pen);
  if (cost < node.cost) {
    node.cost = cost;
    node.step = step;
  }
}

void Start(RowSearch& search, int column, const TerminalState& state) {
  int pen = state.pen_known ? 0 : search.Unknown();  // a known rendition is the first pen
  Step step{StepKind::kStart, 0, 0, 0, column, pen};
  Relax(search, column, CursorMove(*search.traits, state, search.row, column).size(), step);
}

// Every step out of the node (x, pen).
void StepsFrom(RowSearch& search, int x, int pen, size_t cost) {
  const TerminalTraits& traits = *search.traits;
  if (!search.changed[x]) {
    int y = search.next_change[x];
    Relax(search, y, cost + CsiSize(y - x), Step{StepKind::kSkip, x, pen, 0, y, pen});
  }
  size_t glyph = GlyphOf(search.Code(x), traits.utf8).size();
  bool blank = search.cell_pen[x] < 0;
  int run = search.run[x];
  for (int to : search.fitting[x]) {
    size_t base = cost + search.Sgr(pen, to);
    Relax(search, x + 1, base + glyph, Step{StepKind::kWrite, x, pen, 1, x + 1, to});
    // Only a one-byte glyph can be repeated: terminals such as tmux repeat no other.
    if (traits.repeat && glyph == 1) {
      for (int length : {run, std::min(run, search.stretch[x])}) {
        if (length < 2) continue;
        Relax(search, x + length, base + 1 + CsiSize(length - 1),
              Step{StepKind::kRepeat, x, pen, length, x + length, to});
      }
    }
    // Erased cells take the background but not reverse video.
    if (traits.erase && blank && !search.pens[to].reverse) {
      int after = x + run;
      if (after > search.last) {
        Relax(search, after, base + CsiSize(run), Step{StepKind::kEraseAtEnd, x, pen, run, x, to});
      } else {
        int y = search.changed[after] ? after : search.next_change[after];
        Relax(search, y, base + CsiSize(run) + CsiSize(y - x),
              Step{StepKind::kEraseAndSkip, x, pen, run, y, to});
      }
    }
  }
}

void SetPen(const Pen& pen, bool colours, TerminalState& state, std::string& out) {
  out += SgrBetween(state.pen_known, state.pen, pen, colours);
  state.pen_known = true;
  state.pen = pen;
}

void Emit(RowSearch& search, const Step& step, TerminalState& state, std::string& out) {
  const TerminalTraits& traits = *search.traits;
  int row = search.row;
  if (step.kind == StepKind::kStart || step.kind == StepKind::kSkip) {
    MoveCursor(row, step.to_x, traits, state, out);
    return;
  }
  SetPen(search.pens[step.pen], traits.colours >= 8, state, out);
  int x = step.from_x;
  switch (step.kind) {
    case StepKind::kWrite:
      out += GlyphOf(search.Code(x), traits.utf8);
      NoteWritten(row, x, traits, state);
      break;
    case StepKind::kRepeat:
      out += GlyphOf(search.Code(x), traits.utf8);
      out += Csi(step.length - 1, 'b');
      NoteWritten(row, x + step.length - 1, traits, state);
      break;
    case StepKind::kEraseAndSkip:
      out += Csi(step.length, 'X');
      out += Csi(step.to_x - x, 'C');
      state.column = step.to_x;
      break;
    case StepKind::kEraseAtEnd:
      out += Csi(step.length, 'X');  // the cursor stays
      break;
    default:
      break;
  }
}

}  // namespace

void EncodeRow(const uint16_t* shown, const uint16_t* wanted, int columns, int row,
               const TerminalTraits& traits, TerminalState& state, std::string& out,
               CursorCell cursor) {
  RowSearch search;
  search.wanted = wanted;
  search.traits = &traits;
  search.row = row;
  search.changed.resize(size_t(columns));
  for (int x = 0; x < columns; ++x) {
    search.changed[x] = !shown || !SameLook(shown[x], wanted[x], traits);
  }
  if (cursor.column >= 0 && cursor.column < columns) {
    search.exact = cursor.column;
    if (cursor.stale) search.changed[cursor.column] = true;
  }
  // Where the last cell of the terminal wraps at once, writing it would scroll the screen.
  if (traits.auto_margin && !traits.wrap_waits && row == traits.rows - 1 &&
      columns == traits.columns) {
    search.changed[columns - 1] = false;
  }
  auto first = std::find(search.changed.begin(), search.changed.end(), true);
  if (first == search.changed.end()) return;
  search.first = int(first - search.changed.begin());
  search.last =
      int(search.changed.rend() - std::find(search.changed.rbegin(), search.changed.rend(), true)) -
      1;
  CollectPens(search, state);
  MeasureRuns(search);
  search.nodes.resize(size_t(search.last + 1) * (search.pens.size() + 1));

  Start(search, search.first, state);
  if (search.first > 0) Start(search, 0, state);
  if (state.row == row && state.column > 0 && state.column < search.first) {
    Start(search, state.column, state);
  }
  for (int x = 0; x <= search.last; ++x) {
    for (int pen = 0; pen <= search.Unknown(); ++pen) {
      size_t cost = search.At(x, pen).cost;
      if (cost != kUnreached) StepsFrom(search, x, pen, cost);
    }
  }

  std::vector<Step> path;
  for (Step step = search.end.step;; step = search.At(step.from_x, step.from_pen).step) {
    path.push_back(step);
    if (step.kind == StepKind::kStart) break;
  }
  std::reverse(path.begin(), path.end());
  for (const Step& step : path) Emit(search, step, state, out);
}

}  // namespace machine::terminal
