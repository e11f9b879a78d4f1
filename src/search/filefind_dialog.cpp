// The FileFind dialog. The three modes keep their texts while the dialog is open, so that
// switching shows each mode's text as it was left; only the current mode's text is searched.
#include "search/filefind_dialog.h"

#include <string>

#include "config/histories.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "platform/crt.h"
#include "platform/formatting.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/status_row.h"
#include "search/filefind_criteria.h"
#include "search/filefind_scanner.h"
#include "search/search_band.h"
#include "ui/dialog_fields.h"
#include "ui/dialog_loop.h"
#include "ui/help_viewer.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/list_view.h"

namespace {

// Turns the keys typed in the band into one search of the list. HandleKey acts on mode and option
// keys, then gives the same key to the mode's edit step and redraws the field. When the loop
// reports a search, RunSearch records the text, clears the list, parses the text into a criterion
// and starts the scan. The mode number ties these steps together: it picks the table row, the text
// and the criterion's kind.
constexpr int kModes = 3;

using EditStep = void (*)(std::string&, int, uint8_t&, uint8_t, bool);

// What differs between the modes.
struct Mode {
  const char* label;
  const char* prompt;
  int history;
  EditStep edit;
};
// Row order must follow the values of FindKind, because BuildCriterion casts the row number to it,
// and the help topics counted from kFileFindHelpTopic: row 2 is FindKind::Time and topic 4.
const Mode kModeTable[kModes] = {
    {"Wild:", kFileFindWildPrompt, kWildcardKind, EditNameField},
    {"Size:", kFileFindSizePrompt, kSizeRangeKind, EditSizeField},
    {"Time:", kFileFindTimePrompt, kTimeRangeKind, EditTimeField},
};

struct FindRequest {
  int mode = 0;
  std::string text[kModes];
  uint8_t cursor = 0;
  bool sub_dirs = true;
  bool scan_selected = false;
};

std::string& Text(FindRequest& f) {
  return f.text[f.mode];
}

// The band's lines, the mode's label and its message on the status row.
void DrawBand(const FindRequest& f) {
  std::string line(kBandWidth, char(kLineChar));
  WriteAtColour(1, BandRow() - 1, kBandColour, line);
  WriteAtColour(1, OptionRow(), kBandColour, line);
  WriteAtColour(kLabelColumn, BandRow(), kLabelColour, kModeTable[f.mode].label);
  ShowStatus(kModeTable[f.mode].prompt);
}

// Padding to the full width wipes what a longer text left behind. WriteAtColour stores cells
// directly without moving the text cursor, so the cursor can be placed first.
void DrawField(FindRequest& f) {
  crt::GotoXY(kFieldColumn + f.cursor, BandRow());
  WriteAtColour(kFieldColumn, BandRow(), kFieldColour,
                PadRight(LeftPart(Text(f), kFieldWidth), kFieldWidth));
  DrawScanOption(f.scan_selected);
  DrawSubDirsOption(f.sub_dirs);
}

// The mode is set before anything else because DrawBand and Text both read it.
void SwitchMode(FindRequest& f, int mode) {
  f.mode = mode;
  DrawBand(f);
  f.cursor = uint8_t(Text(f).size());
}

void TwoCodeKey(FindRequest& f, uint8_t code) {
  switch (code) {
    case keys::kF1:
      ShowHelp(int16_t(kFileFindHelpTopic + f.mode));
      break;
    case keys::kAltS:
      f.sub_dirs = !f.sub_dirs;
      break;
    case keys::kAltF:
      f.scan_selected = !f.scan_selected;
      break;
    case keys::kUp:
    case keys::kDown:
      Text(f) = PickFromHistory(kModeTable[f.mode].history, Text(f), kFieldColumn, BandRow());
      f.cursor = uint8_t(Text(f).size());
      break;
    default:
      break;
  }
}

// One key; true when it ends the dialog (Enter or Esc).
bool HandleKey(FindRequest& f, const DialogKey& key) {
  bool done = false;
  if (key.extended) {
    TwoCodeKey(f, key.code);
  } else if (key.code == keys::kCtrlF) {
    SwitchMode(f, 0);
  } else if (key.code == keys::kCtrlS) {
    SwitchMode(f, 1);
  } else if (key.code == keys::kCtrlT) {
    SwitchMode(f, 2);
  } else if (key.code == keys::kEnter || key.code == keys::kEsc) {
    done = true;
  }
  // Runs for handled keys too, Enter and Esc included. After a mode switch it is the new mode's
  // step, working on the new mode's text.
  kModeTable[f.mode].edit(Text(f), kFieldWidth, f.cursor, key.code, key.extended);
  DrawField(f);
  return done;
}

// Ranges of the other kinds keep their open defaults. In size mode ">=100" gives low 99 and no
// upper bound, so a file of 100 bytes lies inside.
FindCriterion BuildCriterion(FindRequest& f) {
  FindCriterion c;
  c.kind = FindKind(f.mode);
  if (c.kind == FindKind::Wildcard) c.wildcard = Text(f);
  if (c.kind == FindKind::Size) c.size = ParseSizeRange(Text(f));
  if (c.kind == FindKind::Time) c.time = ParseTimeRange(Text(f));
  return c;
}

void RunSearch(FindRequest& f, int32_t& top, int32_t& cursor) {
  AddToHistory(kModeTable[f.mode].history, Text(f));
  ClearListForSearch();
  FileFindScan(BuildCriterion(f), f.sub_dirs, f.scan_selected);
  // Positions in the old list mean nothing after the scan; without a search the caller's values
  // stay untouched.
  top = 0;
  cursor = 0;
}

}  // namespace

void FileFindDialog(int32_t& top, int32_t& cursor) {
  HideMouse();
  TextColour = kBandColour;
  FindRequest f;
  f.sub_dirs = !ListIsSearchResult;
  f.scan_selected = TaggedCount > 0;
  DrawBand(f);
  DrawField(f);
  if (RunSearchBand([&](const DialogKey& key) { return HandleKey(f, key); }))
    RunSearch(f, top, cursor);
  crt::GotoXY(1, 1);
  ShowMouse();
}
