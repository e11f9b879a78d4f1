// The row encoder: what it sends for typical changes (the list's cursor row moving, blanks,
// line glyphs), and, checked on a small model of a terminal, that whatever it sends leaves
// the terminal showing exactly the wanted cells, for many random rows and terminals.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "machine/terminal/row_encoder.h"
#include "support/term_model_terminal.h"

namespace {

using machine::terminal::EncodeRow;
using machine::terminal::GlyphOf;
using machine::terminal::Pen;
using machine::terminal::PenOf;
using machine::terminal::SgrBetween;
using machine::terminal::TerminalState;
using machine::terminal::TerminalTraits;
using term_test::ModelTerminal;

// Rows are handed to EncodeRow as bare pointers with this count, so every row vector must hold at
// least this many cells.
constexpr int kColumns = 80;

TerminalTraits Tmux() {
  TerminalTraits t;
  t.repeat = true;
  t.erase = true;
  return t;
}

TerminalTraits Plain() {
  return TerminalTraits{};
}

// A row from text and one attribute, then fields painted over it.
std::vector<uint16_t> Row(uint8_t attribute) {
  // A cell has its attribute in the high byte and its character code in the low one: attribute 07h
  // gives 0720h, a grey blank on black.
  return std::vector<uint16_t>(kColumns, uint16_t(attribute << 8 | ' '));
}

// There is no bounds check: column plus the text's length must stay within the row. The cast to
// uint8_t matters where char is signed, since B0h would otherwise be sign-extended and its high
// bits would overwrite the attribute.
void Paint(std::vector<uint16_t>& row, int column, std::string_view text, uint8_t attribute) {
  for (char c : text) row[column++] = uint16_t(attribute << 8 | uint8_t(c));
}

// A file row of the list: tag mark, name, time, date, size on a background.
std::vector<uint16_t> FileRow(uint8_t background, std::string_view name) {
  // The background takes the high four bits, so background 1 with foreground 7 gives 17h. The
  // fields leave single blanks at columns 64 and 74, and a name may have up to 57 characters
  // before it meets the time at column 58. The expected byte strings below depend on these
  // columns.
  uint8_t bg = uint8_t(background << 4);
  std::vector<uint16_t> row = Row(uint8_t(bg | 0x07));
  Paint(row, 0, " ", uint8_t(bg | 0x0B));
  Paint(row, 1, name, uint8_t(bg | 0x07));
  Paint(row, 58, "01:11P", uint8_t(bg | 0x0C));
  Paint(row, 65, "22DEC2026", uint8_t(bg | 0x04));
  Paint(row, 75, "  9b", uint8_t(bg | 0x0A));
  Paint(row, 79, "\xB0", 0x08);  // the scroll bar, the same on every row
  return row;
}

// A null shown means that nothing is known of what the terminal displays. state is both read and
// updated, so a second call with the same state continues where the first left the cursor and pen.
// Row 3 is addressed as "\x1b[4H", because terminal rows count from 1.
std::string Encode(const std::vector<uint16_t>* shown, const std::vector<uint16_t>& wanted,
                   const TerminalTraits& traits, TerminalState& state, int row = 3) {
  std::string out;
  EncodeRow(shown ? shown->data() : nullptr, wanted.data(), kColumns, row, traits, state, out);
  return out;
}

TEST(TermRowEncoder, HighlightMovingOffAndOntoARow) {
  std::vector<uint16_t> blue = FileRow(1, "file002.txt"), black = FileRow(0, "file002.txt");
  // The terminal's rendition is where the header (70h) or the row before (0Ah) left it.
  struct Case {
    const char* what;
    bool to_blue;
    uint8_t pen;
    TerminalTraits traits;
    const char* bytes;
  };
  // The name ends at column 11, so blanks fill columns 12 to 57, 46 in all: one written and 45
  // repeated, or 46 erased and then stepped over with "\x1b[46C", as an erase does not move the
  // cursor. Short runs such as the three blanks before "9b" go out literally, in the previous
  // field's foreground. Column 79 is the same in both rows and is not sent.
  const Case cases[] = {
      {"off, with REP", false, 0x70, Tmux(),
       "\x1b[4H\x1b[37;40m file002.txt \x1b[45b\x1b[91m01:11P \x1b[31m22DEC2026   \x1b[92m9b"},
      {"onto, with REP", true, 0x0A, Tmux(),
       "\x1b[4H\x1b[37;44m file002.txt \x1b[45b\x1b[91m01:11P \x1b[31m22DEC2026   \x1b[92m9b"},
      {"off, erase only", false, 0x70,
       [] {
         TerminalTraits t;
         t.erase = true;
         return t;
       }(),
       "\x1b[4H\x1b[37;40m file002.txt\x1b[46X\x1b[46C\x1b[91m01:11P \x1b[31m22DEC2026   "
       "\x1b[92m9b"},
  };
  for (const Case& c : cases) {
    // The position is left unknown while the pen is known, so the output must begin with a cursor
    // address but needs no reset in its first SGR.
    TerminalState state;
    state.pen_known = true;
    state.pen = PenOf(c.pen, c.traits);
    const std::vector<uint16_t>& before = c.to_blue ? black : blue;
    const std::vector<uint16_t>& after = c.to_blue ? blue : black;
    EXPECT_EQ(Encode(&before, after, c.traits, state), c.bytes) << c.what;
  }
  // Without repeat or erase the blanks go out as they are, still with one SGR per field.
  TerminalState state;
  // Columns 0 to 78 all change background, so 79 cells go out literally. The limit below leaves at
  // most 40 bytes for the cursor address and the colour changes.
  std::string plain = Encode(&blue, black, Plain(), state);
  EXPECT_EQ(plain.find("\x1b[40m"), std::string::npos) << "background alone, then fg";
  EXPECT_LT(plain.size(), 120u);
}

TEST(TermRowEncoder, RowsThatLookTheSameSendNothing) {
  std::vector<uint16_t> row = FileRow(0, "notes.txt");
  std::vector<uint16_t> other_blanks = row;
  for (uint16_t& cell : other_blanks) {
    // Keeps the background bits and changes everything else that a blank does not show: 0720h
    // becomes 0FFFh.
    if ((cell & 0xFF) == ' ') cell = uint16_t((cell & 0x7000) | 0x0F00 | 0xFF);  // bright, FFh
  }
  // Column 40 lies in the gap between the name and the time, so it is blank in the row being
  // compared.
  other_blanks[40] = 0x0700;  // code 0 is drawn blank as well
  for (const TerminalTraits& traits : {Tmux(), Plain()}) {
    TerminalState state;
    EXPECT_EQ(Encode(&row, row, traits, state), "");
    EXPECT_EQ(Encode(&row, other_blanks, traits, state), "");
    EXPECT_EQ(state.row, -1) << "nothing moved";
  }
}

TEST(TermRowEncoder, BlanksChangeOnlyTheirBackground) {
  struct Case {
    const char* what;
    uint8_t from, to;
    TerminalTraits traits;
    const char* bytes;
  };
  // The pen starts as grey on black, yet the first two cases send just the background, 44, and
  // leave the foreground wrong because blanks do not show it. An erase covers all 80 cells; with
  // repeat one blank is written and 79 follow. In the last case 17h and 97h differ in bit 7 alone,
  // which is blink.
  const Case cases[] = {
      {"grey to blue, erased", 0x07, 0x1F, Tmux(), "\x1b[4H\x1b[44m\x1b[80X"},
      {"grey to blue, repeated", 0x07, 0x1F,
       [] {
         TerminalTraits t;
         t.repeat = true;
         return t;
       }(),
       "\x1b[4H\x1b[44m \x1b[79b"},
      {"a foreground alone changes nothing", 0x07, 0x0E, Tmux(), ""},
      {"blink on a blank shows nothing", 0x17, 0x97, Tmux(), ""},
  };
  for (const Case& c : cases) {
    TerminalState state;
    state.pen_known = true;
    state.pen = PenOf(0x07, c.traits);
    std::vector<uint16_t> before = Row(c.from), after = Row(c.to);
    EXPECT_EQ(Encode(&before, after, c.traits, state), c.bytes) << c.what;
  }
}

TEST(TermRowEncoder, TheCursorsBlankKeepsItsForeground) {
  // An input field of yellow on blue; the hardware cursor sits on its first blank.
  std::vector<uint16_t> field = Row(0x1E);
  // The text fills columns 5 to 7, so after it is sent the terminal's cursor stands at column 8,
  // the cell the later calls name.
  Paint(field, 5, "abc", 0x1E);
  TerminalState state;
  state.pen_known = true;
  state.pen = PenOf(0x1F, Tmux());
  std::vector<uint16_t> before = Row(0x1E);
  EXPECT_EQ(Encode(&before, field, Tmux(), state), "\x1b[4;6H\x1b[93mabc");
  std::string out;
  // Pretends that white on blue was used last, so that yellow has to be selected again for the
  // cursor's blank.
  state.pen = PenOf(0x1F, Tmux());
  // Shown and wanted are the same array, so output can come just from the cursor argument. With
  // true the cell is rewritten even though it is unchanged; with false, in the next call, it is
  // not. No address is sent because the cursor is already at column 8.
  EncodeRow(field.data(), field.data(), kColumns, 3, Tmux(), state, out, {8, true});
  EXPECT_EQ(out, "\x1b[93m ") << "rewritten in its own foreground";
  out.clear();
  EncodeRow(field.data(), field.data(), kColumns, 3, Tmux(), state, out, {8, false});
  EXPECT_EQ(out, "") << "already right";
}

TEST(TermRowEncoder, GlyphsOfTheCodePage) {
  // A line of C4h: UTF-8 box drawing, which tmux does not repeat; ASCII look-alikes are.
  std::vector<uint16_t> before = Row(0x4E), line = Row(0x4E);
  for (uint16_t& cell : line) cell = 0x4EC4;
  struct Case {
    bool utf8;
    const char* start;
    size_t size;
  };
  // The sizes add up the pieces: 4 bytes of cursor address, 8 of colours, then either 80 glyphs of
  // 3 bytes each, or one "-" and the 5 bytes of "\x1b[79b". Together with the compared start they
  // pin down the long line without spelling it out.
  const Case cases[] = {
      {true, "\x1b[4H\x1b[93;41m\xE2\x94\x80\xE2\x94\x80", 4 + 8 + 80 * 3},
      {false, "\x1b[4H\x1b[93;41m-\x1b[79b", 4 + 8 + 1 + 5},
  };
  for (const Case& c : cases) {
    TerminalTraits traits = Tmux();
    traits.utf8 = c.utf8;
    TerminalState state;
    state.pen_known = true;
    state.pen = PenOf(0x07, traits);
    std::string out = Encode(&before, line, traits, state);
    EXPECT_EQ(out.substr(0, std::string(c.start).size()), c.start) << c.utf8;
    EXPECT_EQ(out.size(), c.size) << c.utf8;
  }
}

TEST(TermRowEncoder, CursorGoesTheShortestWay) {
  std::vector<uint16_t> before = FileRow(0, "file010.txt");
  struct Case {
    const char* what;
    int first, second;  // columns whose glyph changes
    const char* bytes;
  };
  // In the first case columns 6 and 7 hold "10" from "file010.txt", and writing them again is
  // shorter than a cursor move. In the second, "\x1b[4H" and a blank take 5 bytes where
  // "\x1b[4;2H" takes 6; after the X at column 1 the cursor is at 2, and 38 steps right reach 40.
  const Case cases[] = {
      {"close: written through", 5, 8, "\x1b[4;6H\x1b[37mX10X"},
      {"far: skipped over", 1, 40, "\x1b[4H \x1b[37mX\x1b[38CX"},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> after = before;
    // 58h is "X", in the file row's own attribute 07h.
    after[c.first] = 0x0758;
    after[c.second] = 0x0758;
    TerminalState state;
    state.pen_known = true;
    state.pen = PenOf(0x0A, Tmux());
    EXPECT_EQ(Encode(&before, after, Tmux(), state), c.bytes) << c.what;
  }
  // From the row above, a line feed is shorter than a cursor address.
  std::vector<uint16_t> after = before;
  after[0] = 0x0758;
  // The terminal stands at row 2, column 79, with the pen already right. Carriage return and line
  // feed reach column 0 of row 3 in 2 bytes, against 4 for "\x1b[4H".
  TerminalState state{2, 79, true, PenOf(0x07, Tmux())};
  EXPECT_EQ(Encode(&before, after, Tmux(), state), "\r\nX");
}

TEST(TermRowEncoder, SgrOnlyWhatChanges) {
  TerminalTraits colours = Tmux(), mono = Tmux();
  mono.colours = 0;
  struct Case {
    const char* what;
    TerminalTraits traits;
    uint8_t from, to;
    const char* sgr;
  };
  // From 1Fh to 1Eh just the foreground differs, so 44 is not sent again; from 9Fh to 1Fh just bit
  // 7 is cleared, giving 25. With eight colours the bright bit of 0Fh becomes bold, and with none
  // a grey background becomes reverse video.
  const Case cases[] = {
      {"foreground only", colours, 0x1F, 0x1E, "\x1b[93m"},
      {"both at once", colours, 0x07, 0x1E, "\x1b[93;44m"},
      {"blink off", colours, 0x9F, 0x1F, "\x1b[25m"},
      {"eight colours: bright is bold",
       [] {
         TerminalTraits t;
         t.colours = 8;
         return t;
       }(),
       0x07, 0x0F, "\x1b[1m"},
      {"no colours: reverse video", mono, 0x07, 0x70, "\x1b[7m"},
      {"no colours: off by reset", mono, 0x70, 0x07, "\x1b[m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        SgrBetween(true, PenOf(c.from, c.traits), PenOf(c.to, c.traits), c.traits.colours >= 8),
        c.sgr)
        << c.what;
  }
  // When the old pen is unknown the sequence starts with 0 and names both colours, since anything
  // might still be switched on.
  EXPECT_EQ(SgrBetween(false, Pen{}, PenOf(0x4E, colours), true), "\x1b[0;93;41m");
}

// Where the terminal has 256 colours or direct colour, the adapter's own colours go out
// (grey and white, brown and yellow apart as designed); 8 and 16 colours stay ANSI.
TEST(TermRowEncoder, ThePcsOwnColoursWhereTheTerminalHasThem) {
  TerminalTraits indexed = Tmux(), direct = Tmux(), sixteen = Tmux();
  indexed.palette = machine::terminal::Palette::kIndexed;
  direct.palette = machine::terminal::Palette::kDirect;
  sixteen.colours = 16;
  struct Case {
    const char* what;
    TerminalTraits traits;
    uint8_t attribute;
    const char* from_reset;
  };
  // The low four bits choose the foreground, bits 4 to 6 the background and bit 7 blink: 96h is
  // brown (6) on blue (1) with a 5 for blinking. Brown in direct colour is 170;85;0, with half the
  // green that light grey has.
  const Case cases[] = {
      {"a file: light grey", indexed, 0x07, "\x1b[0;38;5;248;48;5;16m"},
      {"a directory: white", indexed, 0x0F, "\x1b[0;38;5;231;48;5;16m"},
      {"yellow on red", indexed, 0x4E, "\x1b[0;38;5;227;48;5;124m"},
      {"brown on blue, blinking", indexed, 0x96, "\x1b[0;5;38;5;130;48;5;19m"},
      {"dark grey on cyan", indexed, 0x38, "\x1b[0;38;5;240;48;5;37m"},
      {"light grey, exactly", direct, 0x07, "\x1b[0;38;2;170;170;170;48;2;0;0;0m"},
      {"brown on light grey, exactly", direct, 0x76, "\x1b[0;38;2;170;85;0;48;2;170;170;170m"},
      {"sixteen colours as before", sixteen, 0x4E, "\x1b[0;93;41m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SgrBetween(false, Pen{}, PenOf(c.attribute, c.traits), true), c.from_reset) << c.what;
  }
  // From one rendition to the next only what changes: the list's cursor bar moving on.
  EXPECT_EQ(SgrBetween(true, PenOf(0x1F, indexed), PenOf(0x07, indexed), true),
            "\x1b[38;5;248;48;5;16m");
  // The background, 1, is the same in both attributes, so just the foreground triple is sent.
  EXPECT_EQ(SgrBetween(true, PenOf(0x1F, direct), PenOf(0x1E, direct), true),
            "\x1b[38;2;255;255;85m");
}

// Random screens on random terminals: the model terminal ends up showing the wanted cells.
TEST(TermRowEncoder, ModelTerminalShowsWhatWasWanted) {
  // The fixed seed makes a run repeatable, so the round number in a failure message leads back to
  // the same screens and traits.
  std::mt19937 random(1234);
  // Gives 0 to n - 1. The counts 9 and 11 passed below are the sizes of attributes and codes, and
  // have to change with them.
  auto pick = [&random](int n) { return int(random() % unsigned(n)); };
  // Five of the eleven entries are drawn blank (three spaces, 00h and FFh), so runs of blanks that
  // differ in code or foreground are frequent.
  const uint8_t codes[] = {' ', ' ', ' ', 0x00, 0xFF, 'a', 'b', 0xC4, 0xB0, 0x10, '-'};
  const uint8_t attributes[] = {0x07, 0x1F, 0x1E, 0x4E, 0x70, 0x0B, 0x8F, 0x17, 0x0C};
  for (int round = 0; round < 400; ++round) {
    TerminalTraits traits;
    traits.utf8 = pick(4) != 0;
    traits.colours = std::vector<int>{0, 8, 16, 256}[pick(4)];
    if (traits.colours == 256) traits.palette = machine::terminal::Palette(pick(3));
    traits.repeat = pick(2);
    traits.erase = pick(2);
    traits.line_absolute = pick(2);
    traits.auto_margin = pick(4) != 0;
    // False stands for a terminal that wraps as soon as its last column is written, which is why
    // the bottom right corner is treated apart further down.
    traits.wrap_waits = pick(3) != 0;
    traits.columns = pick(3) ? kColumns : 100;
    int rows = 6;
    // With 6 rows the last encoded row is the terminal's bottom one; with 7 there is a row below
    // it. Both are needed to exercise the corner.
    traits.rows = rows + pick(2);
    ModelTerminal terminal(traits);

    std::vector<std::vector<uint16_t>> shown(rows), wanted(rows);
    bool known = pick(4) != 0;
    for (int r = 0; r < rows; ++r) {
      shown[r] = Row(attributes[pick(9)]);
      for (uint16_t& cell : shown[r]) {
        if (pick(3) == 0) cell = uint16_t(attributes[pick(9)] << 8 | codes[pick(11)]);
      }
      wanted[r] = shown[r];
      // About one row in four gets 80 random runs and is changed nearly throughout; the others get
      // 0 to 11, so some stay as they were. Runs are 1 to 20 cells long and are cut off at the
      // right edge.
      int changes = pick(4) == 0 ? kColumns : pick(12);
      for (int i = 0; i < changes; ++i) {
        int at = pick(kColumns), length = 1 + pick(20);
        uint16_t cell = uint16_t(attributes[pick(9)] << 8 | codes[pick(11)]);
        for (int c = at; c < at + length && c < kColumns; ++c) wanted[r][c] = cell;
      }
      // The model must really display what the encoder is told is shown, or skipped cells would
      // fail the check. When shown is passed as null, nothing is loaded and the encoder has to
      // send every cell it needs.
      if (known) {
        for (int c = 0; c < kColumns; ++c) {
          terminal.At(r, c) =
              ModelTerminal::Cell{std::string(GlyphOf(uint8_t(shown[r][c]), traits.utf8)),
                                  PenOf(uint8_t(shown[r][c] >> 8), traits)};
        }
      }
    }
    TerminalState state;
    // State and model get the same position, or state keeps its unknown one. The pen below is
    // treated the same way.
    if (pick(2)) {
      state.row = terminal.row = pick(rows);
      state.column = terminal.column = pick(kColumns);
    }
    if (pick(2)) {
      state.pen_known = true;
      state.pen = terminal.pen = PenOf(attributes[pick(9)], traits);
    } else {
      // The model gets colours and flags that state does not know about, so the check fails unless
      // the encoder resets them before it writes.
      terminal.pen = Pen{3, 6, true, false, true};
    }
    std::string out;
    int cursor_row = pick(rows);
    machine::terminal::CursorCell cursor{pick(kColumns), true};
    // One state runs through all the rows and their bytes collect in one string, so moves from row
    // to row are tested too. One row gets the cursor cell, the others a default one.
    for (int r = 0; r < rows; ++r) {
      EncodeRow(known ? shown[r].data() : nullptr, wanted[r].data(), kColumns, r, traits, state,
                out, r == cursor_row ? cursor : machine::terminal::CursorCell{});
    }
    terminal.Feed(out);
    // The message is evaluated just on failure, so faults[0] is not touched while the list is
    // empty.
    ASSERT_TRUE(terminal.faults.empty()) << "round " << round << ": " << terminal.faults[0];
    for (int r = 0; r < rows; ++r) {
      std::string why;
      // The last cell of a terminal that wraps at once is never written.
      bool skips_corner = traits.auto_margin && !traits.wrap_waits && r == traits.rows - 1 &&
                          traits.columns == kColumns;
      // For the skipped corner columns 0 to 78 are compared, otherwise all 80.
      int check = skips_corner ? kColumns - 1 : kColumns;
      ASSERT_TRUE(terminal.Shows(wanted[r].data(), r, check, why))
          << "round " << round << ": " << why;
    }
    // The cursor's cell must have the complete pen of its attribute, foreground included, even
    // where it is blank, because the cursor was passed with true.
    const ModelTerminal::Cell& under = terminal.At(cursor_row, cursor.column);
    bool corner = traits.auto_margin && !traits.wrap_waits && cursor_row == traits.rows - 1 &&
                  cursor.column == traits.columns - 1;
    if (!corner) {
      EXPECT_TRUE(under.pen == PenOf(uint8_t(wanted[cursor_row][cursor.column] >> 8), traits))
          << "round " << round << ": the cursor's cell";
    }
    // The encoder may end without knowing the position, and then there is nothing to compare. A
    // position it does claim must be the model's, because later relative moves start from it.
    if (state.row >= 0 && state.column >= 0) {
      EXPECT_EQ(state.row, terminal.row) << "round " << round;
      EXPECT_EQ(state.column, terminal.column) << "round " << round;
    }
    // A wrong claim here would make the next SGR leave out a change that is needed.
    if (state.pen_known) {
      EXPECT_TRUE(state.pen == terminal.pen) << "round " << round;
    }
  }
}

}  // namespace
