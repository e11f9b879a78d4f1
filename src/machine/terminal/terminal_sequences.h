// The pieces of output a terminal understands for a text screen: renditions (SGR), cursor
// movements and glyphs, each in its shortest form. A PC attribute becomes one rendition,
// and a blank shows only its background, so its foreground, bold and blink may be anything.
// Pure: what the terminal can do and where it stands go in, bytes come out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/terminal/colours.h"

namespace machine::terminal {

// What the terminal does with the sequences we may send.
struct TerminalTraits {
  bool utf8 = true;                  // glyphs go out as UTF-8; otherwise as plain ASCII look-alikes
  int colours = 256;                 // below 8: no colours, a coloured background is reverse video
  Palette palette = Palette::kAnsi;  // with 8 colours or more: how the PC's are named
  bool repeat = false;               // REP (CSI n b) repeats the plain character written last
  bool erase = false;                // ECH (CSI n X) and clears fill with the current background
  bool line_absolute = true;         // VPA (CSI n d), which VT100-class terminals lack
  bool auto_margin = true;           // writing the last column wraps the cursor...
  bool wrap_waits = true;            // ...only once the next character comes
  int columns = 80, rows = 25;       // the terminal's size
};

// A rendition: its colours (as in colours.h: -1 the terminal's own, 0-15 ANSI, 16-255 the
// 256-colour palette, or direct RGB) and the flags.
struct Pen {
  int foreground = -1, background = -1;
  bool bold = false, blink = false, reverse = false;
  bool operator==(const Pen&) const = default;
};

// What we know of the terminal between two pieces of output.
struct TerminalState {
  int row = -1, column = -1;  // 0-based cursor; -1: unknown (a column waiting to wrap too)
  bool pen_known = false;
  Pen pen;
};

// The rendition of a PC attribute on this terminal.
Pen PenOf(uint8_t attribute, const TerminalTraits& traits);
// The bytes of a code page 437 code: its glyph in UTF-8 (blank for the no-break space), or
// its ASCII look-alike.
std::string_view GlyphOf(uint8_t code, bool utf8);
bool IsBlank(uint8_t code, bool utf8);
// Two cells look alike: the same glyph, and the same rendition (the background for blanks).
bool SameLook(uint16_t a, uint16_t b, const TerminalTraits& traits);
// Blanks in these renditions look alike.
bool SameBackground(const Pen& a, const Pen& b);

// The shortest SGR sequence from one rendition to another ("" when they are the same). An
// unknown rendition starts from a reset; terminals without colours get resets, not the codes
// that turn single attributes off.
std::string SgrBetween(bool from_known, const Pen& from, const Pen& to, bool colours);
constexpr std::string_view kSgrReset = "\x1b[m";
// The state after kSgrReset went out.
void NoteReset(TerminalState& state);

// A control sequence with one count, left out when it is the default of 1, and its size.
std::string Csi(int count, char final);
size_t CsiSize(int count);

// The shortest way from the state's cursor to (row, column), 0-based.
std::string CursorMove(const TerminalTraits& traits, const TerminalState& state, int row,
                       int column);
// Appends it and notes the new position.
void MoveCursor(int row, int column, const TerminalTraits& traits, TerminalState& state,
                std::string& out);
// The cursor after a glyph went into `column` of `row` (the last column may wrap).
void NoteWritten(int row, int column, const TerminalTraits& traits, TerminalState& state);

// Blanks in `pen` on every cell of the terminal outside a picture of columns x rows at its
// top left, so that a larger terminal shows the picture's own background around it. On a
// terminal that scrolls as soon as its last cell is written, that one cell stays as it is.
void FillOutside(int columns, int rows, const Pen& pen, const TerminalTraits& traits,
                 TerminalState& state, std::string& out);

}  // namespace machine::terminal
