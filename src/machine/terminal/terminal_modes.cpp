// Reporting modes and the window title. A PC keyboard reports every key with its shift
// state and the mouse driver sees every movement; a terminal does so only when asked:
// modifyOtherKeys and the kitty protocol (whichever the terminal knows) make Ctrl+Shift+letter
// and Ctrl+Enter distinguishable, bracketed paste marks a paste, any-motion
// tracking reports the pointer with no button held (the drawn cursor follows it), and SGR
// coordinates work on screens of any size. Windows gives a DOS box a title; the terminal's
// title is set with OSC 2 and the user's own title is kept on the title stack, since
// terminals such as tmux answer no title query.
#include "machine/terminal/terminal_modes.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "machine/code_page.h"
#include "machine/terminal/monotonic_clock.h"

namespace machine::terminal::modes {
namespace {

constexpr std::string_view kReportingOn =
    "\x1b[>4;2m"    // modifyOtherKeys, level 2
    "\x1b[>1u"      // the kitty keyboard protocol: keys with modifiers as CSI u
    "\x1b[?1003h"   // any-motion mouse tracking
    "\x1b[?1006h"   // SGR mouse coordinates
    "\x1b[?2004h";  // bracketed paste: a paste is told from typing
// Every mouse mode and bracketed paste, whoever turned them on (a child program may have).
constexpr std::string_view kReportingOff =
    "\x1b[?1006l"
    "\x1b[?1015l"
    "\x1b[?1005l"
    "\x1b[?1003l"
    "\x1b[?1002l"
    "\x1b[?1000l"
    "\x1b[?2004l"
    "\x1b[<u"
    "\x1b[>4;0m";
constexpr std::string_view kPushTitle = "\x1b[22;2t";
constexpr std::string_view kPopTitle = "\x1b[23;2t";

// The title last sent: the program sets the same one again with each status message.
std::string sent_title;
bool title_known = false;
bool title_stack = true;
bool title_pushed = false;

// A walk sets a title for every directory it enters, thousands a second, far more than a
// window shows: a title set this soon after the last one sent waits, and the latest waiting
// one goes out once the interval is over (with a refresh of the screen or a look at the
// keyboard), or when the program waits for input (FlushTitle).
constexpr int64_t kTitleIntervalMillis = 50;
std::string waiting_title;
bool title_waiting = false;
int64_t title_sent_at = 0;

void SendTitle(const std::string& text) {
  if (text.empty()) {
    // The user's title back, and saved on the stack again for the end.
    WriteTerminal(std::string(kPopTitle) + std::string(kPushTitle));
  } else {
    WriteTerminal("\x1b]2;" + text + "\x07");
  }
  sent_title = text;
  title_known = true;
  title_waiting = false;
  title_sent_at = MonotonicMillis();
}

}  // namespace

void WriteTerminal(std::string_view bytes) {
  std::fflush(stdout);
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing left to restore on it
    bytes.remove_prefix(size_t(n));
  }
}

void ReportingOn() {
  WriteTerminal(kReportingOn);
}
void ReportingOff() {
  WriteTerminal(kReportingOff);
}

std::string RescueBytes() {
  std::string out(kReportingOff);
  if (title_pushed) out += kPopTitle;
  return out;
}

void UseTitleStack(bool present) {
  title_stack = present;
}

void SetTitle(std::string_view cp437, bool utf8) {
  if (!title_stack) return;
  // Every code becomes its glyph (or a plain ASCII look-alike), so no control character can
  // end the sequence early.
  std::string text;
  if (utf8) {
    text = Cp437ToUtf8(cp437);
  } else {
    for (char c : cp437) text += Cp437ToAscii(uint8_t(c));
  }
  if (title_known && text == sent_title) {
    title_waiting = false;  // what waited is no longer the latest
    return;
  }
  // The user's own title (empty) and the first after a pause go out at once.
  if (title_known && !text.empty() && MonotonicMillis() - title_sent_at < kTitleIntervalMillis) {
    waiting_title = std::move(text);
    title_waiting = true;
    return;
  }
  SendTitle(text);
}

void FlushTitle(bool at_once) {
  if (title_waiting && (at_once || MonotonicMillis() - title_sent_at >= kTitleIntervalMillis))
    SendTitle(waiting_title);
}

void ForgetTitle() {
  title_known = false;
}

void RepeatTitle() {
  if (!title_stack) return;
  if (title_waiting) return FlushTitle(true);
  if (!sent_title.empty()) SendTitle(sent_title);
}

void PushTitle() {
  if (title_stack) WriteTerminal(kPushTitle);
  title_pushed = title_stack;
}

void PopTitle() {
  if (title_stack) WriteTerminal(kPopTitle);
  title_pushed = false;
  ForgetTitle();
}

}  // namespace machine::terminal::modes
