// Mouse reports through libtermkey as the key reader sets it up, under the terminal types
// people use: whatever an entry's key_mouse says, an SGR report is one mouse event and
// nothing of it arrives as typed keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/terminal/key_input.h"

namespace {

struct Event {
  TermKeyMouseEvent event;
  int button, column, line;
  bool operator==(const Event&) const = default;
};

// Every key the reader hands out for these bytes: mouse events, and the count of the rest.
std::vector<Event> Decode(const char* term, const std::string& bytes, int& other_keys) {
  TermKey* reader =
      termkey_new_abstract(term, TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_NOSTART);
  EXPECT_NE(reader, nullptr) << term;
  std::vector<Event> events;
  other_keys = 0;
  if (!reader) return events;
  machine::terminal::input::KeepSgrMouseReports(reader);
  EXPECT_TRUE(termkey_start(reader));
  termkey_push_bytes(reader, bytes.data(), bytes.size());
  TermKeyKey key;
  while (termkey_getkey_force(reader, &key) == TERMKEY_RES_KEY) {
    Event e{};
    if (key.type == TERMKEY_TYPE_MOUSE &&
        termkey_interpret_mouse(reader, &key, &e.event, &e.button, &e.line, &e.column) ==
            TERMKEY_RES_KEY) {
      events.push_back(e);
    } else {
      ++other_keys;
    }
  }
  termkey_destroy(reader);
  return events;
}

TEST(TermKeyInput, SgrMouseReportsUnderEveryTerminalType) {
  // xterm's and kitty's entries give key_mouse as "\E[<", the others as "\E[M".
  const char* terms[] = {
      "xterm-256color",        "xterm", "kitty", "screen", "tmux-256color", "st-256color",
      "rxvt-unicode-256color", "linux"};
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<Event> events;
  };
  const Case cases[] = {
      {"a move with no button", "\x1b[<35;28;11M", {{TERMKEY_MOUSE_RELEASE, 0, 28, 11}}},
      {"a right click",
       "\x1b[<2;5;6M\x1b[<2;5;6m",
       {{TERMKEY_MOUSE_PRESS, 3, 5, 6}, {TERMKEY_MOUSE_RELEASE, 3, 5, 6}}},
      {"a left drag past column 223",
       "\x1b[<0;1;1M\x1b[<32;300;40M",
       {{TERMKEY_MOUSE_PRESS, 1, 1, 1}, {TERMKEY_MOUSE_DRAG, 1, 300, 40}}},
  };
  for (const char* term : terms) {
    for (const Case& c : cases) {
      int other_keys = 0;
      std::vector<Event> got = Decode(term, c.bytes, other_keys);
      EXPECT_EQ(got, c.events) << term << ": " << c.what;
      EXPECT_EQ(other_keys, 0) << term << ": " << c.what;
    }
  }
}

// Where the entry names the X10 form, that form still decodes.
TEST(TermKeyInput, X10ReportsWhereTheEntryNamesThem) {
  for (const char* term : {"screen", "st-256color"}) {
    int other_keys = 0;
    std::vector<Event> got = Decode(term, "\x1b[M\x22\x25\x26", other_keys);  // right at 5,6
    EXPECT_EQ(got, (std::vector<Event>{{TERMKEY_MOUSE_PRESS, 3, 5, 6}})) << term;
    EXPECT_EQ(other_keys, 0) << term;
  }
}

}  // namespace
