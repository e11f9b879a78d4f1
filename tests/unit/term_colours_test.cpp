// PC colour attributes on terminals of 8 and 16 colours, and as SGR for console text.
#include <gtest/gtest.h>

#include "machine/terminal/colours.h"

namespace {

using machine::terminal::ColoursOf;
using machine::terminal::ConsoleSgr;

TEST(TermColours, PcColoursInAnsiOrder) {
  // PC: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey.
  // ANSI: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white.
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 8; ++pc) {
    EXPECT_EQ(ColoursOf(uint8_t(pc), 8).foreground, ansi[pc]) << pc;
    EXPECT_EQ(ColoursOf(uint8_t(pc << 4), 8).background, ansi[pc]) << pc;
  }
}

TEST(TermColours, AttributesOnEightAndSixteenColours) {
  struct Case {
    uint8_t attribute;
    int colours;
    int foreground, background;
    bool bold, blink;
  };
  const Case cases[] = {
      {0x07, 8, 7, 0, false, false},     // light grey on black
      {0x4F, 8, 7, 1, true, false},      // bright white on red: bold on 8 colours
      {0x4F, 256, 15, 1, false, false},  // colour 15 where there are 16
      {0x1E, 16, 11, 4, false, false},   // yellow on blue
      {0x1E, 8, 3, 4, true, false},     {0x70, 8, 0, 7, false, false},  // black on light grey
      {0x8F, 16, 15, 0, false, true},                                   // blinking bright white
      {0xF0, 8, 0, 7, false, true},  // bit 7 is blink, never a bright background
  };
  for (const Case& c : cases) {
    auto got = ColoursOf(c.attribute, c.colours);
    EXPECT_EQ(got.foreground, c.foreground) << std::hex << int(c.attribute);
    EXPECT_EQ(got.background, c.background) << std::hex << int(c.attribute);
    EXPECT_EQ(got.bold, c.bold) << std::hex << int(c.attribute);
    EXPECT_EQ(got.blink, c.blink) << std::hex << int(c.attribute);
  }
}

TEST(TermColours, ConsoleSgr) {
  struct Case {
    uint8_t attribute;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, "\x1b[0m"},          // plain text stays the terminal's own
      {0x0F, "\x1b[0;97;40m"},    // step labels: black behind them on a light terminal too
      {0x0B, "\x1b[0;96;40m"},    // step results
      {0x0E, "\x1b[0;93;40m"},    // headings
      {0x4E, "\x1b[0;93;41m"},    // the title bar
      {0x8F, "\x1b[0;5;97;40m"},  // "Starting Program..."
      {0x87, "\x1b[0;5;37;40m"},  // blinking plain text is no longer plain
      {0x70, "\x1b[0;30;47m"},   {0x01, "\x1b[0;34;40m"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConsoleSgr(c.attribute), c.sgr) << int(c.attribute);
}

}  // namespace
