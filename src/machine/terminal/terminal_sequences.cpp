// Renditions, cursor movements and glyphs in their shortest forms (see the header).
#include "machine/terminal/terminal_sequences.h"

#include <array>

#include "machine/code_page.h"
#include "machine/terminal/colours.h"

namespace machine::terminal {
namespace {

constexpr char32_t kNoBreakSpace = 0xA0;
constexpr std::string_view kCsi = "\x1b[";
constexpr uint8_t kBackgroundBits = 0x70;
constexpr int kMostBackspaces = 3;  // further to the left, CUB is as short

// The table is indexed by the code itself, with each entry holding the complete bytes to send, so
// drawing a cell is a lookup with no conversion.
std::array<std::string, 256> BuildGlyphs(bool utf8) {
  std::array<std::string, 256> table;
  for (int code = 0; code < 256; ++code) {
    char c = char(code);
    if (!utf8) {
      table[code] = std::string(1, Cp437ToAscii(uint8_t(code)));
    } else if (Cp437ToUnicode(uint8_t(code)) == kNoBreakSpace) {
      table[code] = " ";  // drawn blank, as code 0 is
    } else {
      table[code] = Cp437ToUtf8(std::string_view(&c, 1));
    }
  }
  return table;
}

// Counting starts at 1 because 0 still takes one digit; 80 gives 2. The argument must not be
// negative.
int Digits(int n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// Rows and columns count from 0 here and from 1 on the wire, where a parameter left out means 1.
// So (0, 0) becomes CSI H, (4, 0) CSI 5 H and (0, 9) CSI 1;10 H.
std::string CursorPosition(int row, int column) {
  std::string text(kCsi);
  if (row > 0 || column > 0) text += std::to_string(row + 1);
  if (column > 0) text += ";" + std::to_string(column + 1);
  return text + "H";
}

std::string LineAbsolute(int row) {
  return std::string(kCsi) + (row > 0 ? std::to_string(row + 1) : "") + "d";
}

// Column 0 must be the bare carriage return: a count of 0 is read as 1 and would move one column
// too far.
std::string FromLeftEdge(int column) {
  return "\r" + (column > 0 ? Csi(column, 'C') : std::string());
}

// Along the row from a known column.
std::string Horizontal(int from, int to) {
  if (from == to) return "";
  std::string direct;
  if (to > from) {
    direct = Csi(to - from, 'C');
  } else if (from - to <= kMostBackspaces) {
    direct = std::string(size_t(from - to), '\b');
  } else {
    direct = Csi(from - to, 'D');
  }
  // Going by the left edge wins for targets near it: from column 70 to 1, CSI 69 D takes 5 bytes,
  // but a return and CSI C only 4.
  std::string from_left = FromLeftEdge(to);
  return direct.size() <= from_left.size() ? direct : from_left;
}

// SGR 30-37 and 90-97 for the foreground, 40-47 and 100-107 for the background, and the
// same 38 or 48 with the palette's number or the RGB values. Semicolons, not the colons of
// ISO 8613-6, which fewer terminals read.
std::string ColourParam(int colour, bool background) {
  // Foreground 12 gives 30 + 60 + 4 = 94, background -1 gives 49 and foreground 200 gives
  // 38;5;200. From kDirectColour up, the low 24 bits are the RGB values and the masks drop what
  // lies above them.
  int base = background ? 40 : 30;
  if (colour < 0) return std::to_string(base + 9);
  if (colour < 8) return std::to_string(base + colour);
  if (colour < 16) return std::to_string(base + 60 + colour - 8);
  std::string extended = std::to_string(base + 8);
  if (colour < kDirectColour) return extended + ";5;" + std::to_string(colour);
  return extended + ";2;" + std::to_string((colour >> 16) & 0xFF) + ";" +
         std::to_string((colour >> 8) & 0xFF) + ";" + std::to_string(colour & 0xFF);
}

std::string ForegroundParam(int colour) {
  return ColourParam(colour, false);
}

std::string BackgroundParam(int colour) {
  return ColourParam(colour, true);
}

void AddParam(std::string& params, std::string_view param) {
  if (!params.empty()) params += ';';
  params += param;
}

std::string SgrFromReset(const Pen& to) {
  std::string params = "0";
  if (to.bold) AddParam(params, "1");
  if (to.blink) AddParam(params, "5");
  if (to.reverse) AddParam(params, "7");
  // A negative colour is the terminal's own, which the leading 0 has already restored, so it adds
  // nothing.
  if (to.foreground >= 0) AddParam(params, ForegroundParam(to.foreground));
  if (to.background >= 0) AddParam(params, BackgroundParam(to.background));
  if (params == "0") return std::string(kSgrReset);
  return std::string(kCsi) + params + "m";
}

}  // namespace

// With a palette other than kAnsi the colours come straight from the attribute: 0x1F is foreground
// 15 on background 1. Below 8 colours both stay at -1 and a nonzero background, as in 0x70, turns
// into reverse. Bold and blink come from ColoursOf in every case.
Pen PenOf(uint8_t attribute, const TerminalTraits& traits) {
  CellColours colours = ColoursOf(attribute, traits.colours);
  Pen pen;
  pen.bold = colours.bold;
  pen.blink = colours.blink;
  if (traits.colours >= 8 && traits.palette != Palette::kAnsi) {
    pen.foreground = PcColour(attribute & 0x0F, traits.palette);
    pen.background = PcColour((attribute & kBackgroundBits) >> 4, traits.palette);
  } else if (traits.colours >= 8) {
    pen.foreground = colours.foreground;
    pen.background = colours.background;
  } else {
    pen.reverse = (attribute & kBackgroundBits) != 0;
  }
  return pen;
}

std::string_view GlyphOf(uint8_t code, bool utf8) {
  // Both tables are built on the first call and then kept, which is what lets callers hold the
  // returned views.
  static const std::array<std::string, 256> unicode = BuildGlyphs(true), ascii = BuildGlyphs(false);
  return (utf8 ? unicode : ascii)[code];
}

bool IsBlank(uint8_t code, bool utf8) {
  return GlyphOf(code, utf8) == " ";
}

bool SameBackground(const Pen& a, const Pen& b) {
  return a.background == b.background && a.reverse == b.reverse;
}

// A cell has its code in the low byte and its attribute in the high one. Glyphs are compared as
// bytes, so different codes drawn alike count as the same.
bool SameLook(uint16_t a, uint16_t b, const TerminalTraits& traits) {
  std::string_view glyph = GlyphOf(uint8_t(a), traits.utf8);
  if (glyph != GlyphOf(uint8_t(b), traits.utf8)) return false;
  Pen pa = PenOf(uint8_t(a >> 8), traits), pb = PenOf(uint8_t(b >> 8), traits);
  return glyph == " " ? SameBackground(pa, pb) : pa == pb;
}

std::string SgrBetween(bool from_known, const Pen& from, const Pen& to, bool colours) {
  if (from_known && from == to) return "";
  std::string reset = SgrFromReset(to);
  if (!from_known) return reset;
  bool turns_off =
      (from.bold && !to.bold) || (from.blink && !to.blink) || (from.reverse && !to.reverse);
  if (turns_off && !colours) return reset;
  // The pens differ here, so at least one parameter is added; an empty list would make the
  // sequence a reset.
  std::string params;
  if (from.bold != to.bold) AddParam(params, to.bold ? "1" : "22");
  if (from.blink != to.blink) AddParam(params, to.blink ? "5" : "25");
  if (from.reverse != to.reverse) AddParam(params, to.reverse ? "7" : "27");
  if (from.foreground != to.foreground) AddParam(params, ForegroundParam(to.foreground));
  if (from.background != to.background) AddParam(params, BackgroundParam(to.background));
  std::string step = std::string(kCsi) + params + "m";
  // Dropping only bold from a pen with foreground 7 takes CSI 22 m, shorter than CSI 0;37 m. Going
  // from colours 12 on 4 to the defaults, CSI m beats CSI 39;49 m.
  return step.size() <= reset.size() ? step : reset;
}

void NoteReset(TerminalState& state) {
  state.pen_known = true;
  state.pen = Pen{};
}

// The count must be at least 1, since a written 0 would act as 1; callers leave out empty moves.
std::string Csi(int count, char final) {
  std::string text(kCsi);
  if (count != 1) text += std::to_string(count);
  text += final;
  return text;
}

// This must stay in step with Csi: a count of 1 takes 3 bytes, 40 takes 5.
size_t CsiSize(int count) {
  return kCsi.size() + 1 + (count == 1 ? 0 : size_t(Digits(count)));
}

std::string CursorMove(const TerminalTraits& traits, const TerminalState& state, int row,
                       int column) {
  if (state.row == row && state.column == column) return "";
  std::string best = CursorPosition(row, column);
  // With the row unknown, only the absolute position is sure to land right.
  if (state.row < 0) return best;
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  // A column waiting to wrap is left only by a carriage return or an absolute move.
  if (row == state.row) {
    consider(state.column >= 0 ? Horizontal(state.column, column) : FromLeftEdge(column));
    return best;
  }
  int down = row - state.row;
  if (down > 0) {
    // Line feeds after a carriage return: the same whether or not the tty adds returns.
    std::string feeds(size_t(down), '\n');
    // From (3, 10) to (4, 0) this is 2 bytes against 4 for CSI 5 H.
    consider("\r" + feeds + (column > 0 ? Csi(column, 'C') : std::string()));
  }
  // Vertical moves keep the column, so they help only when it is known.
  if (state.column >= 0) {
    std::string horizontal = Horizontal(state.column, column);
    consider((down > 0 ? Csi(down, 'B') : Csi(-down, 'A')) + horizontal);
    if (traits.line_absolute) consider(LineAbsolute(row) + horizontal);
  }
  return best;
}

void MoveCursor(int row, int column, const TerminalTraits& traits, TerminalState& state,
                std::string& out) {
  // The bytes are chosen from the noted position, so output that moves the cursor without updating
  // the state would misplace what follows.
  out += CursorMove(traits, state, row, column);
  state.row = row;
  state.column = column;
}

void NoteWritten(int row, int column, const TerminalTraits& traits, TerminalState& state) {
  state.row = row;
  state.column = column + 1;
  // On 80 columns, a glyph in column 78 leaves the cursor at 79; one in column 79 stays there,
  // waits to wrap or moves to the next row, depending on the traits.
  if (column < traits.columns - 1) return;
  if (!traits.auto_margin) {
    state.column = column;
  } else if (traits.wrap_waits) {
    state.column = -1;
  } else {
    state.row = row + 1;
    state.column = 0;
  }
}

void FillOutside(int columns, int rows, const Pen& pen, const TerminalTraits& traits,
                 TerminalState& state, std::string& out) {
  if (traits.columns <= columns && traits.rows <= rows) return;
  out += SgrBetween(state.pen_known, state.pen, pen, traits.colours >= 8);
  state.pen_known = true;
  state.pen = pen;
  for (int row = 0; row < traits.rows; ++row) {
    // Rows beside the picture start at its right edge, those below it at column 0. For 80 x 25 on
    // a 100 x 30 terminal that is 20 cells in rows 0 to 24 and 100 in the rest.
    int first = row < rows ? columns : 0;
    int count = traits.columns - first;
    // Erasing needs no such exception, as it does not move the cursor and so cannot scroll.
    if (row == traits.rows - 1 && traits.auto_margin && !traits.wrap_waits && !traits.erase)
      --count;
    if (count <= 0) continue;
    MoveCursor(row, first, traits, state, out);
    if (traits.erase) {
      out += Csi(count, 'X');  // the cursor stays
      continue;
    }
    // REP copies the character written last, so one real blank has to go out first.
    out += ' ';
    NoteWritten(row, first, traits, state);
    if (count == 1) continue;
    // For 20 cells, CSI 19 b takes 5 bytes instead of 19; for 5 cells both ways take 4 and plain
    // blanks are sent.
    if (traits.repeat && CsiSize(count - 1) < size_t(count - 1)) {
      out += Csi(count - 1, 'b');
    } else {
      out += std::string(size_t(count - 1), ' ');
    }
    // The run ends in the last cell it wrote, so the margin rules apply there before the next
    // row's move is chosen.
    NoteWritten(row, first + count - 1, traits, state);
  }
}

}  // namespace machine::terminal
