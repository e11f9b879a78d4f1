// Whether the terminal named by TERM has a description curses can drive. Checked at start,
// before any output, so that an unusable terminal ends the run with a message instead of a
// full-screen view that cannot appear. Apart from the screen code because the terminfo
// header defines capability names (lines, columns, ...) as macros.
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include "machine/terminal/screen_output.h"

namespace machine::terminal::screen {

bool TerminalTypeKnown() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  del_curterm(cur_term);
  cur_term = nullptr;
  return true;
}

}  // namespace machine::terminal::screen
