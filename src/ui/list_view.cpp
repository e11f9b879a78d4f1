// The list view. Every call redraws all it owns straight into video memory; the terminal
// underneath sends only the cells that changed, so a cursor move costs two rows on the wire.
#include "ui/list_view.h"

#include <algorithm>
#include <string>

#include "config/settings.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "filelist/list_shortfall.h"
#include "platform/formatting.h"
#include "platform/long_name_layer.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/status_row.h"
#include "platform/windowing.h"

namespace {

constexpr char kProductName[] = "Siftwise";
constexpr int kRowWidth = 80;

constexpr uint8_t kHeaderColour = 0x70;
constexpr int kCursorBackground = 1;  // blue
constexpr int kRowBackground = 0;     // black

// Fields of an entry row, in the order they are written (later ones overwrite earlier).
constexpr int kTagColumn = 1;
constexpr char kTagMark[] = "\xF9";  // small centred dot
constexpr int kTagForeground = 11;
// The name field spans columns 2 to 75 and so lies under the time at 59 and the date at 66, which
// leaves 57 characters of a name in front of the time.
constexpr int kNameColumn = 2, kNameWidth = 74;
constexpr int kContainerForeground = 15;
constexpr int kFileForeground = 7;
constexpr int kSizeColumn = 76, kSizeWidth = 4;
constexpr int kSizeForeground = 10;
constexpr int kDateColumn = 66;
constexpr int kDateForeground = 4;
constexpr int kTimeColumn = 59;
constexpr int kTimeForeground = 12;

constexpr uint8_t kArrowColour = 0x0F;
constexpr char kUpArrow[] = "\x1E", kDownArrow[] = "\x1F";
constexpr uint8_t kThumbColour = 0x07, kTrackColour = 0x08;
constexpr char kThumb[] = "\xDB", kTrack[] = "\xB0";

constexpr uint8_t kStatusColour = 0x70, kStatusLabelColour = 0x74;
constexpr int kDirsLabelColumn = 2, kDirsColumn = 7;
constexpr int kFilesLabelColumn = 12, kFilesColumn = 18;
constexpr int kSelectedLabelColumn = 23, kSelectedColumn = 32;
constexpr int kTotalLabelColumn = 70, kTotalColumn = 76;

std::string status_notice;

// Changes only the foreground, so the background that DrawEntryRow sets once carries through all
// fields of the row.
void WriteField(int column, int row, int foreground, std::string_view text) {
  SetForeground(foreground);
  WriteAt(column, row, text);
}

void DrawHeader(const FileEntry& e) {
  std::string path = FieldText(e.DisplayPath);
  // One row only: a longer path shows its end, which names the place.
  std::string text = path == kRootParentPath ? LeftPart(Settings.ComputerName, kRowWidth)
                                             : EndPart(path, kRowWidth);
  MouseGuard guard(1, kHeaderRow, kRowWidth, kHeaderRow);
  WriteAtColour(1, kHeaderRow, kHeaderColour, PadRight(text, kRowWidth));
}

// The name has to go before the time and the date, because its padding would blank them if it were
// written later.
void DrawEntryRow(const FileEntry& e, int row, bool selected) {
  SetBackground(selected ? kCursorBackground : kRowBackground);
  bool container = (e.Attr & kContainerBits) != 0;
  WriteField(kTagColumn, row, kTagForeground, e.Tagged == 1 ? kTagMark : " ");
  // Names longer than the field end where the row's later fields begin anyway.
  WriteField(kNameColumn, row, container ? kContainerForeground : ExtensionColour(e),
             PadRight(LeftPart(FieldText(e.LongName), kNameWidth), kNameWidth));
  // A directory or volume of size 0 gets blanks, which also wipe the size an earlier entry left in
  // this row; a file of size 0 still shows its size.
  uint64_t size = EntrySize(e);
  WriteField(kSizeColumn, row, kSizeForeground,
             container && size == 0 ? std::string(kSizeWidth, ' ')
                                    : PadRight(SizeText(int64_t(size)), kSizeWidth));
  WriteField(kDateColumn, row, kDateForeground, DateText(e.Time));
  WriteField(kTimeColumn, row, kTimeForeground, TimeText(e.Time));
}

void DrawBlankRow(int row) {
  WriteAtColour(1, row, uint8_t(kRowBackground << 4), std::string(kListLastColumn, ' '));
}

}  // namespace

