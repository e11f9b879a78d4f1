// The two listings that fill the list from the disk: the current directory (directories
// first, then files) and the drive list (floppies from the BIOS, then C: to Z:).
#include "filelist/listing.h"

#include <cstring>

#include "config/settings.h"
#include "filelist/file_entry.h"
#include "filelist/list_shortfall.h"
#include "filelist/sorting.h"
#include "machine/machine.h"
#include "platform/crt.h"
#include "platform/data_segment.h"
#include "platform/formatting.h"
#include "platform/long_name_layer.h"
#include "platform/screen.h"
#include "platform/status_row.h"

namespace {

constexpr int kLabelWidth = 14;
constexpr uint8_t kDiskette35Type = 0x1B;  // the table's gap-length byte of a 3½" drive
constexpr int kDisketteEntrySize = 10;
constexpr int kDisketteTypeByte = 5;
constexpr char kFloppy35[] = "3\xAB Floppy";   // ½ in code page 437
constexpr char kFloppy525[] = "5\xAC Floppy";  // ¼ in code page 437
constexpr char kNoLabel[] = "No Label";
constexpr char kCdRomDisk[] = "CDROM Disk";
constexpr char kRemovableDisk[] = "Removable Disk";
constexpr uint8_t kAttrAny = 0;

// "." stays out; ".." and every other name are listed. A Linux name such as ".profile" is a
// hidden file, listed or not by the hidden attribute as any other.
bool HiddenByDot(const FindRecord& record) {
  return FieldView(record.LongName) == ".";
}

// The working path of an entry of the current directory: long names on a CD-ROM, else the
// 8.3 path (valid until the next call: its room serves every entry).
const std::string& EntryPath(const FindRecord& record, const std::string& long_dir,
                             const std::string& short_dir, bool cdrom) {
  static std::string path;
  path.assign(cdrom ? long_dir : short_dir);
  path += cdrom ? FieldView(record.LongName) : FieldView(record.ShortName);
  return path;
}

// One pass over the current directory. The working path goes to DisplayText whole (as far
// as the field holds), so that AddEntry can tell when it has to cut it. True when the
// directory's own ".." entry was among those listed. Once the list is full the rest of the
// directory is counted, so that the notice can say how much was left out.
bool ListPass(uint8_t allowed, uint8_t required, const std::string& long_dir,
              const std::string& short_dir, bool cdrom, bool sum_sizes, int32_t& left_out) {
  bool parent_listed = false;
  FindRecord record;
  FindFirstEntry("*", allowed, required, record);
  for (; DosErrorCode == 0; FindNextEntry(record)) {
    if (HiddenByDot(record)) continue;
    if (EntryCount >= kListLimit) {
      ++left_out;
      continue;
    }
    SetField(record.DisplayText, EntryPath(record, long_dir, short_dir, cdrom));
    AddEntry(record, 0, false);
    bool parent = FieldView(record.LongName) == kParentName;  // reached by its name
    if (!parent && EntryPathCut(EntryAt(EntryCount - 1))) ++Shortfall.too_deep;
    if (sum_sizes) TotalBytes += RecordSize(record);
    if (parent) parent_listed = true;
  }
  return parent_listed;
}

// A parent entry made by hand, as at a root, with the given working path.
void AddParentEntry(const std::string& path) {
  FindRecord parent = {};
  SetField(parent.LongName, kParentName);
  SetField(parent.DisplayText, path);
  parent.Attributes = kAttrDirectory;
  AddEntry(parent, 0, false);
}

std::string DriveLine(char letter, std::string_view label) {
  return std::string("(") + letter + ":) " + PadRight(label, kLabelWidth);
}

std::string DriveRoot(char letter) {
  return std::string(1, letter) + ":\\";
}

void AddDrive(FindRecord& record, char letter, const std::string& line, bool echo) {
  SetField(record.LongName, line);
  SetField(record.DisplayText, DriveRoot(letter));
  record.Attributes = kAttrVolume;
  AddEntry(record, 0, false);
  if (echo) crt::Write(std::string(1, letter) + ": ");
  ++DirCount;
}

void ListFloppies(bool echo) {
  int n = FloppyCount();
  for (int i = 1; i <= n; ++i) {
    char letter = char('A' + i - 1);
    uint16_t offset =
        uint16_t(machine::kDisketteTableOffset + kDisketteEntrySize * (i - 1) + kDisketteTypeByte);
    bool small = *machine::Far(machine::kBiosRomSegment, offset) == kDiskette35Type;
    FindRecord record = {};
    AddDrive(record, letter, DriveLine(letter, small ? kFloppy35 : kFloppy525), echo);
  }
}

// The label search of a drive that is current at its root; "No Label" when none is found.
std::string FindLabel(FindRecord& label) {
  FindFirstEntry("*", kAttrVolume, kAttrVolume, label);
  if (DosErrorCode != 0) return kNoLabel;
  FindCloseEntry(FindHandle);  // only the first answer matters: the handle goes back at once
  return ProperCaseLabel(FieldText(label.LongName));
}

void ListHardDrive(char letter, bool echo) {
  ChangeDir(DriveRoot(letter));
  if (DosErrorCode == kErrPathNotFound || DosErrorCode == kErrInvalidDrive) return;
  // A readable drive shows its size and free bytes whether or not it has a label.
  bool readable = DosErrorCode == 0;
  FindRecord label = {};
  std::string text;
  if (!readable)
    text = IsCdRomDrive(std::string(1, letter)) ? kCdRomDisk : kRemovableDisk;
  else
    text = FindLabel(label);
  std::string line = DriveLine(letter, text);
  uint64_t total = 0, free = 0;
  bool sized = readable && DriveSpace(letter, total, free);
  if (sized) line += " [" + SizeText(int64_t(total)) + "]";
  FindRecord record = {};
  record.WriteTime = label.WriteTime;
  record.SizeLow = uint32_t(free);
  record.SizeHigh = uint32_t(free >> 32);
  TotalBytes += free;
  AddDrive(record, letter, line, echo);
}

}  // namespace

