// Terminal keys (as libtermkey decodes them) to BIOS keys, and mouse reports to held
// buttons.
#include <gtest/gtest.h>

#include <cstring>

#include "machine/terminal/key_decoding.h"

namespace {

using machine::KeyEvent;
using machine::terminal::DecodedKey;
using machine::terminal::DecodeKey;

constexpr int S = TERMKEY_KEYMOD_SHIFT, C = TERMKEY_KEYMOD_CTRL, A = TERMKEY_KEYMOD_ALT;

// Clears the whole structure first, so the fields not set here, the utf8 text among them, are
// zero. The decoder therefore has to work from the code point and the modifiers alone.
TermKeyKey Character(long codepoint, int modifiers = 0) {
  TermKeyKey key;
  std::memset(&key, 0, sizeof key);
  key.type = TERMKEY_TYPE_UNICODE;
  key.code.codepoint = codepoint;
  key.modifiers = modifiers;
  return key;
}

// Builds on Character for the cleared structure and the modifiers, then replaces the type. The
// code is a union, so the type has to agree with the member set last.
TermKeyKey Symbol(TermKeySym sym, int modifiers = 0) {
  TermKeyKey key = Character(0, modifiers);
  key.type = TERMKEY_TYPE_KEYSYM;
  key.code.sym = sym;
  return key;
}

TermKeyKey Function(int number, int modifiers = 0) {
  TermKeyKey key = Character(0, modifiers);
  key.type = TERMKEY_TYPE_FUNCTION;
  key.code.number = number;
  return key;
}

// The scan code and the port 60h value are separate because the BIOS changes the first for some
// chords while the keyboard sends the plain make code. Shift+F1 is scan 54h but 3Bh at the port,
// and Alt+1 is scan 78h but 02h at the port.
struct Case {
  const char* what;
  TermKeyKey key;
  KeyEvent expected;  // ascii, scan, shift flags, port 60h
};

// The shift flags are 02h for Shift, 04h for Ctrl and 08h for Alt. A terminal often sends just the
// resulting character, so Shift is inferred from it: "A" without modifiers gives flag 02h, the
// same as "a" with Shift reported. Ctrl+Enter and Ctrl+J share the ascii code 0Ah and are told
// apart by their scan codes, 1Ch and 24h.
TEST(TermKeyDecoding, KeysGiveTheirBiosCodes) {
  const Case cases[] = {
      {"a", Character('a'), {0x61, 0x1E, 0x00, 0x1E}},
      {"A implies Shift", Character('A'), {0x41, 0x1E, 0x02, 0x1E}},
      {"a with Shift reported", Character('a', S), {0x41, 0x1E, 0x02, 0x1E}},
      {"1", Character('1'), {0x31, 0x02, 0x00, 0x02}},
      {"! implies Shift", Character('!'), {0x21, 0x02, 0x02, 0x02}},
      {") implies Shift", Character(')'), {0x29, 0x0B, 0x02, 0x0B}},
      {"?", Character('?'), {0x3F, 0x35, 0x00, 0x35}},
      {"space", Character(' '), {0x20, 0x39, 0x00, 0x39}},
      {"Enter", Symbol(TERMKEY_SYM_ENTER), {0x0D, 0x1C, 0x00, 0x1C}},
      {"keypad Enter", Symbol(TERMKEY_SYM_KPENTER), {0x0D, 0x1C, 0x00, 0x1C}},
      {"Ctrl+Enter", Symbol(TERMKEY_SYM_ENTER, C), {0x0A, 0x1C, 0x04, 0x1C}},
      {"Ctrl+J", Character('j', C), {0x0A, 0x24, 0x04, 0x24}},
      {"Esc", Symbol(TERMKEY_SYM_ESCAPE), {0x1B, 0x01, 0x00, 0x01}},
      {"Tab", Symbol(TERMKEY_SYM_TAB), {0x09, 0x0F, 0x00, 0x0F}},
      {"Shift+Tab (CSI Z) is no chord", Symbol(TERMKEY_SYM_TAB, S), {0x00, 0x0F, 0x02, 0x0F}},
      {"Shift+Enter is no chord", Symbol(TERMKEY_SYM_ENTER, S), {0x0D, 0x1C, 0x02, 0x1C}},
      {"Backspace", Symbol(TERMKEY_SYM_BACKSPACE), {0x08, 0x0E, 0x00, 0x0E}},
      {"Ctrl+Backspace", Symbol(TERMKEY_SYM_BACKSPACE, C), {0x7F, 0x0E, 0x04, 0x0E}},
      {"Ctrl+A", Character('a', C), {0x01, 0x1E, 0x04, 0x1E}},
      {"Ctrl+C is a key", Character('c', C), {0x03, 0x2E, 0x04, 0x2E}},
      {"Ctrl+D", Character('d', C), {0x04, 0x20, 0x04, 0x20}},
      {"Ctrl+F", Character('f', C), {0x06, 0x21, 0x04, 0x21}},
      {"Ctrl+U", Character('u', C), {0x15, 0x16, 0x04, 0x16}},
      {"Ctrl+6 (byte 1Eh)", Character('^', C), {0x1E, 0x07, 0x04, 0x07}},
      {"F1", Function(1), {0x00, 0x3B, 0x00, 0x3B}},
      {"Shift+F1", Function(1, S), {0x00, 0x54, 0x02, 0x3B}},
      {"F12", Function(12), {0x00, 0x86, 0x00, 0x58}},
      {"Up", Symbol(TERMKEY_SYM_UP), {0x00, 0x48, 0x00, 0x48}},
      {"Down", Symbol(TERMKEY_SYM_DOWN), {0x00, 0x50, 0x00, 0x50}},
      {"Left", Symbol(TERMKEY_SYM_LEFT), {0x00, 0x4B, 0x00, 0x4B}},
      {"Right", Symbol(TERMKEY_SYM_RIGHT), {0x00, 0x4D, 0x00, 0x4D}},
      {"Home", Symbol(TERMKEY_SYM_HOME), {0x00, 0x47, 0x00, 0x47}},
      {"Home as Find", Symbol(TERMKEY_SYM_FIND), {0x00, 0x47, 0x00, 0x47}},
      {"End", Symbol(TERMKEY_SYM_END), {0x00, 0x4F, 0x00, 0x4F}},
      {"PgUp", Symbol(TERMKEY_SYM_PAGEUP), {0x00, 0x49, 0x00, 0x49}},
      {"PgDn", Symbol(TERMKEY_SYM_PAGEDOWN), {0x00, 0x51, 0x00, 0x51}},
      {"Del", Symbol(TERMKEY_SYM_DELETE), {0x00, 0x53, 0x00, 0x53}},
      {"Shift+Up", Symbol(TERMKEY_SYM_UP, S), {0x00, 0x48, 0x02, 0x48}},
      {"Ctrl+PgUp", Symbol(TERMKEY_SYM_PAGEUP, C), {0x00, 0x84, 0x04, 0x49}},
      {"Ctrl+PgDn", Symbol(TERMKEY_SYM_PAGEDOWN, C), {0x00, 0x76, 0x04, 0x51}},
      {"Ctrl+Home", Symbol(TERMKEY_SYM_HOME, C), {0x00, 0x77, 0x04, 0x47}},
      {"Alt+S", Character('s', A), {0x00, 0x1F, 0x08, 0x1F}},
      {"Alt+F", Character('f', A), {0x00, 0x21, 0x08, 0x21}},
      {"Alt+C", Character('c', A), {0x00, 0x2E, 0x08, 0x2E}},
      {"Alt+H", Character('h', A), {0x00, 0x23, 0x08, 0x23}},
      {"Alt+1", Character('1', A), {0x00, 0x78, 0x08, 0x02}},
      {"Alt+0", Character('0', A), {0x00, 0x81, 0x08, 0x0B}},
      {"Alt+Up", Symbol(TERMKEY_SYM_UP, A), {0x00, 0x98, 0x08, 0x48}},
      {"keypad 7", Symbol(TERMKEY_SYM_KP7), {0x37, 0x08, 0x00, 0x08}},
      {"e acute", Character(0xE9), {0x82, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    DecodedKey decoded = DecodeKey(c.key);
    // The key's fields are compared only once the kind is known to be a key. A failure here ends
    // the test, and the label tells which row it was.
    ASSERT_EQ(decoded.kind, DecodedKey::kKey) << c.what;
    EXPECT_EQ(decoded.key.ascii, c.expected.ascii) << c.what;
    EXPECT_EQ(decoded.key.scan, c.expected.scan) << c.what;
    EXPECT_EQ(decoded.key.shift, c.expected.shift) << c.what;
    EXPECT_EQ(decoded.key.port60, c.expected.port60) << c.what;
    // No row in this table may be repeated; a count of two belongs to the Alt+Esc case below.
    EXPECT_EQ(decoded.times, 1) << c.what;
  }
}

// ESC ESC, two quick presses of Esc, comes from the decoder as Alt+Esc: it gives two Escs.
TEST(TermKeyDecoding, EscEscIsTwoPressesOfEsc) {
  DecodedKey decoded = DecodeKey(Symbol(TERMKEY_SYM_ESCAPE, A));
  ASSERT_EQ(decoded.kind, DecodedKey::kKey);
  EXPECT_EQ(decoded.times, 2);
  EXPECT_EQ(decoded.key.ascii, 0x1B);
  EXPECT_EQ(decoded.key.scan, 0x01);
  // Alt has to be dropped from the flags, as it came from the first Esc byte and not from a held
  // key.
  EXPECT_EQ(decoded.key.shift, 0x00);
}

// Every form in which a terminal delivers the Ctrl+Shift chord of a letter or digit gives
// Ctrl and Shift with the physical key's make code at port 60h.
TEST(TermKeyDecoding, CtrlShiftChordsInEveryForm) {
  // Only the flags and the make code are compared, so the ascii and scan codes of these chords are
  // left open by this test.
  struct Chord {
    const char* what;
    TermKeyKey key;
    uint8_t port60;
  };
  const Chord cases[] = {
      {"CSI 97;6u", Character('a', C | S), 0x1E},
      {"CSI 65;6u", Character('A', C | S), 0x1E},
      {"capital with Ctrl only", Character('Z', C), 0x2C},
      {"Ctrl+Shift+M as CSI 27;6;77~", Character('M', C | S), 0x32},
      {"Ctrl+Shift+I as CSI 105;6u", Character('i', C | S), 0x17},
      {"Ctrl+Shift+1 as 1", Character('1', C | S), 0x02},
      {"Ctrl+Shift+1 as !", Character('!', C | S), 0x02},
      {"Ctrl+Shift+1 as ! with Ctrl", Character('!', C), 0x02},
      {"Ctrl+Shift+0 as )", Character(')', C | S), 0x0B},
  };
  for (const Chord& c : cases) {
    DecodedKey decoded = DecodeKey(c.key);
    ASSERT_EQ(decoded.kind, DecodedKey::kKey) << c.what;
    // 06h is Shift (02h) together with Ctrl (04h). It is expected even for rows that report Ctrl
    // alone, where the capital "Z" or the "!" has to supply the Shift.
    EXPECT_EQ(decoded.key.shift, 0x06) << c.what;
    EXPECT_EQ(decoded.key.port60, c.port60) << c.what;
  }
}

TEST(TermKeyDecoding, QuitKeyIsCtrlBreakAndUnknownKeysAreDropped) {
  EXPECT_EQ(DecodeKey(Character('\\', C)).kind, DecodedKey::kBreak);
  const TermKeyKey dropped[] = {
      Character(0x20AC),            // no code page 437 code
      Character('1', C),            // Ctrl+1 types nothing on a PC
      Function(20),                 // no such key
      Symbol(TERMKEY_SYM_UNKNOWN),  //
      Symbol(TERMKEY_SYM_SUSPEND),  //
  };
  for (const TermKeyKey& key : dropped) EXPECT_EQ(DecodeKey(key).kind, DecodedKey::kNothing);
  // Only the type differs from an empty character key. Mouse and position reports travel through
  // the same structure, and DecodeKey must turn them away by type instead of reading their code as
  // a character.
  TermKeyKey mouse = Character(0);
  mouse.type = TERMKEY_TYPE_MOUSE;
  EXPECT_EQ(DecodeKey(mouse).kind, DecodedKey::kNothing);
  TermKeyKey position = Character(0);
  position.type = TERMKEY_TYPE_POSITION;
  EXPECT_EQ(DecodeKey(position).kind, DecodedKey::kNothing);
}

// Each row of keys has consecutive scan codes, so the first code plus the index gives the expected
// value. "0" is the tenth key of the row that starts at 02h, hence 02h + 9 = 0Bh, and "P" is 10h +
// 9 = 19h.
TEST(TermKeyDecoding, UsLayoutScanCodes) {
  const char* rows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2C};
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; rows[r][i]; ++i) {
      uint8_t c = uint8_t(rows[r][i]);
      EXPECT_EQ(machine::terminal::UsScanCode(c), first[r] + i) << char(c);
      // Adding 20h gives the lower case of a letter, which must share its key. Digits are left out
      // because the sum lands on another key: "1" (31h) would become "Q" (51h).
      if (c >= 'A') {
        EXPECT_EQ(machine::terminal::UsScanCode(uint8_t(c + 0x20)), first[r] + i);
      }
    }
  }
}

