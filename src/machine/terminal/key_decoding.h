// Terminal keys as a PC keyboard reports them. libtermkey turns the terminal's byte
// sequences (plain bytes, ESC-prefixed Alt, xterm's CSI 27;mod;key~ and CSI key;mod u) into
// a key with modifiers; this turns that key into what the BIOS puts in its buffer: the ASCII
// code (0 for an extended key), the scan code, the shift flags and the make code of the
// physical key that port 60h shows. Codes follow the US layout of scan-code set 1 and the
// enhanced keyboard's BIOS tables (Ctrl+Home 77h, Alt+S 1Fh, Ctrl+PgUp 84h, ...).
//
// Terminals cannot report Shift on its own, so an upper-case letter or a shifted digit
// symbol means Shift was held. Ctrl+Shift+letter comes as a letter with both modifiers
// (modifyOtherKeys or CSI u), Ctrl+Shift+1 as "1" or "!" with modifiers: each becomes the
// Ctrl+Shift chord of that physical key. tmux sends Ctrl+Shift+M and Ctrl+Shift+I as
// Shift+Enter and Shift+Tab, which a user presses by reflex: those stay the plain shifted
// keys (which select nothing), so the chords of I and M come only in the letter forms.
#pragma once

#include <termkey.h>

#include <cstdint>

#include "machine/code_page.h"
#include "machine/host.h"