void ListCurrentDirectory() {
  ResetList();
  ResetShortfall();
  ShowStatus(kGettingDirectory);
  std::string long_dir = GetCurrentDir(0);
  std::string short_dir = GetShortCurrentDir(0);
  bool cdrom = IsCdRomDrive(long_dir);
  bool root = long_dir.size() == 3;
  if (root) AddParentEntry(kRootParentPath);
  int32_t left_out = 0;
  bool parent_listed =
      ListPass(DirSearchAttr, kAttrDirectory, long_dir, short_dir, cdrom, false, left_out);
  // A directory that cannot be searched (no right to read it, or gone) lists no ".." of its
  // own; one made by hand keeps the way up open.
  if (!root && !parent_listed) AddParentEntry((cdrom ? long_dir : short_dir) + kParentName);
  DirCount = EntryCount;
  TotalBytes = 0;
  ListPass(FileSearchAttr, kAttrAny, long_dir, short_dir, cdrom, true, left_out);
  if (left_out > 0) {
    // The parent entry is the way up, not an entry of the directory.
    Shortfall.listed = EntryCount - 1;
    Shortfall.held = Shortfall.listed + left_out;
    CutListingDirectory = short_dir;
    if (!root) CutListingDirectory.pop_back();  // no closing "\" but at the root
  }
  ListIsDrives = false;
  ListIsSearchResult = false;
  FinishList();
}

void ListDrives(bool progress, bool echo) {
  ResetList();
  ResetShortfall();
  if (progress) ShowStatus(kGettingDirectory);
  ListFloppies(echo);
  for (char letter = 'C'; letter <= 'Z'; ++letter) ListHardDrive(letter, echo);
  ListIsDrives = true;
  ListIsSearchResult = false;
}

int FloppyCount() {
  machine::Regs r;
  machine::Int11(r);
  if ((r.ax & 1) == 0) return 0;
  return ((r.ax >> 6) & 3) + 1;
}

std::string ProperCaseLabel(std::string_view label) {
  std::string s(label);
  // DOS reports a label of more than eight characters with a "." after the eighth.
  if (s.size() > 9) s.erase(8, 1);
  return MixedCase(s);
}

bool DriveSpace(char letter, uint64_t& total, uint64_t& free) {
  constexpr uint16_t kExtFreeSize = 44;
  uint8_t* root = ds::At(ds::kPathIn);
  std::memset(root, 0, 4);
  std::memcpy(root, DriveRoot(letter).c_str(), 3);
  uint8_t* ext = ds::At(ds::kScratch);
  std::memset(ext, 0, kExtFreeSize);
  machine::Regs r;
  r.ax = 0x7303;
  r.ds = r.es = ds::kSegment;
  r.dx = ds::kPathIn;
  r.di = ds::kScratch;
  r.cx = kExtFreeSize;
  machine::Int21(r);
  if (!r.carry) {
    uint32_t f[8];
    std::memcpy(f, ext + 4, sizeof(f));  // sectors/cluster, bytes/sector, free, total, ...
    uint64_t cluster = uint64_t(f[0]) * f[1];
    free = cluster * f[2];
    total = cluster * f[3];
    return true;
  }
  r = machine::Regs();
  r.set_ah(0x36);
  r.set_dl(uint8_t(letter - 'A' + 1));
  machine::Int21(r);
  if (r.ax == 0xFFFF) return false;
  uint64_t cluster = uint64_t(r.ax) * r.cx;
  free = cluster * r.bx;
  total = cluster * r.dx;
  return true;
}
