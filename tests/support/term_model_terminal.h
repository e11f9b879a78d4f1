// A model of a terminal for the encoder's tests: it understands exactly the sequences the
// encoder may send and notes every byte a real terminal might take differently.
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "machine/terminal/terminal_sequences.h"

namespace term_test {

using machine::terminal::GlyphOf;
using machine::terminal::Pen;
using machine::terminal::PenOf;
using machine::terminal::TerminalTraits;

// Faults: a relative move from a column waiting to wrap, a repeat with no plain character
// just before it, a write off the screen, a sequence it does not know.
struct ModelTerminal {
  // One screen position: the glyph as a string, since a UTF-8 character takes several bytes, and
  // the pen it was drawn with.
  struct Cell {
    std::string glyph = "?";
    Pen pen{5, 5, true, true, true};  // garbage until something is drawn
  };
  TerminalTraits traits;
  std::vector<Cell> cells;
  // Counted from 0, while the sequences count from 1; Control converts.
  int row = 0, column = 0;
  bool waiting = false;  // the last column was written, the wrap is pending
  Pen pen;
  // A glyph of several bytes leaves this empty, and so do CR, LF, backspace and every CSI sequence
  // except a repeat, whose own Put calls fill it again.
  std::string last_plain;  // the character a repeat would repeat
  std::vector<std::string> faults;

  explicit ModelTerminal(const TerminalTraits& t) : traits(t), cells(size_t(t.columns) * t.rows) {}

  // Cells lie row after row: at 80 columns, row 1 column 2 is index 82. Nothing is checked here,
  // so Put tests the lower and right edges before it calls.
  Cell& At(int r, int c) { return cells[size_t(r) * traits.columns + c]; }

  void Fault(const std::string& what) { faults.push_back(what); }

  // A pending wrap is carried out only when the next glyph arrives. On 80 columns the 80th glyph
  // leaves the cursor at column 79 with waiting set, and the 81st goes to column 0 of the row
  // below.
  void Put(const std::string& glyph) {
    if (waiting) {
      waiting = false;
      column = 0;
      ++row;
    }
    // Tested after the wrap, because a wrap from the bottom row ends here too: the model never
    // scrolls. The glyph is dropped and last_plain stays as it was.
    if (row >= traits.rows || column >= traits.columns) {
      Fault("write off the screen");
      return;
    }
    At(row, column) = Cell{glyph, pen};
    last_plain = glyph.size() == 1 ? glyph : "";
    // The last column has three outcomes: the wrap waits, it happens at once, or, without auto
    // margin, the cursor stays and the next glyph overwrites the same cell. A wrap at once from
    // the bottom right corner would scroll a real screen, hence the fault.
    if (column < traits.columns - 1) {
      ++column;
    } else if (traits.auto_margin && traits.wrap_waits) {
      waiting = true;
    } else if (traits.auto_margin) {
      column = 0;
      if (++row >= traits.rows) Fault("scrolled");
    }
  }

  // Called before each move or erase that starts from the current column. Clearing the flag after
  // the fault lets the move go on from the last column, so one mistake is noted once. CR and CSI H
  // set the column themselves and clear the flag without a fault.
  void Relative() {
    if (waiting) Fault("relative move while waiting to wrap");
    waiting = false;
  }

  // 38 or 48, then 5 and a palette colour or 2 and red, green, blue; false when malformed.
  bool ExtendedColour(const std::vector<int>& params, size_t& i, int& colour) {
    // On success i is left on the last parameter used, and the loop in Sgr steps past it. Palette
    // indexes below 16 are refused, so Sgr reports the 38 or 48 as unknown.
    if (i + 2 < params.size() && params[i + 1] == 5 && params[i + 2] >= 16 &&
        params[i + 2] <= 255) {
      colour = params[i + 2];
      i += 2;
      return true;
    }
    if (i + 4 < params.size() && params[i + 1] == 2) {
      colour = machine::terminal::kDirectColour;
      for (size_t k = 2; k <= 4; ++k) {
        if (params[i + k] > 255) return false;
        // Red lands in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 1, 2, 3 adds 0x010203 to
        // the direct colour mark.
        colour |= params[i + k] << (8 * (4 - k));
      }
      i += 4;
      return true;
    }
    return false;
  }

  // Parameters act from left to right on the current pen, so 0;1 resets first and then sets bold.
  void Sgr(const std::vector<int>& params) {
    for (size_t i = 0; i < params.size(); ++i) {
      int p = params[i];
      if ((p == 38 || p == 48) &&
          ExtendedColour(params, i, p == 38 ? pen.foreground : pen.background))
        continue;
      // Colours are kept as palette numbers, with -1 for the terminal's default; the bright ranges
      // continue at 8, so 96 gives 14.
      if (p == 0)
        pen = Pen{};
      else if (p == 1)
        pen.bold = true;
      else if (p == 5)
        pen.blink = true;
      else if (p == 7)
        pen.reverse = true;
      else if (p == 22)
        pen.bold = false;
      else if (p == 25)
        pen.blink = false;
      else if (p == 27)
        pen.reverse = false;
      else if (p >= 30 && p <= 37)
        pen.foreground = p - 30;
      else if (p == 39)
        pen.foreground = -1;
      else if (p >= 40 && p <= 47)
        pen.background = p - 40;
      else if (p == 49)
        pen.background = -1;
      else if (p >= 90 && p <= 97)
        pen.foreground = p - 90 + 8;
      else if (p >= 100 && p <= 107)
        pen.background = p - 100 + 8;
      else
        Fault("SGR " + std::to_string(p));
    }
  }

