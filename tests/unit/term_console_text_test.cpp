// Console text on the normal screen: what is written again so that nothing keeps blinking
// in the shell's screen once the program has moved on.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "machine/terminal/console_text.h"

namespace {

using machine::terminal::console::ScreenRecord;
using machine::terminal::console::TerminalText;

// ESC 7 saves the cursor and ESC 8 restores it. The literals are split because a hex escape takes
// every hex digit that follows: the 7 would become part of the escape.
constexpr const char* kSave =
    "\x1b"
    "7";
constexpr const char* kRestore =
    "\x1b"
    "8";

// Expected texts are built with TerminalText itself, so these tests fix which pieces are rewritten
// and with which attribute, not how a piece is encoded.
std::string Text(const char* cp437, uint8_t attribute) {
  return TerminalText(cp437, attribute, true);
}

TEST(TermConsoleText, BlinkingLinesWrittenAgainWithoutBlink) {
  using Pieces = std::vector<std::pair<std::string, uint8_t>>;
  struct Case {
    const char* what;
    Pieces written;
    int columns, rows;
    std::string expected;
  };
  // The line holding only a blinking newline has no cells, so nothing is rewritten for it.
  const Pieces start_up = {{"Siftwise Initialising\n", 0x4E},
                           {"Buttons: ", 0x0F},
                           {"3\n", 0x0B},
                           {"\n", 0x8F},
                           {"Starting Program...\n", 0x8F}};
  // The move up counts screen rows, not lines: at 80 columns, 100 characters take 2 rows and 160
  // take exactly 2, hence 4 up. Clearing bit 7 removes the blink, so 0x8C becomes 0x0C.
  const Case cases[] = {
      {"the start-up's last line, one row up",
       start_up,
       80,
       25,
       {std::string(kSave) + kRestore + "\x1b[1A\r" + Text("Starting Program...", 0x0F) +
        kRestore}},
      {"nothing blinks", {{"Error Handler: ", 0x0F}, {"Installed\n", 0x0B}}, 80, 25, ""},
      {"scrolled out of a screen of one row", start_up, 80, 1, ""},
      {"only the blinking cells lose blink, colours stay",
       {{"A", 0x0F}, {"BC", 0x8C}, {"D\n", 0x07}, {"next\n", 0x07}},
       80,
       25,
       std::string(kSave) + kRestore + "\x1b[2A\r" + Text("A", 0x0F) + Text("BC", 0x0C) +
           Text("D", 0x07) + kRestore},
      {"a line that wraps takes its rows",
       {{std::string(100, 'x') + "\n", 0x8F}, {std::string(160, 'y') + "\n", 0x07}},
       80,
       25,
       std::string(kSave) + kRestore + "\x1b[4A\r" + Text(std::string(100, 'x').c_str(), 0x0F) +
           kRestore},
      {"the cursor's own line, overwritten after a return",
       {{"Working\r", 0x07}, {"Done", 0x8E}},
       80,
       25,
       std::string(kSave) + kRestore + "\r" + Text("Done", 0x0E) + Text("ing", 0x07) + kRestore},
  };
  for (const Case& c : cases) {
    ScreenRecord record;
    for (const auto& [text, attribute] : c.written) record.Note(text, attribute);
    // Unblink also updates the record, which the second call relies on.
    EXPECT_EQ(record.Unblink(c.columns, c.rows, true), c.expected) << c.what;
    // Once written again, nothing is left to do.
    EXPECT_EQ(record.Unblink(c.columns, c.rows, true), "") << c.what;
  }
}

// Old lines beyond what any terminal shows are let go; the newest still count.
TEST(TermConsoleText, ALongRunKeepsOnlyWhatCanBeReached) {
  ScreenRecord record;
  record.Note("blinks\n", 0x8F);
  for (int i = 0; i < 1000; ++i) record.Note("line\n", 0x07);
  // The blinking line is 1001 rows up, within reach of 2000 rows, so the empty result shows that
  // the record has dropped it.
  EXPECT_EQ(record.Unblink(80, 2000, true), "");
  record.Note("again\n", 0x8F);
  record.Note("below\n", 0x07);
  EXPECT_EQ(record.Unblink(80, 50, true),
            std::string(kSave) + kRestore + "\x1b[2A\r" + Text("again", 0x0F) + kRestore);
}

}  // namespace