// Held mouse buttons through a run of reports: press, drag, release, and the motion without
// buttons that libtermkey reports as a release of button 0.
TEST(TermKeyDecoding, MouseButtonsFollowTheReports) {
  using machine::terminal::MouseButtonsAfter;
  struct Step {
    TermKeyMouseEvent event;
    int button;
    uint16_t held_after;
  };
  const Step steps[] = {
      {TERMKEY_MOUSE_PRESS, 1, 0x01},    // left down
      {TERMKEY_MOUSE_DRAG, 1, 0x01},     // moving with it
      {TERMKEY_MOUSE_PRESS, 3, 0x03},    // right down too
      {TERMKEY_MOUSE_RELEASE, 1, 0x02},  // left up
      {TERMKEY_MOUSE_PRESS, 2, 0x06},    // middle down
      {TERMKEY_MOUSE_PRESS, 4, 0x06},    // the wheel holds nothing
      {TERMKEY_MOUSE_RELEASE, 0, 0x00},  // a move with no button: nothing is down
      {TERMKEY_MOUSE_DRAG, 3, 0x02},     // a drag says its button is down
      {TERMKEY_MOUSE_UNKNOWN, 0, 0x02},
  };
  uint16_t held = 0;
  for (const Step& s : steps) {
    held = MouseButtonsAfter(held, s.event, s.button);
    EXPECT_EQ(held, s.held_after) << "event " << s.event << " button " << s.button;
  }
  // The wheel is buttons 4 (up) and 5 (down), one notch a press.
  using machine::terminal::WheelNotch;
  EXPECT_EQ(WheelNotch(TERMKEY_MOUSE_PRESS, 4), -1);
  EXPECT_EQ(WheelNotch(TERMKEY_MOUSE_PRESS, 5), 1);
  EXPECT_EQ(WheelNotch(TERMKEY_MOUSE_RELEASE, 5), 0);
  EXPECT_EQ(WheelNotch(TERMKEY_MOUSE_PRESS, 1), 0);
}

}  // namespace

