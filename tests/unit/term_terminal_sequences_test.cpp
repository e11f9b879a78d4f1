// The cells around the picture on a terminal larger than it, on the model terminal.
#include <gtest/gtest.h>

#include "support/term_model_terminal.h"

namespace {

using machine::terminal::FillOutside;
using machine::terminal::Pen;
using machine::terminal::PenOf;
using machine::terminal::TerminalState;
using machine::terminal::TerminalTraits;
using term_test::ModelTerminal;

// Runs the bytes FillOutside produces for an 80x25 picture through a model terminal, then reads
// back the whole screen cell by cell. Cells within the picture must still show "?", the mark of a
// cell nothing was written to, and those around it must be blanks on background 0. The table
// varies the size and what the terminal can do, so different ways of filling must end in the same
// screen. The second test covers a terminal of exactly the picture's size.
TEST(TermTerminalSequences, OutsideThePictureIsItsBlack) {
  struct Case {
    const char* what;
    int columns, rows;  // the terminal's
    bool erase, repeat, auto_margin, wrap_waits;
  };
  const Case cases[] = {
      {"wider and taller, erasing", 132, 43, true, true, true, true},
      {"wider and taller, spaces repeated", 132, 43, false, true, true, true},
      {"wider and taller, spaces only", 100, 30, false, false, true, true},
      {"one column more", 81, 25, false, true, true, true},
      {"only taller", 80, 26, true, false, true, true},
      {"scrolls as its last cell is written", 90, 30, false, false, true, false},
      {"no automatic margin", 90, 30, false, true, false, false},
  };
  const Pen black = PenOf(0x07, TerminalTraits{});
  for (const Case& c : cases) {
    TerminalTraits traits;
    traits.columns = c.columns;
    traits.rows = c.rows;
    traits.erase = c.erase;
    traits.repeat = c.repeat;
    traits.auto_margin = c.auto_margin;
    traits.wrap_waits = c.wrap_waits;
    ModelTerminal model(traits);
    TerminalState state;  // nothing known, as after a clear
    std::string out;
    FillOutside(80, 25, black, traits, state, out);
    model.Feed(out);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(model.faults.empty()) << c.what << ": " << model.faults.front();
    // Writing the bottom right cell would scroll this kind of terminal, so without erasing it has
    // to stay untouched: at 90x30 that is row 29, column 89.
    bool keeps_last = c.auto_margin && !c.wrap_waits && !c.erase;
    for (int row = 0; row < c.rows; ++row) {
      for (int column = 0; column < c.columns; ++column) {
        const ModelTerminal::Cell& cell = model.At(row, column);
        bool inside = row < 25 && column < 80;
        bool last = row == c.rows - 1 && column == c.columns - 1;
        if (inside || (last && keeps_last)) {
          EXPECT_EQ(cell.glyph, "?") << c.what << ": row " << row << " column " << column;
        } else {
          EXPECT_TRUE(cell.glyph == " " && cell.pen.background == 0)
              << c.what << ": row " << row << " column " << column;
        }
      }
    }
  }
}

TEST(TermTerminalSequences, NothingOutsideAPictureThatFills) {
  TerminalTraits traits;  // 80x25
  TerminalState state;
  std::string out;
  FillOutside(80, 25, PenOf(0x07, traits), traits, state, out);
  // Even a lone cursor move or colour change would fail this.
  EXPECT_EQ(out, "");
}

}  // namespace
