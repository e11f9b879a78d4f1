// Code page 437: the glyph of every code, the way back from Unicode, the ASCII fallback and
// the UTF-8 conversions used for file names and the window title.
#include <gtest/gtest.h>

#include <set>

#include "machine/code_page.h"

namespace {

// Codes below 20h stand for their pictures and not for control characters: 0Dh is a note, not a
// carriage return. Code 0 shows as a blank, just like 20h.
TEST(CodePage, GlyphsOfSampleCodes) {
  struct Case {
    uint8_t code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'},
      {0x10, U'\u25BA'}, {0x13, U'\u203C'}, {0x14, U'\u00B6'}, {0x18, U'\u2191'}, {0x1B, U'\u2190'},
      {0x1C, U'\u221F'}, {0x1E, U'\u25B2'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},
      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'},
      {0xBA, U'\u2551'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'},
      {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine::Cp437ToUnicode(c.code), c.glyph) << "code " << int(c.code);
  }
}

TEST(CodePage, EveryCodeHasItsOwnGlyphAndComesBack) {
  std::set<char32_t> seen;
  // Code 0 is left out because it shares its blank with 20h: the insert would fail, and the way
  // back could give only one of the two. FFh may stay, since its no-break space is a separate
  // character.
  for (int code = 1; code < 256; ++code) {
    char32_t glyph = machine::Cp437ToUnicode(uint8_t(code));
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph of code " << code << " used twice";
    EXPECT_GE(glyph, U' ') << "code " << code << " has no visible glyph";
    EXPECT_EQ(machine::UnicodeToCp437(glyph), code);
  }
}

TEST(CodePage, UnicodeWithoutCodeOrWithAnAlias) {
  struct Case {
    char32_t ch;
    int code;
  };
  // Control characters map to the code of the same number, and -1 means that the page has no
  // match. The Greek beta and mu are one-way aliases: E1h and E6h turn back into the sharp s and
  // the micro sign.
  const Case cases[] = {
      {U'\0', 0},        {U'\x01', 0x01}, {U'\x7F', 0x7F}, {U'\u03B2', 0xE1},
      {U'\u03BC', 0xE6}, {U'\u20AC', -1}, {U'\u00E3', -1}, {U'\U0001F600', -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine::UnicodeToCp437(c.ch), c.code) << "U+" << std::hex << uint32_t(c.ch);
  }
}

TEST(CodePage, AsciiFallbackIsPrintableForEveryCode) {
  for (int code = 0; code < 256; ++code) {
    char c = machine::Cp437ToAscii(uint8_t(code));
    // The two bounds also catch bytes above 7Fh: they are negative where char is signed and too
    // large where it is not.
    EXPECT_GE(c, ' ') << "code " << code;
    EXPECT_LT(c, 0x7F) << "code " << code;
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(c, char(code));
    }
  }
  struct Case {
    uint8_t code;
    char ascii;
  };
  // Single and double lines share one character and corners become "+", so the fallback cannot be
  // turned back into codes.
  const Case cases[] = {{0x00, ' '}, {0x1E, '^'}, {0x1F, 'v'}, {0x82, 'e'},
                        {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'}, {0xCD, '-'},
                        {0xC9, '+'}, {0xBC, '+'}, {0xDB, '#'}, {0xFF, ' '}};
  for (const Case& c : cases) EXPECT_EQ(machine::Cp437ToAscii(c.code), c.ascii);
}

TEST(CodePage, Utf8Conversions) {
  struct Case {
    std::string utf8;
    std::string cp437;
  };
  // A valid character outside the page costs one "_" however many bytes it has, while a malformed
  // sequence costs one per byte: the euro sign gives "_", but the three surrogate bytes give
  // "___". Decoding resumes at the next byte, so the "b" after FFh survives.
  const Case cases[] = {
      {"plain.txt", "plain.txt"},
      {"caf\xC3\xA9", "caf\x82"},                // é
      {"\xE2\x95\x94\xE2\x95\x90", "\xC9\xCD"},  // box corner and line
      {"\xE2\x82\xAC", "_"},                     // the euro sign is not in the page
      {"a\xFF"
       "b",
       "a_b"},                      // an invalid byte
      {"\xC3", "_"},                // a cut sequence
      {"\xC0\xAF", "__"},           // an overlong slash
      {"\xED\xA0\x80", "___"},      // a surrogate
      {"\xF0\x9F\x98\x80!", "_!"},  // outside the page
  };
  for (const Case& c : cases) EXPECT_EQ(machine::Utf8ToCp437(c.utf8), c.cp437) << c.utf8;

  EXPECT_EQ(machine::Cp437ToUtf8("caf\x82"), "caf\xC3\xA9");
  // Codes below 20h are written as their glyphs, here three bytes each, and not as raw control
  // bytes.
  EXPECT_EQ(machine::Cp437ToUtf8("\x1E\x1F"), "\xE2\x96\xB2\xE2\x96\xBC");
  std::string all;
  // Code 0 is skipped here too, since its glyph is the blank that belongs to 20h.
  for (int code = 1; code < 256; ++code) all += char(code);
  EXPECT_EQ(machine::Utf8ToCp437(machine::Cp437ToUtf8(all)), all);
}

}  // namespace
