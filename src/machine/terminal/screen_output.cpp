// The colour text screen shown on a terminal. A PC program writes its cells into video
// memory and the adapter shows them at once; a terminal must be sent every change, and
// sending little matters (a clock tick, a cursor row moving). So a copy of what the terminal
// shows is kept, and each row that looks different goes through the row encoder, which sends
// only the cells that changed. The sequences come from the terminal's description and from
// what the terminals we know do; nothing is ever asked of the terminal. Each code page 437
// code is drawn as its glyph (plain ASCII look-alikes where the locale is not UTF-8). The
// machine's geometry is fixed for the run; a terminal too small for it shows a short notice
// until it is large enough again.
#include "machine/terminal/screen_output.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/terminal/row_encoder.h"
#include "machine/terminal/terminal_modes.h"
#include "machine/terminal/terminal_type.h"

namespace machine::terminal::screen {
namespace {

constexpr int kColumns = 80;
constexpr uint16_t kBlankCell = 0x0720;

TerminalDescription terminal;
bool utf8 = false;
bool entered = false;  // the alternate screen is up
bool lent = false;     // a child program has the terminal

int machine_columns = kColumns, machine_rows = 25;
std::vector<uint16_t> latest;  // the cells handed over last
std::vector<uint16_t> shown;   // the cells the terminal shows
bool shown_valid = false;      // false: the terminal shows something else (blank, notice)
TerminalState state;           // its cursor and rendition
int cursor_column = 0, cursor_row = 0;
bool cursor_visible = false;
int shown_cursor = -1;  // the cursor's visibility on the terminal: -1 unknown
int exact_cell = -1;    // the cell last drawn in its own foreground for the cursor
bool notice_shown = false;

void Send(const std::string& bytes) {
  if (!bytes.empty()) modes::WriteTerminal(bytes);
}

void ReadSize() {
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    terminal.traits.columns = size.ws_col;
    terminal.traits.rows = size.ws_row;
  }
}

bool TooSmall() {
  return terminal.traits.columns < machine_columns || terminal.traits.rows < machine_rows;
}

// The whole terminal in its own colours, outside the machine's screen too.
void ClearScreen(std::string& out) {
  out += kSgrReset;
  NoteReset(state);
  out += terminal.clear;
  state.row = state.column = -1;
  shown_valid = false;
}

void ShowNotice() {
  if (notice_shown) return;
  std::string out;
  ClearScreen(out);
  out += "\x1b[H";
  out += "Siftwise needs a terminal of " + std::to_string(machine_columns) + "x" +
         std::to_string(machine_rows) + "; this one is " + std::to_string(terminal.traits.columns) +
         "x" + std::to_string(terminal.traits.rows) + ".";
  out += terminal.hide_cursor;
  state.row = state.column = -1;
  shown_cursor = 0;
  notice_shown = true;
  Send(out);
}

// The hardware cursor where INT 10h put it, or hidden (then it may stay wherever the last
// cell went). It disappears before the drawing and shows again after it.
bool CursorWanted() {
  return cursor_visible && cursor_row < machine_rows && cursor_column < machine_columns;
}

void Update() {
  if (!entered || lent) return;
  if (TooSmall()) {
    ShowNotice();
    return;
  }
  std::string out;
  bool visible = CursorWanted();
  if (!visible && shown_cursor != 0) {
    out += terminal.hide_cursor;
    shown_cursor = 0;
  }
  if (notice_shown || !shown_valid) {
    notice_shown = false;
    ClearScreen(out);
    // Beyond the picture the terminal shows the black of its blanks, not its own colour.
    if (terminal.traits.colours >= 8)
      FillOutside(machine_columns, machine_rows, PenOf(uint8_t(kBlankCell >> 8), terminal.traits),
                  terminal.traits, state, out);
  }
  int cursor_cell = visible ? cursor_row * machine_columns + cursor_column : -1;
  // From the row the terminal's cursor is on downwards, then from the top: the rows of a
  // moving list cursor come first, with no move back up in between.
  int first_row = state.row >= 0 && state.row < machine_rows ? state.row : 0;
  for (int i = 0; i < machine_rows; ++i) {
    int row = (first_row + i) % machine_rows;
    size_t start = size_t(row) * machine_columns;
    CursorCell cell;
    if (row == cursor_row && visible) {
      cell.column = cursor_column;
      cell.stale = !shown_valid || exact_cell != cursor_cell ||
                   shown[size_t(cursor_cell)] != latest[size_t(cursor_cell)];
    }
    EncodeRow(shown_valid ? &shown[start] : nullptr, &latest[start], machine_columns, row,
              terminal.traits, state, out, cell);
  }
  exact_cell = cursor_cell;
  shown = latest;
  shown_valid = true;
  if (visible) {
    MoveCursor(cursor_row, cursor_column, terminal.traits, state, out);
    if (shown_cursor != 1) out += terminal.show_cursor;
    shown_cursor = 1;
  }
  Send(out);
}

// Every mode that changes where or how output lands, as the terminal starts: insert mode
// off, the whole screen as the scroll region, origin mode off, autowrap as the description
// says (what the encoder counts on), ASCII in G0 and G1 with G0 in use, plain rendition. A
// child program may have left any of them set; the shell must not find them set either.
std::string PlainOutputModes() {
  std::string out = "\x1b[4l\x1b[r\x1b[?6l";
  if (terminal.traits.auto_margin) out += "\x1b[?7h";
  out += "\x1b(B\x1b)B\x0f";
  out += kSgrReset;
  return out;
}

void RedrawEverything() {
  Send(PlainOutputModes());
  shown_valid = false;
  notice_shown = false;
  shown_cursor = -1;
  state = TerminalState{};
  Update();
}

// The terminal as the shell should find it: plain output modes, a normal cursor, the normal
// screen (or, without an alternate screen, a fresh line below the picture).
void GiveBack() {
  std::string out = PlainOutputModes();
  if (terminal.leave_screen.empty()) {
    TerminalState unknown;
    MoveCursor(terminal.traits.rows - 1, 0, terminal.traits, unknown, out);
    out += "\r\n";
  }
  out += terminal.show_cursor;
  out += terminal.leave_screen;
  Send(out);
}

}  // namespace

