// The keyboard and the mouse of the PC, from a terminal. The BIOS buffer receives each key
// as it is pressed and the mouse driver always knows where the pointer is and which buttons
// are down; a terminal sends byte sequences instead. libtermkey decodes them (ncurses input
// cannot: no CSI u, no button on drags, a one-second Esc), the decoder turns each key into
// its BIOS codes, and mouse reports keep the held buttons up to date. Waiting is poll() on
// the terminal and on the signal pipe, so an idle program sleeps until something arrives.
// A lone Esc is told from the start of a sequence by libtermkey's short wait.
#include "machine/terminal/key_input.h"

#include <poll.h>
#include <termkey.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string_view>

#include "machine/host.h"
#include "machine/terminal/key_decoding.h"
#include "machine/terminal/monotonic_clock.h"
#include "machine/terminal/screen_output.h"
#include "machine/terminal/signals.h"

namespace machine::terminal::input {
namespace {

constexpr int kColumns = 80;
constexpr int64_t kLongestWaitMillis = 1000 * 1000;
// A sequence that arrives in pieces over a slow link is waited for this long; only a lone
// Esc goes out after libtermkey's short wait, so no mouse report is ever cut into keys.
constexpr int64_t kSplitSequenceMillis = 500;

TermKey* keys = nullptr;
int rows = 25;
bool partial = false;       // bytes wait that may begin a longer sequence
int64_t partial_since = 0;  // monotonic milliseconds
bool terminal_lost = false;
uint16_t buttons = 0;      // held on the terminal
uint16_t fed_buttons = 0;  // held as the mouse driver knows it, and where
int fed_column = 0, fed_row = 0;
uint16_t unseen_buttons = 0;  // pressed while the notice showed, not let go since
bool pasting = false;         // between the markers of a bracketed paste
int64_t pasted_at = 0;        // monotonic milliseconds of the paste's last key
// A paste comes in one go: after this long without a key of it, its end marker was lost.
constexpr int64_t kPasteGapMillis = 1000;

// xterm's entry gives key_mouse as "\E[<", the start of an SGR report, and libtermkey 0.22
// then takes it for the start of an old X10 report: it eats three bytes of every SGR report
// and hands the rest out as typed keys. Only the X10 form is left to mean a mouse report.
const char* OnlyX10MouseStart(const char* name, const char* value, void*) {
  constexpr std::string_view kX10MouseStart = "\x1b[M";
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return value;
  if (std::string_view(name) == "key_mouse" && value != kX10MouseStart) return nullptr;
  return value;
}

void DeliverMouse(const TermKeyKey& key) {
  TermKeyMouseEvent event;
  int button = 0, line = 0, column = 0;
  if (termkey_interpret_mouse(keys, &key, &event, &button, &line, &column) != TERMKEY_RES_KEY) {
    return;
  }
  column = std::clamp(column, 1, kColumns);
  line = std::clamp(line, 1, rows);
  if (int notch = WheelNotch(event, button); notch != 0) {
    if (!screen::NoticeShowing()) FeedWheel(column, line, notch);
    return;
  }
  uint16_t now_held = MouseButtonsAfter(buttons, event, button);
  // A press behind the notice never reaches the driver, not even once the screen is back;
  // a release always does, so no button stays held.
  if (screen::NoticeShowing()) unseen_buttons |= uint16_t(now_held & ~buttons);
  unseen_buttons &= now_held;
  uint16_t to_feed = uint16_t(now_held & ~unseen_buttons);
  buttons = now_held;
  if (screen::NoticeShowing()) {
    to_feed &= fed_buttons;  // the pointer stays where the driver last saw it
    if (to_feed == fed_buttons) return;
  } else {
    if (to_feed == fed_buttons && column == fed_column && line == fed_row) return;
    fed_column = column;
    fed_row = line;
  }
  fed_buttons = to_feed;
  FeedMouse(fed_column, fed_row, fed_buttons);
}

// The markers of a bracketed paste, CSI 200~ and CSI 201~: true when the key was one.
bool PasteMarker(const TermKeyKey& key) {
  constexpr long kPasteStart = 200, kPasteEnd = 201;
  if (key.type != TERMKEY_TYPE_UNKNOWN_CSI) return false;
  long args[2];
  size_t count = 2;
  unsigned long command = 0;
  if (termkey_interpret_csi(keys, &key, args, &count, &command) != TERMKEY_RES_KEY) return false;
  if (command != '~' || count != 1 || (args[0] != kPasteStart && args[0] != kPasteEnd))
    return false;
  pasting = args[0] == kPasteStart;
  return true;
}

void Deliver(const TermKeyKey& key, bool alone) {
  if (key.type == TERMKEY_TYPE_MOUSE) {
    DeliverMouse(key);
    return;
  }
  if (PasteMarker(key)) {
    pasted_at = MonotonicMillis();
    return;
  }
  if (pasting) {
    int64_t now = MonotonicMillis();
    pasting = now - pasted_at < kPasteGapMillis;
    pasted_at = now;
  }
  DecodedKey decoded = DecodeKey(key, alone && !pasting);
  // A paste is text: its line ends, tabs and escapes would accept or leave a dialog, or act
  // on the list, as keys.
  if (pasting && (decoded.key.ascii < ' ' || decoded.key.ascii == 0)) return;
  // Keys typed at the notice would act unseen behind it; the break key still ends the run.
  if (decoded.kind == DecodedKey::kKey && !screen::NoticeShowing()) {
    for (int i = 0; i < decoded.times; ++i) FeedKey(decoded.key);
  }
  if (decoded.kind == DecodedKey::kBreak) FeedBreak();
}

void LoseTerminal() {
  if (terminal_lost) return;
  terminal_lost = true;
  FeedBreak();  // nobody is left to press Esc
}

// How long bytes may wait for the rest of their sequence.
int64_t PartialWaitMillis() {
  size_t waiting = termkey_get_buffer_size(keys) - termkey_get_buffer_remaining(keys);
  return waiting > 1 ? kSplitSequenceMillis : termkey_get_waittime(keys);
}

// Hands out every complete key; a sequence that stopped short is a key of its own once
// its wait has passed (a lone Esc).
void TakeKeys() {
  TermKeyKey key;
  bool first = true;
  for (;;) {
    TermKeyResult result = termkey_getkey(keys, &key);
    if (result == TERMKEY_RES_KEY) {
      // A key is alone when no other complete key came with it.
      bool alone = first && termkey_get_buffer_remaining(keys) == termkey_get_buffer_size(keys);
      first = false;
      Deliver(key, alone);
      continue;
    }
    if (result == TERMKEY_RES_EOF) LoseTerminal();
    if (result != TERMKEY_RES_AGAIN) {
      partial = false;
      return;
    }
    int64_t now = MonotonicMillis();
    if (!partial) {
      partial = true;
      partial_since = now;
    }
    if (now - partial_since < PartialWaitMillis()) return;
    partial = false;
    if (termkey_getkey_force(keys, &key) != TERMKEY_RES_KEY) return;
    Deliver(key, first);
  }
}

int PollTimeout(int64_t timeout_micros) {
  int64_t millis = timeout_micros <= 0 ? 0 : (timeout_micros + 999) / 1000;
  millis = std::min(millis, kLongestWaitMillis);
  if (partial) {
    int64_t left = partial_since + PartialWaitMillis() - MonotonicMillis();
    millis = std::min(millis, std::max<int64_t>(left, 0));
  }
  return int(millis);
}

}  // namespace

void KeepSgrMouseReports(TermKey* reader) {
  termkey_hook_terminfo_getstr(reader, OnlyX10MouseStart, nullptr);
}

bool Open(int screen_rows) {
  rows = screen_rows;
  pasting = false;
  // The line's modes are set apart (tty_modes): libtermkey would save them again at each
  // start, after a child program too.
  int flags = TERMKEY_FLAG_CTRLC | TERMKEY_FLAG_CONVERTKP | TERMKEY_FLAG_NOTERMIOS |
              TERMKEY_FLAG_NOSTART | (screen::Utf8() ? TERMKEY_FLAG_UTF8 : TERMKEY_FLAG_RAW);
  keys = termkey_new(STDIN_FILENO, flags);
  if (!keys) return false;
  KeepSgrMouseReports(keys);
  if (!termkey_start(keys)) {
    termkey_destroy(keys);
    keys = nullptr;
    return false;
  }
  // Ctrl+Backspace comes as CSI 127;5u, which is DEL unless DEL counts as Backspace.
  termkey_set_canonflags(keys, termkey_get_canonflags(keys) | TERMKEY_CANON_DELBS);
  return true;
}

void Pump(int64_t timeout_micros) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals::WakeFd(), POLLIN, 0}};
  bool watch_terminal = keys && !terminal_lost;
  if (!watch_terminal) fds[0].fd = -1;  // poll skips it
  int ready = poll(fds, 2, keys ? PollTimeout(timeout_micros) : int(timeout_micros / 1000));
  if (ready > 0 && (fds[1].revents & POLLIN)) signals::DrainWake();
  if (signals::TakeResize()) screen::Resized();
  if (!watch_terminal) return;
  if (ready > 0 && fds[0].revents) {
    if (fds[0].revents & POLLIN) {
      termkey_advisereadable(keys);
    } else {
      LoseTerminal();  // hung up, with nothing left to read
    }
  }
  TakeKeys();
}

void Stop() {
  if (keys) termkey_stop(keys);
}

void Start() {
  pasting = false;
  if (!keys) return;
  termkey_start(keys);
}

void Close() {
  if (!keys) return;
  termkey_destroy(keys);  // stops it first
  keys = nullptr;
}

}  // namespace machine::terminal::input
