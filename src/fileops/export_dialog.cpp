// ExportDialog. The field starts as ".txt" with the cursor before it, so typing a base name
// gives a name with that extension, while ".txt" alone stands for no file: the clipboard
// only. The field shows ".txt" only once a key has been handled. Any other name turns the
// "Clipboard" option into "File&Clip"; Alt+C puts it back, with the name reset. From the
// drive list a name without a drive goes beside the program ("@"), since the drive list has
// no directory of its own. The mouse is hidden and not polled while the band is up.
#include "fileops/export_dialog.h"

#include <string>

#include "config/histories.h"
#include "config/ini_file.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "filelist/listing.h"
#include "fileops/export_list.h"
#include "platform/crt.h"
#include "platform/formatting.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/status_row.h"
#include "ui/dialog_fields.h"
#include "ui/dialog_loop.h"
#include "ui/help_viewer.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/list_view.h"

namespace {

constexpr int kSelectedColumn = 56, kAllFilesColumn = 61, kClipboardColumn = 71;
constexpr int kSelectedLineRun = 5;
constexpr char kNoFileName[] = ".txt";  // stands for no file: the clipboard only
constexpr char kBesideProgram = '@';
constexpr char kNotWhole[] = "File not written completely: ";

struct ExportState {
  std::string name = kNoFileName;
  uint8_t cursor = 0;
  bool ClipboardOnly = true;
  bool SelectedOnly = false;
  bool accepted = false;
};

void ClearField() {
  WriteAtColour(kFieldColumn, BandRow(), kFieldColour, std::string(kFieldWidth, ' '));
}

void DrawField(const std::string& name) {
  WriteAtColour(kFieldColumn, BandRow(), kFieldColour, PadRight(name, kFieldWidth));
}

void DrawIndicators(const ExportState& s) {
  int row = OptionRow();
  WriteAtColour(kAllFilesColumn, row, kOptionColour, "All Files");
  if (s.SelectedOnly)
    WriteAtColour(kSelectedColumn, row, kOptionColour, "Selected");
  else
    WriteAtColour(kSelectedColumn, row, kBandColour,
                  std::string(kSelectedLineRun, char(kLineChar)));
  WriteAtColour(kClipboardColumn, row, kOptionColour, s.ClipboardOnly ? "Clipboard" : "File&Clip");
}

void OpenBand(ExportState& s) {
  HideMouse();
  TextColour = kBandColour;
  std::string line(kBandWidth, char(kLineChar));
  WriteAtColour(1, BandRow() - 1, kBandColour, line);
  WriteAtColour(1, BandRow() + 1, kBandColour, line);
  WriteAtColour(1, BandRow(), kLabelColour, "File:");
  ShowStatus("Export List: Enter Filename.");
  ShowTextCursor();
  crt::GotoXY(kFieldColumn, BandRow());
  ClearField();
  s.SelectedOnly = TaggedCount > 0;
  DrawIndicators(s);
}

DialogStep HandleKey(ExportState& s, const DialogKey& key) {
  bool done = false, blank = false;
  if (key.extended) {
    switch (key.code) {
      case keys::kF1:
        ShowHelp(kExportHelpTopic);
        break;
      case keys::kAltC:
        s.ClipboardOnly = !s.ClipboardOnly;
        s.name = kNoFileName;
        s.cursor = 0;
        ClearField();
        blank = true;  // the reset name is not shown until the next key
        break;
      case keys::kAltS:
        s.SelectedOnly = !s.SelectedOnly;
        break;
      case keys::kUp:
      case keys::kDown:
        // A history slot holds up to 79 characters; the field takes 75.
        s.name = PickFromHistory(kExportFileKind, s.name, kFieldColumn, BandRow())
                     .substr(0, kFieldWidth);
        s.cursor = uint8_t(s.name.size());
        break;
      default:
        break;
    }
  } else if (key.code == keys::kEnter || key.code == keys::kEsc) {
    done = true;
    s.accepted = key.code == keys::kEnter;
  }
  EditNameField(s.name, kFieldWidth, s.cursor, key.code, key.extended);
  if (UpperCase(s.name) != UpperCase(kNoFileName)) s.ClipboardOnly = false;
  crt::GotoXY(kFieldColumn + s.cursor, BandRow());
  if (!done && !blank) DrawField(s.name);
  DrawIndicators(s);
  return done ? DialogStep::Close : DialogStep::Continue;
}

// What the export did, for the status row once the list is shown again: a file not written
// whole above all, else what went to the clipboard and which file was written.
std::string ExportNote(const ExportResult& r) {
  if (r.file && !r.whole) return kNotWhole + r.file_name;
  std::string file = r.file ? "list written to " + r.file_name : "";
  if (!r.clipboard) return "No clipboard could be reached" + (r.file ? "; " + file : "") + ".";
  std::string note = DecimalText(r.clipboard_lines) +
                     (r.clipboard_lines == 1 ? " path" : " paths") + " copied to the clipboard";
  return note + (r.file ? ", " + file : "") + ".";
}

// Enter: the name as the user meant it, into the history, then the export and a new listing.
void Export(ExportState& s) {
  std::string name = s.name;
  if (UpperCase(name) == UpperCase(kNoFileName)) name.clear();
  // A name that already says where it goes (its own "@", as the history keeps the names
  // given here) keeps it.
  bool placed = name.find(':') != std::string::npos || (!name.empty() && name[0] == kBesideProgram);
  if (ListIsDrives && !placed) name = kBesideProgram + name;
  AddToHistory(kExportFileKind, name);
  if (!name.empty() && name.front() == kBesideProgram) name = BesideProgram(name.substr(1));
  ExportResult result = WriteList(name, s.ClipboardOnly, s.SelectedOnly);
  if (ListIsDrives)
    ListDrives(true, false);
  else
    ListCurrentDirectory();
  HoldStatusNotice(ExportNote(result));
  DrawList(EntryCount + 1, EntryCount);
  HideMouse();
}

}  // namespace

void ExportDialog() {
  ExportState s;
  OpenBand(s);
  RunDialogLoop([&](const DialogKey& key) { return HandleKey(s, key); });
  HideTextCursor();
  if (s.accepted) Export(s);
  crt::GotoXY(1, 1);
  ShowMouse();
}
