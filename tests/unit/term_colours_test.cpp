// PC colour attributes on terminals of 8 and 16 colours, the adapter's own colours on the
// 256-colour palette, and SGR for console text.
#include <gtest/gtest.h>

#include <cstdlib>

#include "machine/terminal/colours.h"

namespace {

using machine::terminal::ColoursOf;
using machine::terminal::ConsoleSgr;
using machine::terminal::kPcPaletteColours;
using machine::terminal::kPcRgb;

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

// Each PC colour's nearest colour of xterm's 256, whose values every such terminal shares:
// none is more than 10 off in any channel, and no two PC colours share one.
TEST(TermColours, PcColoursOnThe256ColourPalette) {
  struct Case {
    int pc, index;
    uint32_t shown;  // the palette's colour
  };
  const Case cases[] = {
      {0x0, 16, 0x000000},  {0x1, 19, 0x0000AF},  {0x2, 34, 0x00AF00},  {0x3, 37, 0x00AFAF},
      {0x4, 124, 0xAF0000}, {0x5, 127, 0xAF00AF}, {0x6, 130, 0xAF5F00}, {0x7, 248, 0xA8A8A8},
      {0x8, 240, 0x585858}, {0x9, 63, 0x5F5FFF},  {0xA, 83, 0x5FFF5F},  {0xB, 87, 0x5FFFFF},
      {0xC, 203, 0xFF5F5F}, {0xD, 207, 0xFF5FFF}, {0xE, 227, 0xFFFF5F}, {0xF, 231, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kPcPaletteColours[size_t(c.pc)], c.index) << c.pc;
    EXPECT_EQ(machine::terminal::PaletteRgb(c.index), c.shown) << c.pc;
    for (int shift : {0, 8, 16}) {
      int want = int(kPcRgb[c.pc] >> shift & 0xFF), got = int(c.shown >> shift & 0xFF);
      EXPECT_LE(std::abs(want - got), 10) << c.pc;
    }
  }
}

TEST(TermColours, ConsoleSgr) {
  struct Case {
    uint8_t attribute;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, "\x1b[0m"},        // plain text stays the terminal's own
      {0x0F, "\x1b[0;1m"},      // step labels: the terminal's own text, bold
      {0x0B, "\x1b[0;96m"},     // step results
      {0x0E, "\x1b[0;93m"},     // headings
      {0x4E, "\x1b[0;93;41m"},  // the title bar keeps its red
      {0x8F, "\x1b[0;5;1m"},    // "Starting Program..."
      {0x87, "\x1b[0;5;37m"},   // blinking plain text is no longer plain
      {0x70, "\x1b[0;30;47m"}, {0x01, "\x1b[0;34m"}, {0x00, "\x1b[0;30m"},
      {0x1F, "\x1b[0;97;44m"},  // on a colour of its own, white stays white
  };
  for (const Case& c : cases) EXPECT_EQ(ConsoleSgr(c.attribute), c.sgr) << int(c.attribute);
}

}  // namespace
