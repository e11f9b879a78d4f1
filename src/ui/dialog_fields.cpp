// Typing always inserts; there is no Delete key and no overwrite mode. The hex field keeps
// its text in groups of two digits and a blank, so the cursor hops over the blanks.
#include "ui/dialog_fields.h"

#include <string_view>

#include "platform/formatting.h"
#include "platform/screen.h"
#include "ui/keys.h"

namespace {

constexpr int kHexGroup = 3;  // two digits and a blank
constexpr int kHexBlankPlace = 2;
constexpr char kHexPlaceholder[] = "?? ";

using Accepts = bool (*)(uint8_t upper);

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

bool NameChar(uint8_t c) {
  return (c >= '?' && c <= '}') || IsDigit(c) || c == '$' || c == '*' || c == '.' || c == ':';
}

bool SizeChar(uint8_t c) {
  return IsDigit(c) || c == ' ' || c == '<' || c == '=' || c == '>';
}

bool TimeChar(uint8_t c) {
  return SizeChar(c) || c == '-' || c == '/' || c == ':';
}

bool HexDigit(uint8_t c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F');
}

// Left, Right, Home and End; the other two-code keys do nothing.
void MoveCursor(const std::string& text, uint8_t& cursor, uint8_t code) {
  if (code == keys::kLeft && cursor > 0) --cursor;
  if (code == keys::kRight && cursor < text.size()) ++cursor;
  if (code == keys::kHome) cursor = 0;
  if (code == keys::kEnd) cursor = uint8_t(text.size());
}

void CommonStep(std::string& text, int max_length, uint8_t& cursor, uint8_t code, bool extended,
                Accepts accepts) {
  if (extended) return MoveCursor(text, cursor, code);
  if (code == keys::kNoKey) return;
  if (code == keys::kBackspace) {
    if (cursor > 0) text.erase(--cursor, 1);
    return;
  }
  if (accepts(UpperAscii(code)) && int(text.size()) < max_length)
    text.insert(cursor++, 1, char(code));
}

bool OnBlank(uint8_t cursor) {
  return cursor % kHexGroup == kHexBlankPlace;
}

}  // namespace

void EditNameField(std::string& text, int max_length, uint8_t& cursor, uint8_t code,
                   bool extended) {
  CommonStep(text, max_length, cursor, code, extended, NameChar);
}

void EditSizeField(std::string& text, int max_length, uint8_t& cursor, uint8_t code,
                   bool extended) {
  CommonStep(text, max_length, cursor, code, extended, SizeChar);
}

void EditTimeField(std::string& text, int max_length, uint8_t& cursor, uint8_t code,
                   bool extended) {
  CommonStep(text, max_length, cursor, code, extended, TimeChar);
}

void EditHexField(std::string& text, int max_length, uint8_t& cursor, uint8_t code, bool extended) {
  if (cursor > text.size()) cursor = uint8_t(text.size());
  if (extended) {
    if (code == keys::kLeft && cursor > 0) {
      --cursor;
      if (OnBlank(cursor) && cursor > 0) --cursor;
    } else if (code == keys::kRight && cursor < text.size()) {
      ++cursor;
      // A group that lost its blank ends the text early: the cursor stays inside it.
      if (OnBlank(cursor) && cursor < text.size()) ++cursor;
    } else {
      MoveCursor(text, cursor, code);
    }
    return;
  }
  if (code == keys::kNoKey) return;
  if (code == keys::kBackspace) {
    if (cursor == 0) return;
    text.erase(--cursor, 1);
    if (OnBlank(cursor)) text.erase(--cursor, 1);
    return;
  }
  uint8_t upper = UpperAscii(code);
  if (int(text.size()) >= max_length) return;
  if (HexDigit(upper)) {
    text.insert(cursor++, 1, char(upper));
    if (OnBlank(cursor)) text.insert(cursor++, 1, ' ');
  } else if (upper == '?') {
    text.insert(cursor, kHexPlaceholder);
    cursor = uint8_t(cursor + kHexGroup);
  }
}

int BandRow() {
  return ScreenRows / 2;
}

int OptionRow() {
  return BandRow() + 1;
}

namespace {

void LineRun(int column, int count) {
  WriteAtColour(column, OptionRow(), kBandColour, std::string(count, char(kLineChar)));
}

void OptionText(int column, std::string_view text) {
  WriteAtColour(column, OptionRow(), kOptionColour, text);
}

constexpr int kCaseColumn = 2, kHexColumn = 17, kScanColumn = 59, kSubDirsColumn = 73;
constexpr int kIndicatorRun = 5;

}  // namespace

void DrawCaseOption(bool on) {
  if (on)
    OptionText(kCaseColumn, "Case Sensitive");
  else
    LineRun(kCaseColumn, 14);
}

// Both texts end in the same column, so the line run drawn first wipes what a longer text
// left there.
void DrawHexOption(bool on) {
  LineRun(kHexColumn, kIndicatorRun);
  if (on)
    OptionText(kHexColumn + 2, "Hex");
  else
    OptionText(kHexColumn, "ASCII");
}

void DrawScanOption(bool selected_only) {
  LineRun(kScanColumn, kIndicatorRun);
  if (selected_only)
    OptionText(kScanColumn, "Scan Selected ");
  else
    OptionText(kScanColumn + kIndicatorRun, "Scan All ");
}

void DrawSubDirsOption(bool on) {
  OptionText(kSubDirsColumn, on ? "SubDirs" : "Current");
}