namespace {

// A character with the high bit set, typed alone, is Alt with its letter; among other keys
// (a paste) it stays the character it is (its code page 437 code, or nothing).
TEST(TermKeyDecoding, HighBitLettersTypedAloneAreAlt) {
  struct Row {
    long codepoint;
    bool alone;
    int modifiers;
    KeyEvent expected;
  };
  const Row rows[] = {
      {0xE1, true, 0, {0x00, 0x1E, 0x08, 0x1E}},  // a
      {0xE3, true, 0, {0x00, 0x2E, 0x08, 0x2E}},  // c
      {0xFA, true, 0, {0x00, 0x2C, 0x08, 0x2C}},  // z
      {0xC1, true, 0, {0x00, 0x1E, 0x0A, 0x1E}},  // A: Alt and Shift
      {0xDA, true, 0, {0x00, 0x2C, 0x0A, 0x2C}},  // Z
      {0xE0, true, 0, {0x85, 0x00, 0x00, 0x00}},  // outside the letters: the character
      {0xFB, true, 0, {0x96, 0x00, 0x00, 0x00}},
      {0xE1, false, 0, {0xA0, 0x00, 0x00, 0x00}},  // pasted: the character
      {0xE1, true, A, {0xA0, 0x00, 0x08, 0x00}},   // Alt already: the character with Alt
  };
  for (const Row& r : rows) {
    DecodedKey d = DecodeKey(Character(r.codepoint, r.modifiers), r.alone);
    ASSERT_EQ(d.kind, DecodedKey::kKey) << std::hex << r.codepoint;
    EXPECT_EQ(d.key.ascii, r.expected.ascii) << std::hex << r.codepoint << " " << r.alone;
    EXPECT_EQ(d.key.scan, r.expected.scan) << std::hex << r.codepoint << " " << r.alone;
    EXPECT_EQ(d.key.shift, r.expected.shift) << std::hex << r.codepoint << " " << r.alone;
    EXPECT_EQ(d.key.port60, r.expected.port60) << std::hex << r.codepoint << " " << r.alone;
  }
  EXPECT_EQ(DecodeKey(Character(0xE3)).kind, DecodedKey::kNothing);  // not alone: no CP437 code
}

}  // namespace

