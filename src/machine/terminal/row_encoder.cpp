// The row encoder searches for the cheapest way through a row: a shortest path over (column,
// rendition) where each step skips ahead with the cursor, writes one cell, repeats a run of
// equal cells or erases a run of blanks. A row costs a few thousand steps, so the search is
// exact where a rule of thumb would miss, say, that a blank should already take the next
// field's foreground along with its new background.
#include "machine/terminal/row_encoder.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <vector>

namespace machine::terminal {
namespace {

constexpr size_t kMostPens = 40;  // renditions searched beyond the ones the cells need
constexpr size_t kUnreached = std::numeric_limits<size_t>::max();
constexpr uint8_t kNoSize = 0xFF;

enum class StepKind { kStart, kSkip, kWrite, kRepeat, kEraseAndSkip, kEraseAtEnd };

// One step of the way, leaving the node (from_x, from_pen) for (to_x, pen).
struct Step {
  StepKind kind = StepKind::kStart;
  int from_x = 0, from_pen = 0;
  int length = 0;  // cells written, repeated or erased
  int to_x = 0;
  int pen = 0;
};

// Of two ways of one cost the one found first in a plain walk of the steps wins: the starts,
// then by the column left, the rendition left and the step's place among those out of that
// node. The order is a number, so that the search may try the steps in any order.
uint32_t StepOrder(int x, int pen, int slot) {
  return uint32_t(x + 1) << 24 | uint32_t(pen) << 14 | uint32_t(slot);
}
// The steps out of a node: the skip, then four for each rendition the cell may be written in.
constexpr int kSkipSlot = 0;
constexpr int kSlotsPerPen = 4;
int WriteSlot(int fit_index) {
  return 1 + kSlotsPerPen * fit_index;
}

struct Node {
  size_t cost = kUnreached;
  uint32_t order = 0;
  Step step;
};

// The renditions met on this terminal so far, each with a number, and the SGR sizes between
// them, so that each row searches with sizes worked out once for the run.
struct PenCache {
  TerminalTraits traits;  // its colours and palette: what the renditions depend on
  bool started = false;
  std::vector<Pen> pens;
  std::unordered_map<uint64_t, int> numbers;
  int of_attribute[256];       // -1 until the attribute is met
  std::vector<uint8_t> sizes;  // [(from + 1) * capacity + to]; from -1: the rendition is not known
  int capacity = 0;

  void For(const TerminalTraits& now) {
    if (started && traits.colours == now.colours && traits.palette == now.palette) return;
    started = true;
    traits = now;
    pens.clear();
    numbers.clear();
    sizes.clear();
    capacity = 0;
    std::fill(std::begin(of_attribute), std::end(of_attribute), -1);
  }

  int OfAttribute(uint8_t attribute) {
    int& number = of_attribute[attribute];
    if (number < 0) number = Number(PenOf(attribute, traits));
    return number;
  }

  static uint64_t Key(const Pen& pen) {
    constexpr int kColourBits = 26;  // -1, the 256 palette colours and direct RGB, plus one
    return uint64_t(pen.foreground + 1) | uint64_t(pen.background + 1) << kColourBits |
           uint64_t(pen.bold) << (2 * kColourBits) | uint64_t(pen.blink) << (2 * kColourBits + 1) |
           uint64_t(pen.reverse) << (2 * kColourBits + 2);
  }

  int Number(const Pen& pen) {
    auto [it, added] = numbers.try_emplace(Key(pen), int(pens.size()));
    if (added) pens.push_back(pen);
    return it->second;
  }

  size_t Sgr(int from, int to) {
    if (int(pens.size()) > capacity) Grow();
    uint8_t& size = sizes[size_t(from + 1) * size_t(capacity) + size_t(to)];
    if (size == kNoSize) {
      bool known = from >= 0;
      size = uint8_t(SgrBetween(known, known ? pens[size_t(from)] : Pen{}, pens[size_t(to)],
                                traits.colours >= 8)
                         .size());
    }
    return size;
  }