// Case is ignored, and the dot is added because the table's extensions lack it while SplitPath's
// has it. The loop runs to the end, so of two equal extensions in the table the later one gives
// the colour.
int ExtensionColour(const FileEntry& entry) {
  std::string ext = UpperCase(SplitPath(FieldText(entry.DisplayPath)).ext);
  int colour = kFileForeground;
  for (int i = 0; i < FileColourCount; ++i)
    if (UpperCase("." + FileColourTable[i].Ext) == ext) colour = FileColourTable[i].Colour;
  return colour;
}

void DrawList(int32_t top, int32_t cursor) {
  int rows = ScreenRows - 3;
  for (int k = 1; k <= rows; ++k) {
    int y = k + kFirstListRow - 1;
    int32_t i = top + k - 1;
    MouseGuard guard(1, y, kListLastColumn, y);
    if (i >= 0 && i < EntryCount) {
      const FileEntry& e = EntryAt(i);
      TextColour = kHeaderColour;
      // The header changes only when the cursor lies among the rows drawn; with a cursor outside
      // them, or an empty list, it keeps what it showed before.
      if (i == cursor) DrawHeader(e);
      DrawEntryRow(e, y, i == cursor);
    } else {
      DrawBlankRow(y);
    }
  }
  DrawScrollBar(top, cursor);
  DrawStatusRow();
  ReleaseTimeSlice();
}

// The thumb covers position to position + length, both included, so even a length of 0 shows one
// cell. With 25 screen rows, 100 entries and top 50, the track has 20 cells, length is 22 * 20 /
// 100 = 4 and position 20 * 50 / 100 = 10: cells 10 to 14, on rows 14 to 18.
void DrawScrollBar(int32_t top, int32_t /*cursor*/) {
  int r = ScreenRows;
  MouseGuard guard(kScrollBarColumn, kFirstListRow, kScrollBarColumn, r - 1);
  WriteAtColour(kScrollBarColumn, kFirstListRow, kArrowColour, kUpArrow);
  WriteAtColour(kScrollBarColumn, r - 1, kArrowColour, kDownArrow);
  int32_t track = r - 5;
  // An empty list has no thumb: the track alone.
  int32_t length = EntryCount > 0 ? (int32_t(r - 3) * track) / EntryCount : -1;
  // With no entries the length of -1 fails the test below for each j from 0 on, and the division
  // by EntryCount is skipped.
  int32_t position = EntryCount > 0 ? (track * top) / EntryCount : 0;
  for (int32_t j = 0; j < track; ++j) {
    bool thumb = position <= j && j <= position + length;
    WriteAtColour(kScrollBarColumn, int(j + 4), thumb ? kThumbColour : kTrackColour,
                  thumb ? kThumb : kTrack);
  }
}

void HoldStatusNotice(std::string_view text) {
  status_notice = text;
}

bool DropStatusNotice() {
  bool held = !status_notice.empty();
  status_notice.clear();
  return held;
}

void DrawStatusRow() {
  if (!status_notice.empty()) return ShowStatus(status_notice);
  // What the list left out is said in place of the counters, which would pass for the whole.
  if (AnyShortfall()) return ShowStatus(ShortfallText());
  ShowStatus(kProductName);
  int r = ScreenRows;
  MouseGuard guard(1, r, kRowWidth, r);
  WriteAtColour(1, r, kStatusColour, std::string(kRowWidth, ' '));
  WriteAtColour(kDirsColumn, r, kStatusColour, DecimalText(DirCount));
  // Entries removed since the listing (deleted directories) never make the files negative.
  WriteAtColour(kFilesColumn, r, kStatusColour, DecimalText(std::max(EntryCount - DirCount, 0)));
  WriteAtColour(kSelectedColumn, r, kStatusColour, DecimalText(TaggedCount));
  WriteAtColour(kTotalColumn, r, kStatusColour, SizeText(int64_t(TotalBytes)));
  WriteAtColour(kDirsLabelColumn, r, kStatusLabelColour, "Dirs:");
  WriteAtColour(kFilesLabelColumn, r, kStatusLabelColour, "Files:");
  WriteAtColour(kSelectedLabelColumn, r, kStatusLabelColour, "Selected:");
  WriteAtColour(kTotalLabelColumn, r, kStatusLabelColour, "Total:");
}
