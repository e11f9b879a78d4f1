// The key codes the program acts on: the first code of an ordinary key (its ASCII or control
// code) and the second code of a two-code key (its scan code, after a 0).
#pragma once

#include <cstdint>

namespace keys {

// Ordinary keys.
constexpr uint8_t kCtrlA = 0x01, kCtrlC = 0x03, kCtrlD = 0x04, kCtrlF = 0x06;
constexpr uint8_t kBackspace = 0x08, kTab = 0x09, kCtrlEnter = 0x0A, kEnter = 0x0D;
constexpr uint8_t kCtrlS = 0x13, kCtrlT = 0x14, kCtrlU = 0x15, kEsc = 0x1B, kSpace = 0x20;
// What the edit steps take as "no key this time".
constexpr uint8_t kNoKey = 0xFF;

// Two-code keys (scan codes).
constexpr uint8_t kF1 = 0x3B, kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B;
constexpr uint8_t kRight = 0x4D, kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kDel = 0x53;
constexpr uint8_t kCtrlPgDn = 0x76, kCtrlHome = 0x77, kCtrlPgUp = 0x84;

// Alt and a letter, as the dialogs take their options.
constexpr uint8_t kAltS = 0x1F, kAltF = 0x21, kAltH = 0x23, kAltC = 0x2E;

}  // namespace keys
