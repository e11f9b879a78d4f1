// The colour attribute of a PC text cell on a terminal. The PC numbers its eight colours
// blue-first (1 blue, 4 red, 6 brown), terminals number them red-first as ANSI does (1 red,
// 4 blue, 3 yellow), so every colour goes through one table. Bits 0-3 are the foreground
// (bit 3 bright), bits 4-6 the background, bit 7 blink. A terminal with 16 colours shows a
// bright foreground as colours 8-15; one with 8 colours shows it bold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace machine::terminal {

// ANSI colour number of each PC colour 0-7.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr uint8_t kBrightBit = 0x08;
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kPlainAttribute = 0x07;  // light grey on black: the terminal's own colours

// The adapter's 16 colours as it shows them, 0xRRGGBB: 0 black, 1 blue, 2 green, 3 cyan,
// 4 red, 5 magenta, 6 brown (its green halved, not dark yellow), 7 light grey, and 8-15 the
// same a third brighter (8 dark grey, 15 white).
constexpr uint32_t kPcRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A colour of a terminal's rendition: -1 the terminal's own, 0-15 its 16 ANSI colours (SGR
// 30-37, 90-97), 16-255 a colour of the 256-colour palette (SGR 38;5), or kDirectColour with
// 0xRRGGBB (SGR 38;2).
constexpr int kDirectColour = 1 << 24;

// Colours 16-255 of the 256-colour palette, the same in every terminal that has one (xterm's
// values; unlike 0-15, themes leave them alone): a 6x6x6 cube, then 24 greys.
constexpr uint32_t PaletteRgb(int index) {
  if (index >= 232) return uint32_t(8 + (index - 232) * 10) * 0x010101;
  constexpr uint32_t kLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
  int cube = index - 16;
  return kLevels[cube / 36] << 16 | kLevels[cube / 6 % 6] << 8 | kLevels[cube % 6];
}

// The palette colour nearest to an RGB colour (least squared distance).
constexpr int NearestPaletteColour(uint32_t rgb) {
  int best = 16;
  long best_distance = -1;
  for (int index = 16; index < 256; ++index) {
    uint32_t other = PaletteRgb(index);
    long distance = 0;
    for (int shift : {0, 8, 16}) {
      long d = long((rgb >> shift) & 0xFF) - long((other >> shift) & 0xFF);
      distance += d * d;
    }
    if (best_distance < 0 || distance < best_distance) {
      best = index;
      best_distance = distance;
    }
  }
  return best;
}

// The palette colour of each PC colour: 07h is grey 248 (#A8A8A8), 0Fh 231 (#FFFFFF), brown
// 130 (#AF5F00).
constexpr std::array<int, 16> kPcPaletteColours = [] {
  std::array<int, 16> table{};
  for (int pc = 0; pc < 16; ++pc) table[size_t(pc)] = NearestPaletteColour(kPcRgb[pc]);
  return table;
}();

// How a terminal is told the PC's colours.
enum class Palette {
  kAnsi,     // its own 8 or 16 colours, in the theme's shades
  kIndexed,  // the nearest colours of the 256-colour palette
  kDirect,   // the adapter's exact RGB
};

// The rendition colour of PC colour 0-15 on a terminal that is given the adapter's colours.
constexpr int PcColour(int pc, Palette palette) {
  return palette == Palette::kDirect ? int(kDirectColour | kPcRgb[pc])
                                     : kPcPaletteColours[size_t(pc)];
}

struct CellColours {
  int foreground;  // ANSI colour number, 0-15
  int background;  // ANSI colour number, 0-7
  bool bold;       // bright foreground on a terminal of 8 colours
  bool blink;
};

constexpr CellColours ColoursOf(uint8_t attribute, int terminal_colours) {
  bool bright = attribute & kBrightBit;
  bool sixteen = terminal_colours >= 16;
  return CellColours{kPcToAnsi[attribute & 7] + (bright && sixteen ? 8 : 0),
                     kPcToAnsi[(attribute >> 4) & 7], bright && !sixteen,
                     (attribute & kBlinkBit) != 0};
}

// The SGR sequence that sets the colours of console text (the start-up screen, the exit
// messages), in the terminal's own 16 colours like any command's output. Plain light grey on
// black is the terminal's own plain text; a black background is the terminal's own
// background, so that the lines leave no black boxes in a light terminal's screen, and on it
// bright white is the terminal's own text in bold, which reads on a light background too.
inline std::string ConsoleSgr(uint8_t attribute) {
  constexpr int kBrightWhite = 0x0F;
  if (attribute == kPlainAttribute) return "\x1b[0m";
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 7;
  std::string sgr = "\x1b[0";
  if (attribute & kBlinkBit) sgr += ";5";
  if (background == 0 && foreground == kBrightWhite) return sgr + ";1m";
  int base = (foreground & kBrightBit) ? 90 : 30;
  sgr += ";" + std::to_string(base + kPcToAnsi[foreground & 7]);
  if (background != 0) sgr += ";" + std::to_string(40 + kPcToAnsi[background]);
  return sgr + "m";
}

}  // namespace machine::terminal
