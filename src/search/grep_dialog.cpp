// The Grep dialog. Both fields are edited by the shared edit steps; the Text field holds hex
// text (two digits and a blank per byte) while Hex is on. Only the histories outlive a run.
#include "search/grep_dialog.h"

#include <algorithm>
#include <string_view>

#include "config/histories.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "platform/crt.h"
#include "platform/formatting.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/status_row.h"
#include "search/grep_scanner.h"
#include "search/pattern_finder.h"
#include "search/search_band.h"
#include "ui/dialog_fields.h"
#include "ui/dialog_loop.h"
#include "ui/help_viewer.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/list_view.h"

namespace {

// Collects a search request through two text fields and four switches, then hands it to the Grep
// scanner. Each key first changes options or the active field, next goes to the edit step, and
// then the fields are redrawn. All this state sits in one GrepRequest that lives for one run of
// the dialog. The Text field holds either plain characters or hex text, and the hex switch decides
// how it is edited, which history it uses and whether it is converted back before the scan.
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kAnyByteMark = '?';

enum Field { kWildField = 1, kTextField = 2 };

// The cursor is a zero-based offset into the active field only, so whatever changes the active
// field or replaces its text must set it again.
struct GrepRequest {
  std::string wild = "*";
  std::string text;
  int active = kTextField;
  uint8_t cursor = 0;
  bool sub_dirs = true;
  bool scan_selected = false;
  bool case_sensitive = false;
  bool hex = false;
};

// With BandRow() at 12, Wild is on row 11 and Text on row 12, under the line that DrawBand puts on
// row 10.
int FieldRow(int field) {
  return field == kWildField ? BandRow() - 1 : BandRow();
}

std::string& ActiveText(GrepRequest& g) {
  return g.active == kWildField ? g.wild : g.text;
}

// Hex and plain texts have separate histories, so a recalled entry is already in the form the
// field holds.
int TextHistory(const GrepRequest& g) {
  return g.hex ? kGrepHexKind : kGrepAsciiKind;
}

void DrawBand() {
  std::string line(kBandWidth, char(kLineChar));
  WriteAtColour(1, BandRow() - 2, kBandColour, line);
  WriteAtColour(1, OptionRow(), kBandColour, line);
  WriteAtColour(kLabelColumn, FieldRow(kWildField), kLabelColour, "Wild:");
  WriteAtColour(kLabelColumn, FieldRow(kTextField), kLabelColour, "Text:");
}

// A field longer than the band (hex text of a long word) shows what fits, the text cursor
// at most in the last column.
void DrawFields(const GrepRequest& g) {
  crt::GotoXY(std::min(kFieldColumn + g.cursor, kBandWidth), FieldRow(g.active));
  WriteAtColour(kFieldColumn, FieldRow(kWildField), kFieldColour,
                PadRight(LeftPart(g.wild, kFieldWidth), kFieldWidth));
  WriteAtColour(kFieldColumn, FieldRow(kTextField), kFieldColour,
                PadRight(LeftPart(g.text, kFieldWidth), kFieldWidth));
  DrawCaseOption(g.case_sensitive);
  DrawHexOption(g.hex);
  DrawScanOption(g.scan_selected);
  DrawSubDirsOption(g.sub_dirs);
}

// The Text field is converted even while Wild is active, but the cursor then stays, as it belongs
// to Wild. With Text active, "A" becomes "41 " and the cursor goes to 3.
void ToggleHex(GrepRequest& g) {
  g.hex = !g.hex;
  if (g.hex)
    TextToHex(g.text);
  else
    HexToText(g.text);
  if (g.active == kTextField) g.cursor = uint8_t(g.text.size());
}

void PickHistory(GrepRequest& g) {
  int kind = g.active == kWildField ? kWildcardKind : TextHistory(g);
  std::string& text = ActiveText(g);
  text = PickFromHistory(kind, text, kFieldColumn, FieldRow(g.active));
  g.cursor = uint8_t(text.size());
}

void TwoCodeKey(GrepRequest& g, uint8_t code) {
  switch (code) {
    case keys::kF1:
      ShowHelp(g.hex ? kGrepHexHelpTopic : kGrepTextHelpTopic);
      break;
    case keys::kAltS:
      g.sub_dirs = !g.sub_dirs;
      break;
    case keys::kAltF:
      g.scan_selected = !g.scan_selected;
      break;
    case keys::kAltC:
      g.case_sensitive = !g.case_sensitive;
      break;
    case keys::kAltH:
      ToggleHex(g);
      break;
    case keys::kUp:
    case keys::kDown:
      PickHistory(g);
      break;
    default:
      break;
  }
}

// Runs after the key's own action, so the field and the hex state are the new ones: after Tab the
// edit step gets the field just entered.
void EditActive(GrepRequest& g, const DialogKey& key) {
  std::string& text = ActiveText(g);
  if (g.active == kTextField && g.hex)
    EditHexField(text, kFieldWidth, g.cursor, key.code, key.extended);
  else
    EditNameField(text, kFieldWidth, g.cursor, key.code, key.extended);
}

// One key; true when it ends the dialog (Enter or Esc).
bool HandleKey(GrepRequest& g, const DialogKey& key) {
  bool done = false;
  if (key.extended) {
    TwoCodeKey(g, key.code);
  } else if (key.code == keys::kTab) {
    g.active = g.active == kWildField ? kTextField : kWildField;
    g.cursor = uint8_t(ActiveText(g).size());
  } else if (key.code == keys::kEnter || key.code == keys::kEsc) {
    done = true;
  }
  EditActive(g, key);
  DrawFields(g);
  return done;
}

void RunSearch(GrepRequest& g, int32_t& top, int32_t& cursor) {
  AddToHistory(kWildcardKind, g.wild);
  // Must come before the conversion below, so that the hex history receives hex text and not raw
  // bytes.
  AddToHistory(TextHistory(g), g.text);
  ClearListForSearch();
  if (g.hex) HexToText(g.text);
  // The case option applies to hex bytes too: with it off, 61h also finds 41h. An empty text
  // matches any file that yields at least one byte.
  GrepScan(g.wild, g.text, g.sub_dirs, g.scan_selected, g.case_sensitive);
  top = 0;
  cursor = 0;
}

}  // namespace

