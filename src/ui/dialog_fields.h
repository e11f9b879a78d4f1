// The pieces the input dialogs share: the edit step that applies one key to a field's text
// and cursor, in four variants by the characters they take, and the option indicators drawn
// on the band's bottom line.
#pragma once

#include <cstdint>
#include <string>

constexpr int kFieldColumn = 6;          // where every dialog field starts
constexpr int kFieldWidth = 75;          // and the most it holds
constexpr uint8_t kBandColour = 0x4E;    // band lines and cleared indicators
constexpr uint8_t kOptionColour = 0x4F;  // indicator texts
constexpr uint8_t kLineChar = 0xC4;
constexpr uint8_t kLabelColour = 0x0F;  // the fields' labels
constexpr uint8_t kFieldColour = 0x07;  // the fields' texts
constexpr int kLabelColumn = 1;
constexpr int kBandWidth = 80;  // the band's lines run across the whole screen

// Each edit step takes the key's code and whether it is the second code of a two-code key;
// an ordinary code of 255 is "no key" and changes nothing.
void EditNameField(std::string& text, int max_length, uint8_t& cursor, uint8_t code, bool extended);
void EditHexField(std::string& text, int max_length, uint8_t& cursor, uint8_t code, bool extended);
void EditSizeField(std::string& text, int max_length, uint8_t& cursor, uint8_t code, bool extended);
void EditTimeField(std::string& text, int max_length, uint8_t& cursor, uint8_t code, bool extended);

// The band's (last) field row, the middle of the screen, and the option indicators below it.
int BandRow();
int OptionRow();
void DrawCaseOption(bool on);
void DrawHexOption(bool on);
void DrawScanOption(bool selected_only);
void DrawSubDirsOption(bool on);
