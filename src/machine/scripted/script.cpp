// Building a script: keys as the US keyboard produces them (scan code, Shift for the
// shifted characters, Ctrl for the control codes), extended keys, chords, mouse moves,
// waits and checks.
#include <cctype>
#include <cstring>

#include "machine/scripted/scripted_machine.h"

namespace scripted {

namespace {

using machine::KeyEvent;

constexpr uint8_t kDerive = 0xFF;

// Scan codes of set 1 for the characters of the US layout, unshifted and shifted.
struct KeyCap {
  char plain, shifted;
  uint8_t scan;
};
constexpr KeyCap kKeyCaps[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03},  {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08},  {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D},  {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12},
    {'r', 'R', 0x13}, {'t', 'T', 0x14},  {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19},  {'[', '{', 0x1A}, {']', '}', 0x1B}, {'a', 'A', 0x1E},
    {'s', 'S', 0x1F}, {'d', 'D', 0x20},  {'f', 'F', 0x21}, {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25},  {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28},
    {'`', '~', 0x29}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30},  {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35},  {' ', ' ', 0x39},
};

// Keys whose code is a control code of their own rather than Ctrl with a letter.
struct ControlKey {
  uint8_t ascii, scan, shift;
};
constexpr ControlKey kControlKeys[] = {
    {0x08, 0x0E, 0},           // Backspace
    {0x09, 0x0F, 0},           // Tab
    {0x0D, 0x1C, 0},           // Enter
    {0x0A, 0x1C, key::kCtrl},  // Ctrl+Enter
    {0x1B, 0x01, 0},           // Esc
};

// The physical key under a character, and whether Shift is needed for it.
uint8_t UsScan(uint8_t c, bool* shifted) {
  if (shifted) *shifted = false;
  for (const KeyCap& k : kKeyCaps) {
    if (uint8_t(k.plain) == c) return k.scan;
    if (uint8_t(k.shifted) == c) {
      if (shifted) *shifted = true;
      return k.scan;
    }
  }
  return 0;
}

// Where an extended key with Ctrl sits on the keyboard (its make code for port 60h).
uint8_t ExtendedMakeCode(uint8_t scan) {
  struct Pair {
    uint8_t scan, make;
  };
  constexpr Pair kCtrlKeys[] = {{0x84, 0x49}, {0x76, 0x51}, {0x77, 0x47},
                                {0x75, 0x4F}, {0x73, 0x4B}, {0x74, 0x4D}};
  for (const Pair& p : kCtrlKeys)
    if (p.scan == scan) return p.make;
  return scan < 0x80 ? scan : 0;
}

Script::Step MakeStep(Script::Step::Kind kind) {
  Script::Step s{};
  s.kind = kind;
  return s;
}

Script::Step KeyStep(const KeyEvent& k) {
  Script::Step s = MakeStep(Script::Step::KeyStep);
  s.key = k;
  return s;
}

}  // namespace

Script& Script::Key(uint8_t ascii, uint8_t shift, uint8_t scan) {
  KeyEvent k;
  k.ascii = ascii;
  uint8_t derived_shift = 0;
  uint8_t derived_scan = 0;
  bool known_control = false;
  for (const ControlKey& c : kControlKeys) {
    if (c.ascii == ascii) {
      derived_scan = c.scan;
      derived_shift = c.shift;
      known_control = true;
    }
  }
  if (!known_control && ascii >= 0x01 && ascii <= 0x1A) {
    derived_scan = UsScan(uint8_t('a' + ascii - 1), nullptr);
    derived_shift = key::kCtrl;
  } else if (!known_control) {
    bool shifted = false;
    derived_scan = UsScan(ascii, &shifted);
    if (shifted) derived_shift = key::kLeftShift;
  }
  k.scan = scan != 0 ? scan : derived_scan;
  k.shift = shift != kDerive ? shift : derived_shift;
  k.port60 = k.scan;
  steps.push_back(KeyStep(k));
  return *this;
}

Script& Script::Text(std::string_view text) {
  for (char c : text) Key(uint8_t(c));
  return *this;
}

Script& Script::Extended(uint8_t scan, uint8_t shift) {
  KeyEvent k;
  k.ascii = 0;
  k.scan = scan;
  k.shift = shift;
  k.port60 = ExtendedMakeCode(scan);
  steps.push_back(KeyStep(k));
  return *this;
}

Script& Script::Chord(char letter_or_digit) {
  uint8_t c = uint8_t(std::tolower(uint8_t(letter_or_digit)));
  KeyEvent k;
  k.ascii = std::isalpha(c) ? uint8_t(c & 0x1F) : 0;
  k.scan = UsScan(c, nullptr);
  k.shift = key::kCtrl | key::kLeftShift;
  k.port60 = k.scan;
  steps.push_back(KeyStep(k));
  return *this;
}

Script& Script::Mouse(int column, int row, uint16_t buttons) {
  Step s = MakeStep(Step::MouseStep);
  s.column = column;
  s.row = row;
  s.buttons = buttons;
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::Wheel(int column, int row, int notches) {
  Step s = MakeStep(Step::WheelStep);
  s.column = column;
  s.row = row;
  s.notches = notches;
  steps.push_back(s);
  return *this;
}

Script& Script::Wait(int milliseconds) {
  Step s = MakeStep(Step::WaitStep);
  s.milliseconds = milliseconds;
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::Then(std::function<void()> check) {
  Step s = MakeStep(Step::ThenStep);
  s.check = std::move(check);
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::Break() {
  steps.push_back(MakeStep(Step::BreakStep));
  return *this;
}

}  // namespace scripted
