// Console text as the DOS run time writes it: teletype output at the cursor, scrolling,
// in the colour of the current text attribute. On a terminal it is ordinary output on the
// normal screen, coloured with SGR, so the start-up screen and the exit messages stay in the
// user's scrollback like any command's output. Text written while the full-screen view is up
// (the exit messages) is held back and appears once the normal screen is back.
#include "machine/terminal/console_text.h"

#include "machine/code_page.h"
#include "machine/terminal/colours.h"
#include "machine/terminal/terminal_modes.h"

namespace machine::terminal::console {
namespace {

constexpr std::string_view kSgrReset = "\x1b[0m";

std::string held;

}  // namespace

std::string TerminalText(std::string_view cp437, uint8_t attribute, bool utf8) {
  std::string out;
  bool coloured = false;
  for (char c : cp437) {
    uint8_t code = uint8_t(c);
    // Line ends, returns, backspaces and the bell act as on a teletype; the colours end
    // before a line break so that no background runs on into the next line.
    if (code == '\n' || code == '\r' || code == 0x08 || code == 0x07) {
      if (coloured) out += kSgrReset;
      coloured = false;
      out += code == '\n' ? std::string_view("\r\n") : std::string_view(&c, 1);
      continue;
    }
    if (!coloured) out += ConsoleSgr(attribute);
    coloured = true;
    if (utf8) {
      out += Cp437ToUtf8(std::string_view(&c, 1));
    } else {
      out += Cp437ToAscii(code);
    }
  }
  if (coloured) out += kSgrReset;
  return out;
}

void Write(std::string_view cp437, uint8_t attribute, bool utf8, bool hold) {
  std::string text = TerminalText(cp437, attribute, utf8);
  if (hold) {
    held += text;
  } else {
    modes::WriteTerminal(text);
  }
}

void Flush() {
  if (held.empty()) return;
  std::string text;
  text.swap(held);
  modes::WriteTerminal(text);
}

}  // namespace machine::terminal::console