namespace {

// Under the kitty keyboard protocol the keypad's keys that type no text come as CSI u with
// numbers of their own (with Num Lock on, keypad Enter carries its bit among the modifiers):
// from the terminal's bytes through libtermkey, each is the key it stands for.
TEST(TermKeyDecoding, KittyKeypadNumbersAreTheirKeys) {
  struct Row {
    const char* bytes;
    DecodedKey::Kind kind;
    KeyEvent expected;
  };
  const Row rows[] = {
      {"\x1b[57414u", DecodedKey::kKey, {0x0D, 0x1C, 0x00, 0x1C}},      // keypad Enter
      {"\x1b[57414;129u", DecodedKey::kKey, {0x0D, 0x1C, 0x00, 0x1C}},  // ... with Num Lock
      {"\x1b[57414;5u", DecodedKey::kKey, {0x0A, 0x1C, 0x04, 0x1C}},    // Ctrl+keypad Enter
      {"\x1b[57419u", DecodedKey::kKey, {0x00, 0x48, 0x00, 0x48}},      // keypad Up
      {"\x1b[57420u", DecodedKey::kKey, {0x00, 0x50, 0x00, 0x50}},      // keypad Down
      {"\x1b[57417;5u", DecodedKey::kKey, {0x00, 0x73, 0x04, 0x4B}},    // Ctrl+keypad Left
      {"\x1b[57421;5u", DecodedKey::kKey, {0x00, 0x84, 0x04, 0x49}},    // Ctrl+keypad PgUp
      {"\x1b[57424u", DecodedKey::kKey, {0x00, 0x4F, 0x00, 0x4F}},      // keypad End
      {"\x1b[57426u", DecodedKey::kKey, {0x00, 0x53, 0x00, 0x53}},      // keypad Del
      {"\x1b[57400u", DecodedKey::kKey, {0x31, 0x02, 0x00, 0x02}},      // keypad 1
      {"\x1b[57413u", DecodedKey::kKey, {0x2B, 0x0D, 0x00, 0x0D}},      // keypad +
      {"\x1b[57398u", DecodedKey::kNothing, {}},                        // F35, before them
      {"\x1b[57428u", DecodedKey::kNothing, {}},                        // a media key, after
  };
  TermKey* reader =
      termkey_new_abstract("xterm-256color", TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOTERMIOS |
                                                 TERMKEY_FLAG_NOSTART | TERMKEY_FLAG_CONVERTKP);
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(termkey_start(reader));
  for (const Row& r : rows) {
    termkey_push_bytes(reader, r.bytes, std::strlen(r.bytes));
    TermKeyKey key;
    ASSERT_EQ(termkey_getkey_force(reader, &key), TERMKEY_RES_KEY) << r.bytes + 1;
    DecodedKey d = DecodeKey(key, true);
    ASSERT_EQ(d.kind, r.kind) << r.bytes + 1;
    EXPECT_EQ(d.key.ascii, r.expected.ascii) << r.bytes + 1;
    EXPECT_EQ(d.key.scan, r.expected.scan) << r.bytes + 1;
    EXPECT_EQ(d.key.shift, r.expected.shift) << r.bytes + 1;
    EXPECT_EQ(d.key.port60, r.expected.port60) << r.bytes + 1;
  }
  termkey_destroy(reader);
}

}  // namespace