std::string Open(int rows) {
  utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  machine_rows = rows;
  latest.assign(size_t(machine_columns) * machine_rows, kBlankCell);
  std::string refusal = DescribeTerminal(terminal);
  if (!refusal.empty()) return refusal;
  terminal.traits.utf8 = utf8;
  ReadSize();
  return "";
}

bool Utf8() {
  return utf8;
}

void Enter() {
  if (entered) return;
  ReadSize();
  Send(terminal.enter_screen);
  entered = true;
  RedrawEverything();
}

void Leave() {
  if (!entered) return;
  entered = false;
  if (!lent) GiveBack();
}

bool Entered() {
  return entered;
}

void Present(const uint16_t* cells, int columns, int rows, int column, int row, bool visible) {
  machine_columns = columns;
  machine_rows = rows;
  latest.assign(cells, cells + size_t(columns) * rows);
  cursor_column = column;
  cursor_row = row;
  cursor_visible = visible;
  Update();
}

void Resized() {
  ReadSize();
  if (entered && !lent) RedrawEverything();
}

bool NoticeShowing() {
  return entered && !lent && TooSmall();
}

void LendTerminal() {
  if (lent) return;
  lent = true;
  if (entered) GiveBack();
}

void TakeBackTerminal() {
  if (!lent) return;
  lent = false;
  Retake();
}

void Retake() {
  if (!entered || lent) return;
  Send(terminal.enter_screen);
  Resized();  // someone else may have seen a size change instead of us
}

void Close() {
  if (entered && !lent) GiveBack();
  entered = false;
}

std::string RescueBytes() {
  std::string out = PlainOutputModes();
  out += terminal.keypad_off;
  out += terminal.show_cursor;
  if (entered && !lent) out += terminal.leave_screen;
  return out;
}

void Abandon() {
  entered = false;
}

}  // namespace machine::terminal::screen
