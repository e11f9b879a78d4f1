// The colour attribute of a PC text cell on a terminal. The PC numbers its eight colours
// blue-first (1 blue, 4 red, 6 brown), terminals number them red-first as ANSI does (1 red,
// 4 blue, 3 yellow), so every colour goes through one table. Bits 0-3 are the foreground
// (bit 3 bright), bits 4-6 the background, bit 7 blink. A terminal with 16 colours shows a
// bright foreground as colours 8-15; one with 8 colours shows it bold.
#pragma once

#include <cstdint>
#include <string>

namespace machine::terminal {

// ANSI colour number of each PC colour 0-7.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr uint8_t kBrightBit = 0x08;
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kPlainAttribute = 0x07;  // light grey on black: the terminal's own colours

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
// messages). Plain light grey on black is the terminal's own plain text, so ordinary lines
// look as the user's other commands' output does; every other colour comes with its
// background, black too, so that bright white reads on a terminal with a light background.
inline std::string ConsoleSgr(uint8_t attribute) {
  if (attribute == kPlainAttribute) return "\x1b[0m";
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 7;
  std::string sgr = "\x1b[0";
  if (attribute & kBlinkBit) sgr += ";5";
  int base = (foreground & kBrightBit) ? 90 : 30;
  sgr += ";" + std::to_string(base + kPcToAnsi[foreground & 7]);
  return sgr + ";" + std::to_string(40 + kPcToAnsi[background]) + "m";
}

}  // namespace machine::terminal