  void Grow() {
    int grown = std::max(int(pens.size()), 2 * capacity);
    std::vector<uint8_t> larger(size_t(grown + 1) * size_t(grown), kNoSize);
    for (int from = 0; capacity > 0 && from <= capacity; ++from)
      std::copy_n(&sizes[size_t(from) * size_t(capacity)], capacity,
                  &larger[size_t(from) * size_t(grown)]);
    sizes = std::move(larger);
    capacity = grown;
  }
};

// Each code page 437 code's glyph as the first code with the same glyph, its size and
// whether it is blank.
struct GlyphFacts {
  uint8_t same_as[256];
  uint8_t size[256];
  bool blank[256];

  explicit GlyphFacts(bool utf8) {
    for (int code = 0; code < 256; ++code) {
      std::string_view glyph = GlyphOf(uint8_t(code), utf8);
      int first = 0;
      while (GlyphOf(uint8_t(first), utf8) != glyph) ++first;
      same_as[code] = uint8_t(first);
      size[code] = uint8_t(glyph.size());
      blank[code] = IsBlank(uint8_t(code), utf8);
    }
  }
};

const GlyphFacts& GlyphsOf(bool utf8) {
  static const GlyphFacts unicode(true), ascii(false);
  return utf8 ? unicode : ascii;
}

// What the search of one row works with. Its room is kept from row to row.
struct RowSearch {
  const uint16_t* wanted = nullptr;
  const TerminalTraits* traits = nullptr;
  const GlyphFacts* glyphs = nullptr;
  PenCache cache;
  int row = 0, first = 0, last = 0;  // the first and last cells that look different
  int exact = -1;                    // the column whose blank needs its own foreground
  std::vector<bool> changed;
  std::vector<int> pens;           // by number in the cache; and one index more: not known
  std::vector<size_t> sgr_size;    // [from * pens + to]
  std::vector<int> cell_pen;       // the rendition a glyph needs; -1 for a blank
  std::vector<int> cell_look;      // the rendition of each cell's attribute (its number)
  std::vector<int> blank_looks;    // the renditions of the blanks (numbers)
  std::vector<int> fitting;        // renditions that show each cell right, cell by cell
  std::vector<int> fitting_start;  // where each cell's begin in `fitting`
  std::vector<int> run;            // cells from each one on that look the same
  std::vector<int> stretch;        // changed cells from each one on
  std::vector<int> next_change;    // the first changed cell after each one
  std::vector<Node> nodes;         // [x * (pens + 1) + pen]
  Node end;
  std::vector<Step> path;