namespace machine::terminal {

// BIOS shift flags.
constexpr uint8_t kLeftShiftFlag = 0x02, kCtrlFlag = 0x04, kAltFlag = 0x08;

// Make codes of the keys named below.
namespace make {
constexpr uint8_t kEsc = 0x01, kTwo = 0x03, kSix = 0x07, kMinus = 0x0C, kBackspace = 0x0E,
                  kTab = 0x0F, kLeftBracket = 0x1A, kRightBracket = 0x1B, kEnter = 0x1C,
                  kSpace = 0x39, kF1 = 0x3B, kF11 = 0x57, kF12 = 0x58;
}

// Make code of the US-layout key that types an ASCII character (0: no such key).
constexpr uint8_t UsScanCode(uint8_t ascii) {
  struct Row {
    const char* plain;
    const char* shifted;
    uint8_t first;
  };
  constexpr Row kRows[] = {
      {"1234567890-=", "!@#$%^&*()_+", 0x02},
      {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
      {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
      {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
  };
  for (const Row& row : kRows) {
    for (int i = 0; row.plain[i]; ++i) {
      if (uint8_t(row.plain[i]) == ascii || uint8_t(row.shifted[i]) == ascii) {
        return uint8_t(row.first + i);
      }
    }
  }
  switch (ascii) {
    case ' ':
      return make::kSpace;
    case 0x08:
      return make::kBackspace;
    case 0x09:
      return make::kTab;
    case 0x0D:
      return make::kEnter;
    case 0x1B:
      return make::kEsc;
    default:
      return 0;
  }
}

// An upper-case letter or one of the ten shifted digit symbols: typed with Shift held.
constexpr bool TypedWithShift(uint8_t ascii) {
  if (ascii >= 'A' && ascii <= 'Z') return true;
  for (const char* s = "!@#$%^&*()"; *s; ++s) {
    if (uint8_t(*s) == ascii) return true;
  }
  return false;
}

// The digit whose key types a shifted digit symbol ('!' gives '1'); other characters as
// they are.
constexpr uint8_t DigitOfShiftedSymbol(uint8_t ascii) {
  constexpr const char* kSymbols = ")!@#$%^&*(";
  for (int d = 0; d < 10; ++d) {
    if (uint8_t(kSymbols[d]) == ascii) return uint8_t('0' + d);
  }
  return ascii;
}

struct DecodedKey {
  enum Kind { kNothing, kKey, kBreak } kind = kNothing;
  KeyEvent key{};
  int times = 1;  // how often the key goes into the BIOS buffer
};

namespace key_decoding_detail {

struct Modifiers {
  bool shift, ctrl, alt;
  uint8_t Flags() const {
    return uint8_t((shift ? kLeftShiftFlag : 0) | (ctrl ? kCtrlFlag : 0) | (alt ? kAltFlag : 0));
  }
};

constexpr DecodedKey Key(uint8_t ascii, uint8_t scan, uint8_t shift, uint8_t port60) {
  return DecodedKey{DecodedKey::kKey, KeyEvent{ascii, scan, shift, port60}};
}

// The Ctrl+Shift chord of a letter or digit key.
constexpr DecodedKey Chord(uint8_t ascii, uint8_t make_code, bool alt) {
  return Key(ascii, make_code, uint8_t(kCtrlFlag | kLeftShiftFlag | (alt ? kAltFlag : 0)),
             make_code);
}

inline DecodedKey DecodeCharacter(long codepoint, Modifiers m) {
  if (codepoint >= 0x80 || codepoint < 0x20) {
    // A character of another layout: its code page 437 code, no scan code.
    int code = codepoint >= 0x80 ? UnicodeToCp437(char32_t(codepoint)) : -1;
    if (code < 0x80) return {};
    return Key(uint8_t(code), 0, m.Flags(), 0);
  }
  uint8_t c = uint8_t(codepoint);
  if (c == 0x7F) return {};
  bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  uint8_t upper = (c >= 'a' && c <= 'z') ? uint8_t(c - 0x20) : c;
  uint8_t digit = DigitOfShiftedSymbol(c);
  bool digit_key = digit >= '0' && digit <= '9';
  uint8_t scan = UsScanCode(c);
  bool shifted = m.shift || TypedWithShift(c);

  if (m.ctrl) {
    if (c == '\\' || c == '|') return DecodedKey{DecodedKey::kBreak, {}};
    // The control bytes 1Eh and 00h come back as Ctrl+^ and Ctrl+@ whichever way they were
    // typed, so those two imply no Shift.
    if (!m.shift && (c == '^' || c == '@')) shifted = false;
    if (shifted && letter) return Chord(uint8_t(upper - 0x40), scan, m.alt);
    if (shifted && digit_key) return Chord(digit, scan, m.alt);
    uint8_t flags = m.Flags();
    if (letter)
      return m.alt ? Key(0, scan, flags, scan) : Key(uint8_t(upper - 0x40), scan, flags, scan);
    switch (c) {
      case ' ':
        return Key(' ', make::kSpace, flags, make::kSpace);
      case '2':
      case '@':
        return Key(0, make::kTwo, flags, make::kTwo);
      case '6':
      case '^':
        return Key(0x1E, make::kSix, flags, make::kSix);
      case '-':
      case '_':
        return Key(0x1F, make::kMinus, flags, make::kMinus);
      case '[':
        return Key(0x1B, make::kLeftBracket, flags, make::kLeftBracket);
      case ']':
        return Key(0x1D, make::kRightBracket, flags, make::kRightBracket);
      default:
        return {};
    }
  }
  if (m.alt) {
    uint8_t flags = uint8_t(m.Flags() | (shifted ? kLeftShiftFlag : 0));
    if (c == ' ') return Key(' ', make::kSpace, flags, make::kSpace);
    if (c >= '0' && c <= '9') {
      uint8_t code = c == '0' ? 0x81 : uint8_t(0x77 + (c - '0'));
      return Key(0, code, flags, scan);
    }
    if (c == '-') return Key(0, 0x82, flags, scan);
    if (c == '=') return Key(0, 0x83, flags, scan);
    if (scan == 0) return {};
    return Key(0, scan, flags, scan);
  }
  // A terminal that reports Shift with a lower-case letter means the capital.
  if (m.shift && letter) c = upper;
  return Key(c, scan, shifted ? kLeftShiftFlag : 0, scan);
}

// A key of the editing and cursor block: its make code and its codes with Ctrl and Alt.
struct BlockKey {
  TermKeySym sym;
  uint8_t make, with_ctrl, with_alt;
};
constexpr BlockKey kBlockKeys[] = {
    {TERMKEY_SYM_UP, 0x48, 0x8D, 0x98},     {TERMKEY_SYM_DOWN, 0x50, 0x91, 0xA0},
    {TERMKEY_SYM_LEFT, 0x4B, 0x73, 0x9B},   {TERMKEY_SYM_RIGHT, 0x4D, 0x74, 0x9D},
    {TERMKEY_SYM_HOME, 0x47, 0x77, 0x97},   {TERMKEY_SYM_FIND, 0x47, 0x77, 0x97},
    {TERMKEY_SYM_END, 0x4F, 0x75, 0x9F},    {TERMKEY_SYM_SELECT, 0x4F, 0x75, 0x9F},
    {TERMKEY_SYM_PAGEUP, 0x49, 0x84, 0x99}, {TERMKEY_SYM_PAGEDOWN, 0x51, 0x76, 0xA1},
    {TERMKEY_SYM_INSERT, 0x52, 0x92, 0xA2}, {TERMKEY_SYM_DELETE, 0x53, 0x93, 0xA3},
    {TERMKEY_SYM_BEGIN, 0x4C, 0x8F, 0x4C},
};

// Keypad keys a terminal reports by name: the characters they type.
struct KeypadKey {
  TermKeySym sym;
  char ascii;
};
constexpr KeypadKey kKeypadKeys[] = {
    {TERMKEY_SYM_KP0, '0'},      {TERMKEY_SYM_KP1, '1'},      {TERMKEY_SYM_KP2, '2'},
    {TERMKEY_SYM_KP3, '3'},      {TERMKEY_SYM_KP4, '4'},      {TERMKEY_SYM_KP5, '5'},
    {TERMKEY_SYM_KP6, '6'},      {TERMKEY_SYM_KP7, '7'},      {TERMKEY_SYM_KP8, '8'},
    {TERMKEY_SYM_KP9, '9'},      {TERMKEY_SYM_KPPLUS, '+'},   {TERMKEY_SYM_KPMINUS, '-'},
    {TERMKEY_SYM_KPMULT, '*'},   {TERMKEY_SYM_KPDIV, '/'},    {TERMKEY_SYM_KPCOMMA, ','},
    {TERMKEY_SYM_KPPERIOD, '.'}, {TERMKEY_SYM_KPEQUALS, '='},
};

// The kitty keyboard protocol reports the keypad's keys that type no text (all of them
// with Num Lock off, and keypad Enter) as CSI u with numbers of their own, from 57399 for
// keypad 0 to 57427 for keypad 5 with Num Lock off; libtermkey hands those numbers on as
// characters of the private use area. They are the keys they stand for.
constexpr long kKittyKeypadFirst = 57399;
constexpr TermKeySym kKittyKeypad[] = {
    TERMKEY_SYM_KP0,      TERMKEY_SYM_KP1,     TERMKEY_SYM_KP2,      TERMKEY_SYM_KP3,
    TERMKEY_SYM_KP4,      TERMKEY_SYM_KP5,     TERMKEY_SYM_KP6,      TERMKEY_SYM_KP7,
    TERMKEY_SYM_KP8,      TERMKEY_SYM_KP9,     TERMKEY_SYM_KPPERIOD, TERMKEY_SYM_KPDIV,
    TERMKEY_SYM_KPMULT,   TERMKEY_SYM_KPMINUS, TERMKEY_SYM_KPPLUS,   TERMKEY_SYM_KPENTER,
    TERMKEY_SYM_KPEQUALS, TERMKEY_SYM_KPCOMMA, TERMKEY_SYM_LEFT,     TERMKEY_SYM_RIGHT,
    TERMKEY_SYM_UP,       TERMKEY_SYM_DOWN,    TERMKEY_SYM_PAGEUP,   TERMKEY_SYM_PAGEDOWN,
    TERMKEY_SYM_HOME,     TERMKEY_SYM_END,     TERMKEY_SYM_INSERT,   TERMKEY_SYM_DELETE,
    TERMKEY_SYM_BEGIN,
};

// The keypad key of a kitty keypad number; TERMKEY_SYM_NONE for any other character.
constexpr TermKeySym KittyKeypadKey(long codepoint) {
  long i = codepoint - kKittyKeypadFirst;
  constexpr long kCount = long(sizeof kKittyKeypad / sizeof kKittyKeypad[0]);
  return i >= 0 && i < kCount ? kKittyKeypad[i] : TERMKEY_SYM_NONE;
}

inline DecodedKey DecodeSymbol(TermKeySym sym, Modifiers m) {
  uint8_t flags = m.Flags();
  bool shift_only = m.shift && !m.ctrl && !m.alt;
  switch (sym) {
    case TERMKEY_SYM_ENTER:
    case TERMKEY_SYM_KPENTER:
      if (m.ctrl) return Key(0x0A, make::kEnter, flags, make::kEnter);
      if (m.alt) return Key(0, make::kEnter, flags, make::kEnter);
      return Key(0x0D, make::kEnter, flags, make::kEnter);
    case TERMKEY_SYM_TAB:
      if (shift_only) return Key(0, make::kTab, flags, make::kTab);  // BIOS 0F00h
      if (m.ctrl) return Key(0, 0x94, flags, make::kTab);
      if (m.alt) return Key(0, 0xA5, flags, make::kTab);
      return Key(0x09, make::kTab, flags, make::kTab);
    case TERMKEY_SYM_BACKSPACE:
    case TERMKEY_SYM_DEL:
      if (m.ctrl) return Key(0x7F, make::kBackspace, flags, make::kBackspace);
      if (m.alt) return Key(0, make::kBackspace, flags, make::kBackspace);
      return Key(0x08, make::kBackspace, flags, make::kBackspace);
    case TERMKEY_SYM_ESCAPE: {
      // Two quick presses of Esc arrive as ESC ESC, which reads as Alt+Esc; a DOS program
      // never sees Alt+Esc (Windows keeps it), so it stands for the two presses it was.
      DecodedKey esc = Key(0x1B, make::kEsc, 0, make::kEsc);
      if (m.alt && !m.ctrl && !m.shift) {
        esc.times = 2;
        return esc;
      }
      return Key(0x1B, make::kEsc, flags, make::kEsc);
    }
    case TERMKEY_SYM_SPACE:
      return DecodeCharacter(' ', m);
    default:
      break;
  }
  for (const BlockKey& k : kBlockKeys) {
    if (k.sym != sym) continue;
    uint8_t code = m.alt ? k.with_alt : m.ctrl ? k.with_ctrl : k.make;
    return Key(0, code, flags, k.make);
  }
  for (const KeypadKey& k : kKeypadKeys) {
    if (k.sym == sym) return DecodeCharacter(k.ascii, m);
  }
  return {};
}

// F1-F10 are 3Bh-44h, with Shift 54h-5Dh, Ctrl 5Eh-67h, Alt 68h-71h; F11 and F12 have codes
// of their own.
inline DecodedKey DecodeFunctionKey(int number, Modifiers m) {
  uint8_t flags = m.Flags();
  if (number >= 1 && number <= 10) {
    uint8_t make_code = uint8_t(make::kF1 + number - 1);
    uint8_t code = m.alt     ? uint8_t(0x67 + number)
                   : m.ctrl  ? uint8_t(0x5D + number)
                   : m.shift ? uint8_t(0x53 + number)
                             : make_code;
    return Key(0, code, flags, make_code);
  }
  if (number == 11 || number == 12) {
    int k = number - 11;
    uint8_t make_code = k ? make::kF12 : make::kF11;
    uint8_t code = uint8_t((m.alt ? 0x8B : m.ctrl ? 0x89 : m.shift ? 0x87 : 0x85) + k);
    return Key(0, code, flags, make_code);
  }
  return {};
}

}  // namespace key_decoding_detail

// The letter that a character with the high bit set stands for: xterm's default meta sends
// Alt+c as c + 80h, which arrives as "ã" in tmux and GNU screen. No field of the program
// takes characters above 7Fh, so such a character typed alone is Alt with the letter;
// 0 for any other character.
constexpr uint8_t MetaLetter(long codepoint) {
  bool lower = codepoint >= 0xE1 && codepoint <= 0xFA,
       upper = codepoint >= 0xC1 && codepoint <= 0xDA;
  return lower || upper ? uint8_t(codepoint - 0x80) : 0;
}

// The BIOS key of one decoded terminal key; Ctrl+\ (the terminal's quit key) is Ctrl+Break.
// alone: the key came by itself, not among others of one read (typed, not pasted).
inline DecodedKey DecodeKey(const TermKeyKey& key, bool alone = false) {
  using namespace key_decoding_detail;
  Modifiers m{(key.modifiers & TERMKEY_KEYMOD_SHIFT) != 0,
              (key.modifiers & TERMKEY_KEYMOD_CTRL) != 0,
              (key.modifiers & TERMKEY_KEYMOD_ALT) != 0};
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      if (TermKeySym keypad = KittyKeypadKey(key.code.codepoint); keypad != TERMKEY_SYM_NONE)
        return DecodeSymbol(keypad, m);
      if (uint8_t letter = MetaLetter(key.code.codepoint); alone && letter && key.modifiers == 0)
        return DecodeCharacter(letter, Modifiers{false, false, true});
      return DecodeCharacter(key.code.codepoint, m);
    case TERMKEY_TYPE_KEYSYM:
      return DecodeSymbol(key.code.sym, m);
    case TERMKEY_TYPE_FUNCTION:
      return DecodeFunctionKey(key.code.number, m);
    default:
      return {};  // mouse reports are decoded apart; position and mode reports are ignored
  }
}

// Mouse buttons as the driver reports them: bit 0 left, bit 1 right, bit 2 middle.
// libtermkey numbers them 1 left, 2 middle, 3 right (4 and up: the wheel).
constexpr uint16_t MouseButtonBit(int termkey_button) {
  switch (termkey_button) {
    case 1:
      return 0x01;
    case 2:
      return 0x04;
    case 3:
      return 0x02;
    default:
      return 0;
  }
}

// A wheel report: libtermkey's buttons 4 and 5 are a notch up and down (-1, +1); 0 for any
// other report.
constexpr int WheelNotch(TermKeyMouseEvent event, int button) {
  if (event != TERMKEY_MOUSE_PRESS) return 0;
  return button == 4 ? -1 : button == 5 ? 1 : 0;
}

// The buttons held after a mouse report. A press or drag holds its button, a release lets
// it go. A motion with no button down comes as a release of button 0: it means no button is
// down at all, which also mends a release the terminal never sent.
constexpr uint16_t MouseButtonsAfter(uint16_t held, TermKeyMouseEvent event, int button) {
  uint16_t bit = MouseButtonBit(button);
  switch (event) {
    case TERMKEY_MOUSE_PRESS:
    case TERMKEY_MOUSE_DRAG:
      return uint16_t(held | bit);
    case TERMKEY_MOUSE_RELEASE:
      return button == 0 ? uint16_t(0) : uint16_t(held & ~bit);
    default:
      return held;
  }
}

}  // namespace machine::terminal
