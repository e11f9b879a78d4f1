// The Grep dialog: a band over the middle of the list with the file wildcard and the text
// (or hex bytes) to find, and four options; Enter runs the Grep scanner, Esc changes nothing.
#pragma once

#include <cstdint>
#include <string>

constexpr int16_t kGrepHexHelpTopic = 5;
constexpr int16_t kGrepTextHelpTopic = 6;
constexpr char kGrepPrompt[] = "Grep: Enter text to find";

// Runs the dialog; after a search both are 0.
void GrepDialog(int32_t& top, int32_t& cursor);
// Each character as two upper-case hex digits and a blank.
void TextToHex(std::string& text);
// Hex text back to the bytes it stands for, three characters to a byte; "??" is the byte
// 3Fh, which the scanner takes as any byte.
void HexToText(std::string& text);
// 0-9 and A-F count as their values, anything else as 0.
uint8_t HexPairValue(char high, char low);
