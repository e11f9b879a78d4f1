// Code page 437, the PC's character set: the glyph of every code (the control range
// included, as the video hardware draws it) and the way back from Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace machine {

char32_t Cp437ToUnicode(uint8_t code);  // code 0 gives U+0020 (drawn blank)
int UnicodeToCp437(char32_t ch);        // -1 when code page 437 lacks the character
char Cp437ToAscii(uint8_t code);        // nearest plain ASCII glyph, for non-UTF-8 locales

// UTF-8 text to code page 437, character by character; a character the code page lacks
// (and any invalid UTF-8 byte) becomes '_'.
std::string Utf8ToCp437(std::string_view utf8);
std::string Cp437ToUtf8(std::string_view cp437);

}  // namespace machine
