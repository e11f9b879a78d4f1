// The terminal's description. Terminfo often leaves out what a terminal does well: tmux's
// own description has neither REP nor ECH nor bce, though tmux repeats characters and
// erases in the current background, as xterm does; those count as known. Apart from the
// screen code because the terminfo header defines capability names (lines, columns, ...)
// as macros.
#include "machine/terminal/terminal_type.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace machine::terminal {
namespace {

constexpr int kFewestColours = 8;
constexpr std::string_view kHome = "\x1b[H", kEraseDisplay = "\x1b[2J";

// A string capability without its padding ($<5>): the terminals we drive need none.
std::string Capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
  std::string text;
  for (const char* p = value; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      while (*p && *p != '>') ++p;
      if (!*p) break;
      continue;
    }
    text += *p;
  }
  return text;
}

bool Flag(const char* name) {
  return tigetflag(const_cast<char*>(name)) > 0;
}

bool StartsWith(const char* text, std::string_view prefix) {
  return text && std::string_view(text).starts_with(prefix);
}

// The name itself or one of its variants ("st-256color", "rxvt-unicode").
bool OfFamily(std::string_view term, std::string_view family) {
  return term == family || (term.starts_with(family) && term[family.size()] == '-');
}

}  // namespace

bool HasTitleStack(std::string_view term) {
  for (std::string_view family : {"st", "stterm", "rxvt"}) {
    if (OfFamily(term, family)) return false;
  }
  return true;
}

Palette PaletteFor(int colours, bool rgb_flag, std::string_view colorterm, bool in_screen) {
  constexpr int kDirectColours = 1 << 24, kPaletteColours = 256;
  if (colours < kFewestColours) return Palette::kAnsi;
  bool direct_named = colorterm == "truecolor" || colorterm == "24bit";
  if (rgb_flag || colours >= kDirectColours || (direct_named && !in_screen))
    return Palette::kDirect;
  if (colours >= kPaletteColours) return Palette::kIndexed;
  return Palette::kAnsi;
}

bool InsideScreen(std::string_view term, bool tmux, bool sty) {
  return term.starts_with("screen") && (sty || !tmux);
}

std::string DescribeTerminal(TerminalDescription& description) {
  const char* name = std::getenv("TERM");
  std::string term = std::string("(TERM=") + (name ? name : "") + ")";
  int error = 0;
  if (!name || !*name || setupterm(nullptr, STDOUT_FILENO, &error) != OK)
    return "siftwise: cannot drive this terminal " + term;
  if (Capability("cup").empty()) {
    del_curterm(cur_term);
    cur_term = nullptr;
    return "siftwise: this terminal cannot place the cursor " + term;
  }
  // Whether to use the extras is another matter than whether the terminal is usable: inside
  // tmux, tmux itself interprets what we send, whatever TERM says it is, unless a GNU screen
  // started inside tmux does (it repeats and erases nothing).
  bool tmux = std::getenv("TMUX") != nullptr;
  bool in_screen = InsideScreen(name, tmux, std::getenv("STY") != nullptr);
  bool known_good = (tmux && !in_screen) || StartsWith(name, "tmux") || StartsWith(name, "xterm");
  TerminalTraits& traits = description.traits;
  traits.repeat = known_good || !Capability("rep").empty();
  traits.erase = known_good || (!Capability("ech").empty() && Flag("bce"));
  traits.line_absolute = known_good || !Capability("vpa").empty();
  traits.auto_margin = Flag("am");
  traits.wrap_waits = Flag("xenl");
  int colours = tigetnum(const_cast<char*>("colors"));
  bool settable = !Capability("setaf").empty() || !Capability("setf").empty();
  traits.colours = colours >= kFewestColours && settable ? colours : 0;
  const char* colorterm = std::getenv("COLORTERM");
  traits.palette = PaletteFor(traits.colours, Flag("RGB"), colorterm ? colorterm : "", in_screen);

  description.enter_screen = Capability("smcup");
  description.leave_screen = Capability("rmcup");
  description.hide_cursor = Capability("civis");
  description.show_cursor = Capability("cnorm");
  description.keypad_off = Capability("rmkx");
  description.clear = Capability("clear");
  if (description.clear.empty())
    description.clear = std::string(kHome) + std::string(kEraseDisplay);
  del_curterm(cur_term);
  cur_term = nullptr;
  return "";
}

}  // namespace machine::terminal