  void Control(char final, std::vector<int> params) {
    // A missing or zero first parameter counts as 1, the usual default for moves and counts.
    int n = params.empty() || params[0] == 0 ? 1 : params[0];
    // Taken and cleared before the switch, so that any sequence between a glyph and its repeat
    // makes the repeat a fault.
    std::string repeat = last_plain;
    last_plain.clear();
    switch (final) {
      case 'm':
        if (params.empty()) params.push_back(0);
        Sgr(params);
        return;
      case 'H':
        waiting = false;
        row = n - 1;
        column = params.size() > 1 ? params[1] - 1 : 0;
        return;
      case 'd':
        // The row is absolute but the column is kept, so a pending wrap matters here as it does
        // for the relative moves.
        if (!traits.line_absolute) Fault("VPA");
        Relative();
        row = n - 1;
        return;
      case 'C':
        Relative();
        column += n;
        return;
      case 'D':
        Relative();
        column -= n;
        return;
      case 'A':
        Relative();
        row -= n;
        return;
      case 'B':
        Relative();
        row += n;
        return;
      case 'X':
        Relative();
        // The cursor does not move and the erase stops at the right edge: from column 78 of 80, a
        // count of 5 blanks columns 78 and 79. Blanks take only the background of the pen.
        for (int c = column; c < column + n && c < traits.columns; ++c) {
          At(row, c) = Cell{" ", Pen{-1, pen.background, false, false, false}};
        }
        return;
      case 'b':
        if (repeat.empty()) Fault("repeat without a plain character");
        // Going through Put gives the copies the same pen, wrap and edge rules as typed glyphs.
        for (int i = 0; i < n; ++i) Put(repeat);
        return;
      default:
        Fault(std::string("CSI ") + final);
    }
  }

  // Cursor, pen and cells carry over between calls, but parsing starts afresh, so each call must
  // hold whole sequences and whole UTF-8 characters.
  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      unsigned char b = bytes[i];
      if (b == 0x1b) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
          Fault("ESC without [");
          return;
        }
        size_t j = i + 2;
        std::vector<int> params;
        std::string number;
        while (j < bytes.size() && (isdigit(bytes[j]) || bytes[j] == ';')) {
          if (bytes[j] == ';') {
            params.push_back(number.empty() ? 0 : std::stoi(number));
            number.clear();
          } else {
            number += bytes[j];
          }
          ++j;
        }
        // The last parameter has no semicolon after it. "0;1" gives 0 and 1, "1;" gives 1 and 0,
        // and no parameters at all leave the list empty.
        if (!number.empty() || (!params.empty()))
          params.push_back(number.empty() ? 0 : std::stoi(number));
        // If the bytes end inside a sequence, bytes[j] is the string's closing zero, which Control
        // reports as unknown.
        Control(bytes[j], params);
        i = j + 1;
      } else if (b == '\r') {
        waiting = false;
        column = 0;
        last_plain.clear();
        ++i;
      } else if (b == '\n') {
        // Moves down only; the column is kept, as no CR is implied.
        Relative();
        ++row;
        last_plain.clear();
        ++i;
      } else if (b == '\b') {
        Relative();
        --column;
        last_plain.clear();
        ++i;
      } else if (b < 0x20) {
        Fault("control " + std::to_string(b));
        ++i;
      } else {
        // The lead byte gives the length of a UTF-8 character: 0xE2 means 3 bytes, which together
        // fill one cell.
        size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        Put(bytes.substr(i, length));
        i += length;
      }
    }
  }

  // Shows the cells as the wanted screen would look (a blank's background only).
  bool Shows(const uint16_t* wanted, int row_index, int columns, std::string& why) {
    for (int c = 0; c < columns; ++c) {
      const Cell& cell = At(row_index, c);
      std::string glyph(GlyphOf(uint8_t(wanted[c]), traits.utf8));
      Pen look = PenOf(uint8_t(wanted[c] >> 8), traits);
      // On a blank, foreground, bold and blink cannot be seen, but reverse swaps the visible
      // background and so must still agree.
      bool same = cell.glyph == glyph && (glyph == " " ? cell.pen.background == look.background &&
                                                             cell.pen.reverse == look.reverse
                                                       : cell.pen == look);
      if (!same) {
        // Only the first differing cell is told; the glyph shown may be right when just the pen
        // differs.
        why = "row " + std::to_string(row_index) + " column " + std::to_string(c) + " shows [" +
              cell.glyph + "]";
        return false;
      }
    }
    return true;
  }
};

}  // namespace term_test
