// The colour text screen shown on a terminal. A PC program writes its cells into video
// memory and the adapter shows them at once; a terminal must be sent every change. Sending
// little matters (a clock tick, a cursor row moving), so the cells handed over are compared
// with the ones drawn last, only the differing ones go into the curses window, and curses
// sends only what differs from what the terminal already shows, using its erase and repeat
// capabilities where the terminal has them. Each code page 437 code is drawn as its glyph
// (plain ASCII look-alikes where the locale is not UTF-8), each attribute as a colour pair
// made when first needed. The machine's geometry is fixed for the run; a terminal too small
// for it shows a short notice until it is large enough again.
#include "machine/terminal/screen_output.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/code_page.h"
#include "machine/terminal/colours.h"

namespace machine::terminal::screen {
namespace {

constexpr int kColumns = 80;
constexpr char32_t kNoBreakSpace = 0xA0;

SCREEN* curses_screen = nullptr;  // made on the first entry to the full-screen view
bool utf8 = false;
bool entered = false;  // the alternate screen is up
bool lent = false;     // a child program has the terminal

int machine_columns = kColumns, machine_rows = 25;
std::vector<uint16_t> latest;  // the cells handed over last
std::vector<uint16_t> drawn;   // the cells in the curses window
bool drawn_valid = false;      // false: the window holds something else (blank, notice)
int cursor_column = 0, cursor_row = 0;
bool cursor_visible = false;
int shown_cursor = -1;  // curs_set state: -1 unknown
bool notice_shown = false;

// Colour pairs by curses foreground (0-15) and background (0-7). Pair 0 keeps the
// terminal's own colours: curses returns to it after every update, and that costs the least
// there. Light grey on black has a pair of its own unless the terminal has too few pairs
// for all 64 combinations of eight colours (then it is the terminal's plain text).
constexpr int kPairsForEveryCombination = 65;
short pairs[16][8] = {};
int next_pair = 1;

short PairFor(int foreground, int background) {
  if (!has_colors()) return 0;
  if (foreground == COLOR_WHITE && background == COLOR_BLACK &&
      COLOR_PAIRS < kPairsForEveryCombination) {
    return 0;
  }
  short& pair = pairs[foreground][background];
  if (pair == 0 && next_pair < COLOR_PAIRS) {
    if (init_pair(short(next_pair), short(foreground), short(background)) == OK) {
      pair = short(next_pair++);
    }
  }
  return pair;
}

wchar_t GlyphOf(uint8_t code) {
  if (!utf8) return wchar_t(Cp437ToAscii(code));
  char32_t glyph = Cp437ToUnicode(code);
  return glyph == kNoBreakSpace ? L' ' : wchar_t(glyph);
}

void DrawCell(int row, int column, uint16_t cell) {
  uint8_t attribute = uint8_t(cell >> 8);
  CellColours colours = ColoursOf(attribute, COLORS);
  attr_t attrs = A_NORMAL;
  if (colours.bold) attrs |= A_BOLD;
  if (colours.blink) attrs |= A_BLINK;
  // Without colours, anything on a coloured background stands out as reverse video.
  if (!has_colors() && (attribute & 0x70)) attrs |= A_REVERSE;
  wchar_t text[2] = {GlyphOf(uint8_t(cell & 0xFF)), L'\0'};
  cchar_t cc;
  setcchar(&cc, text, attrs, PairFor(colours.foreground, colours.background), nullptr);
  mvwadd_wch(stdscr, row, column, &cc);
}

bool TooSmall() {
  return COLS < machine_columns || LINES < machine_rows;
}

void ShowNotice() {
  if (notice_shown) return;
  werase(stdscr);
  std::string text = "Siftwise needs a terminal of " + std::to_string(machine_columns) + "x" +
                     std::to_string(machine_rows) + "; this one is " + std::to_string(COLS) + "x" +
                     std::to_string(LINES) + ".";
  mvwaddstr(stdscr, 0, 0, text.c_str());
  curs_set(0);
  shown_cursor = 0;
  leaveok(stdscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  notice_shown = true;
  drawn_valid = false;
}

// Draws the cells that differ from the window; true when any did.
bool DrawChangedCells() {
  size_t count = latest.size();
  if (!drawn_valid || drawn.size() != count) {
    werase(stdscr);
    for (size_t i = 0; i < count; ++i) {
      DrawCell(int(i) / machine_columns, int(i) % machine_columns, latest[i]);
    }
    drawn = latest;
    drawn_valid = true;
    return true;
  }
  bool any = false;
  for (size_t i = 0; i < count; ++i) {
    if (drawn[i] == latest[i]) continue;
    DrawCell(int(i) / machine_columns, int(i) % machine_columns, latest[i]);
    drawn[i] = latest[i];
    any = true;
  }
  return any;
}

// The hardware cursor: shown where INT 10h put it, or hidden (and then curses need not
// move it back after each update).
bool PlaceCursor(bool cells_changed) {
  bool visible = cursor_visible && cursor_row < machine_rows && cursor_column < machine_columns;
  bool changed = false;
  if (int(visible) != shown_cursor) {
    curs_set(visible ? 1 : 0);
    leaveok(stdscr, visible ? FALSE : TRUE);
    shown_cursor = visible;
    changed = true;
  }
  if (visible) {
    int y, x;
    getyx(stdscr, y, x);
    if (cells_changed || y != cursor_row || x != cursor_column) changed = true;
    wmove(stdscr, cursor_row, cursor_column);
  }
  return changed;
}

void Update() {
  if (!entered || lent) return;
  if (TooSmall()) {
    ShowNotice();
    return;
  }
  if (notice_shown) {
    notice_shown = false;
    drawn_valid = false;
  }
  bool cells_changed = DrawChangedCells();
  bool cursor_changed = PlaceCursor(cells_changed);
  if (cells_changed || cursor_changed) {
    wnoutrefresh(stdscr);
    doupdate();
  }
}

void RedrawEverything() {
  drawn_valid = false;
  notice_shown = false;
  shown_cursor = -1;
  clearok(curscr, TRUE);
  Update();
}

}  // namespace

bool Open(int rows) {
  utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  machine_rows = rows;
  latest.assign(size_t(machine_columns) * machine_rows, 0x0720);
  // Only a look at the terminal's description: curses itself starts with the full-screen
  // view, since its first output already switches to the alternate screen.
  return TerminalTypeKnown();
}

bool Utf8() {
  return utf8;
}

void Enter() {
  if (entered) return;
  if (!curses_screen) {
    curses_screen = newterm(nullptr, stdout, stdin);
    if (!curses_screen) return;
    set_term(curses_screen);
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);
    intrflush(stdscr, FALSE);
    typeahead(-1);  // keys waiting must not hold back an update: libtermkey reads them
    scrollok(stdscr, FALSE);
    leaveok(stdscr, TRUE);
    if (has_colors()) {
      start_color();
      use_default_colors();
    }
  }
  entered = true;
  RedrawEverything();  // after endwin, the first update comes back to the alternate screen
}

void Leave() {
  if (!entered) return;
  entered = false;
  if (!lent) endwin();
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
  if (!curses_screen) return;
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  if (entered && !lent) RedrawEverything();
}

void LendTerminal() {
  if (lent) return;
  lent = true;
  if (entered) endwin();
}

void TakeBackTerminal() {
  if (!lent) return;
  lent = false;
  if (entered) Resized();  // the child may have seen a size change instead of us
}

void Close() {
  if (entered && !lent) endwin();
  entered = false;
}

}  // namespace machine::terminal::screen