  int Unknown() const { return int(pens.size()); }
  Node& At(int x, int pen) { return nodes[size_t(x) * (pens.size() + 1) + size_t(pen)]; }
  size_t Sgr(int from, int to) const { return sgr_size[size_t(from) * pens.size() + size_t(to)]; }
  uint8_t Code(int x) const { return uint8_t(wanted[x]); }
  const Pen& PenAt(int index) const { return cache.pens[size_t(pens[size_t(index)])]; }
  const Pen& Look(int x) const { return cache.pens[size_t(cell_look[size_t(x)])]; }
  bool Blank(int x) const { return cell_pen[size_t(x)] < 0; }
  int Glyph(int x) const { return glyphs->same_as[Code(x)]; }
};

int AddPen(std::vector<int>& pens, int number, bool needed) {
  auto found = std::find(pens.begin(), pens.end(), number);
  if (found != pens.end()) return int(found - pens.begin());
  if (!needed && pens.size() >= kMostPens) return -1;
  pens.push_back(number);
  return int(pens.size()) - 1;
}

void CollectPens(RowSearch& search, const TerminalState& state) {
  PenCache& cache = search.cache;
  std::vector<int>& pens = search.pens;
  pens.clear();
  search.cell_look.clear();
  search.cell_pen.clear();
  search.blank_looks.clear();
  if (state.pen_known) AddPen(pens, cache.Number(state.pen), true);
  for (int x = 0; x <= search.last; ++x) {
    int look = cache.OfAttribute(uint8_t(search.wanted[x] >> 8));
    search.cell_look.push_back(look);
    bool blank = search.glyphs->blank[search.Code(x)] && x != search.exact;
    // Every blank has its own rendition at least; a glyph has exactly one.
    int pen = AddPen(pens, look, true);
    search.cell_pen.push_back(blank ? -1 : pen);
    if (blank) AddPen(search.blank_looks, look, true);
  }
  // A blank may keep any foreground: each rendition again with each blank's background.
  size_t bases = pens.size();
  for (size_t i = 0; i < bases; ++i) {
    for (int look : search.blank_looks) {
      Pen variant = cache.pens[size_t(pens[i])];
      variant.background = cache.pens[size_t(look)].background;
      variant.reverse = cache.pens[size_t(look)].reverse;
      AddPen(pens, cache.Number(variant), false);
    }
  }
  search.fitting.clear();
  search.fitting_start.clear();
  for (int x = 0; x <= search.last; ++x) {
    search.fitting_start.push_back(int(search.fitting.size()));
    if (search.cell_pen[size_t(x)] >= 0) {
      search.fitting.push_back(search.cell_pen[size_t(x)]);
    } else if (x > 0 && search.Blank(x - 1) && SameBackground(search.Look(x - 1), search.Look(x))) {
      // The same renditions as the blank before.
      int from = search.fitting_start[size_t(x - 1)];
      int count = search.fitting_start[size_t(x)] - from;
      for (int i = 0; i < count; ++i) search.fitting.push_back(search.fitting[size_t(from + i)]);
    } else {
      for (size_t i = 0; i < pens.size(); ++i) {
        if (SameBackground(search.PenAt(int(i)), search.Look(x))) search.fitting.push_back(int(i));
      }
    }
  }
  search.fitting_start.push_back(int(search.fitting.size()));
  size_t count = pens.size();
  search.sgr_size.resize((count + 1) * count);
  for (size_t from = 0; from <= count; ++from) {
    int known = from < count ? pens[from] : -1;
    for (size_t to = 0; to < count; ++to)
      search.sgr_size[from * count + to] = cache.Sgr(known, pens[to]);
  }
}

void MeasureRuns(RowSearch& search) {
  int last = search.last;
  search.run.assign(size_t(last) + 1, 1);
  search.stretch.assign(size_t(last) + 1, 0);
  search.next_change.assign(size_t(last) + 1, last + 1);
  for (int x = last; x >= 0; --x) {
    if (search.changed[x]) search.stretch[x] = 1 + (x < last ? search.stretch[x + 1] : 0);
    if (x == last) continue;
    search.next_change[x] = search.changed[x + 1] ? x + 1 : search.next_change[x + 1];
    bool same_glyph = search.Glyph(x) == search.Glyph(x + 1);
    bool same_look = search.Blank(x)
                         ? search.Blank(x + 1) && SameBackground(search.Look(x), search.Look(x + 1))
                         : search.cell_pen[x] == search.cell_pen[x + 1];
    if (same_glyph && same_look) search.run[x] = search.run[x + 1] + 1;
  }
}

void Relax(RowSearch& search, int x, size_t cost, uint32_t order, const Step& step) {
  Node& node = x > search.last ? search.end : search.At(x, step.pen);
  if (cost < node.cost || (cost == node.cost && order < node.order)) {
    node.cost = cost;
    node.order = order;
    node.step = step;
  }
}

void Start(RowSearch& search, int column, const TerminalState& state, uint32_t order) {
  int pen = state.pen_known ? 0 : search.Unknown();  // a known rendition is the first pen
  Step step{StepKind::kStart, 0, 0, 0, column, pen};
  Relax(search, column, CursorMove(*search.traits, state, search.row, column).size(), order, step);
}

// Every step out of the nodes of column x. Of the ways into a rendition the cell may be
// written in, only the cheapest from this column can lead on: the steps go out from it alone.
void StepsFrom(RowSearch& search, int x) {
  const TerminalTraits& traits = *search.traits;
  int unknown = search.Unknown();
  if (!search.changed[x]) {
    int y = search.next_change[x];
    for (int pen = 0; pen <= unknown; ++pen) {
      size_t cost = search.At(x, pen).cost;
      if (cost == kUnreached) continue;
      Relax(search, y, cost + CsiSize(y - x), StepOrder(x, pen, kSkipSlot),
            Step{StepKind::kSkip, x, pen, 0, y, pen});
    }
  }
  size_t glyph = search.glyphs->size[search.Code(x)];
  bool blank = search.Blank(x);
  int run = search.run[x];
  int first_fit = search.fitting_start[size_t(x)];
  int fits = search.fitting_start[size_t(x) + 1] - first_fit;
  for (int f = 0; f < fits; ++f) {
    int to = search.fitting[size_t(first_fit + f)];
    size_t base = kUnreached;
    int pen = -1;
    for (int from = 0; from <= unknown; ++from) {
      size_t cost = search.At(x, from).cost;
      if (cost == kUnreached) continue;
      size_t through = cost + search.Sgr(from, to);
      if (through < base) {
        base = through;
        pen = from;
      }
    }
    if (pen < 0) return;  // nothing reaches this column
    uint32_t order = StepOrder(x, pen, WriteSlot(f));
    Relax(search, x + 1, base + glyph, order, Step{StepKind::kWrite, x, pen, 1, x + 1, to});
    // Only a one-byte glyph can be repeated: terminals such as tmux repeat no other.
    if (traits.repeat && glyph == 1) {
      int slot = 1;
      for (int length : {run, std::min(run, search.stretch[x])}) {
        if (length >= 2) {
          Relax(search, x + length, base + 1 + CsiSize(length - 1), order + uint32_t(slot),
                Step{StepKind::kRepeat, x, pen, length, x + length, to});
        }
        ++slot;
      }
    }
    // Erased cells take the background but not reverse video.
    if (traits.erase && blank && !search.PenAt(to).reverse) {
      int after = x + run;
      uint32_t erase_order = order + 3;
      if (after > search.last) {
        Relax(search, after, base + CsiSize(run), erase_order,
              Step{StepKind::kEraseAtEnd, x, pen, run, x, to});
      } else {
        int y = search.changed[after] ? after : search.next_change[after];
        Relax(search, y, base + CsiSize(run) + CsiSize(y - x), erase_order,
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
  SetPen(search.PenAt(step.pen), traits.colours >= 8, state, out);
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

// Two cells look alike (as SameLook says), by the cache's numbers.
bool LookAlike(RowSearch& search, uint16_t a, uint16_t b) {
  const GlyphFacts& glyphs = *search.glyphs;
  if (glyphs.same_as[uint8_t(a)] != glyphs.same_as[uint8_t(b)]) return false;
  int pa = search.cache.OfAttribute(uint8_t(a >> 8)),
      pb = search.cache.OfAttribute(uint8_t(b >> 8));
  if (pa == pb) return true;
  return glyphs.blank[uint8_t(a)] &&
         SameBackground(search.cache.pens[size_t(pa)], search.cache.pens[size_t(pb)]);
}

}  // namespace

void EncodeRow(const uint16_t* shown, const uint16_t* wanted, int columns, int row,
               const TerminalTraits& traits, TerminalState& state, std::string& out,
               CursorCell cursor) {
  static thread_local RowSearch search;
  search.wanted = wanted;
  search.traits = &traits;
  search.glyphs = &GlyphsOf(traits.utf8);
  search.cache.For(traits);
  search.row = row;
  search.exact = -1;
  search.changed.assign(size_t(columns), false);
  for (int x = 0; x < columns; ++x) {
    search.changed[x] = !shown || !LookAlike(search, shown[x], wanted[x]);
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
  search.nodes.assign(size_t(search.last + 1) * (search.pens.size() + 1), Node{});
  search.end = Node{};

  uint32_t starts = 0;
  Start(search, search.first, state, starts++);
  if (search.first > 0) Start(search, 0, state, starts++);
  if (state.row == row && state.column > 0 && state.column < search.first) {
    Start(search, state.column, state, starts++);
  }
  for (int x = 0; x <= search.last; ++x) StepsFrom(search, x);

  std::vector<Step>& path = search.path;
  path.clear();
  for (Step step = search.end.step;; step = search.At(step.from_x, step.from_pen).step) {
    path.push_back(step);
    if (step.kind == StepKind::kStart) break;
  }
  std::reverse(path.begin(), path.end());
  for (const Step& step : path) Emit(search, step, state, out);
}

}  // namespace machine::terminal