void GrepDialog(int32_t& top, int32_t& cursor) {
  HideMouse();
  TextColour = kBandColour;
  DrawBand();
  GrepRequest g;
  // This and the next line replace the defaults of GrepRequest, before DrawFields first shows the
  // options.
  g.sub_dirs = !ListIsSearchResult;
  g.scan_selected = TaggedCount > 0;
  ShowStatus(kGrepPrompt);
  DrawFields(g);
  // Esc skips RunSearch, so the histories, the list, top and cursor stay as they were.
  if (RunSearchBand([&](const DialogKey& key) { return HandleKey(g, key); }))
    RunSearch(g, top, cursor);
  crt::GotoXY(1, 1);
  ShowMouse();
}

// "Az" becomes "41 7A ". The blank after the last byte keeps the length a multiple of three, as
// HexToText expects.
void TextToHex(std::string& text) {
  std::string hex;
  hex.reserve(text.size() * 3);
  for (char c : text) {
    uint8_t b = uint8_t(c);
    hex += kHexDigits[b >> 4];
    hex += kHexDigits[b & 0x0F];
    hex += ' ';
  }
  text = hex;
}

void HexToText(std::string& text) {
  while (text.size() % 3 != 0) text += ' ';
  std::string bytes;
  for (size_t p = 0; p < text.size(); p += 3) {
    // The hex field's whole-byte placeholder: the scanner's any-byte mark.
    if (text[p] == kAnyByteMark && text[p + 1] == kAnyByteMark)
      bytes += char(kAnyByte);
    else
      bytes += char(HexPairValue(text[p], text[p + 1]));
  }
  text = bytes;
}

// "7A" gives 7 * 16 + 10 = 122. Lower-case digits count as 0, so "7a" gives 112.
uint8_t HexPairValue(char high, char low) {
  auto value = [](char c) -> uint8_t {
    if (c >= '0' && c <= '9') return uint8_t(c - '0');
    if (c >= 'A' && c <= 'F') return uint8_t(c - 'A' + 10);
    return 0;
  };
  return uint8_t(value(high) * 16 + value(low));
}
