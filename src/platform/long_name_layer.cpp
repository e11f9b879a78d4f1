// The long-file-name layer. Under Windows 95 the AX=71xxh services give long names; without
// them the classic DOS calls give 8.3 names in the same FindRecord, so the callers never
// care which mode runs. The records and paths handed to DOS live in the data segment (the
// services see far pointers); the caller's FindRecord is a copy of the one DOS filled.
#include "platform/long_name_layer.h"

#include <cstring>

#include "machine/machine.h"
#include "platform/data_segment.h"
#include "platform/formatting.h"

bool LfnAvailable = false;
int16_t DosErrorCode = 0;
uint16_t FindHandle = 0;
uint8_t RequiredAttr = kNoRequiredAttr;
DosSearchRecord DosSearchRec = {};

namespace {

constexpr int kPathBuffer = 261;  // a path or pattern handed to DOS, a path handed back
constexpr uint16_t kDosDateTimeFormat = 1;
constexpr size_t kFindDataSize = offsetof(FindRecord, DisplayText);  // what the services fill

// Copies text into a zero-filled buffer of the data segment as a zero-terminated string.
void PutText(uint16_t offset, int size, std::string_view text) {
  uint8_t* p = ds::At(offset);
  std::memset(p, 0, size);
  size_t n = text.size() < size_t(size - 1) ? text.size() : size - 1;
  std::memcpy(p, text.data(), n);
}

std::string_view TextAt(uint16_t offset, int size) {
  const char* p = reinterpret_cast<const char*>(ds::At(offset));
  return std::string_view(p, strnlen(p, size));
}

std::string GetText(uint16_t offset, int size) {
  return std::string(TextAt(offset, size));
}

machine::Regs DataRegs() {
  machine::Regs r;
  r.ds = ds::kSegment;
  r.es = ds::kSegment;
  return r;
}

// Only the find data goes through the data segment; our own fields stay zero.
void ClearFindRecord() {
  std::memset(ds::At(ds::kFindRecord), 0, kFindDataSize);
}

void TakeFindRecord(FindRecord& record) {
  std::memset(&record, 0, sizeof(record));
  std::memcpy(&record, ds::At(ds::kFindRecord), kFindDataSize);
}

// The DOS search record goes out to the DTA before each DOS find and comes back after, so
// the running search's state is ours whatever else used the transfer area meanwhile.
void DosFind(uint8_t function, uint8_t allowed) {
  std::memcpy(ds::At(ds::kDosSearchRec), &DosSearchRec, sizeof(DosSearchRec));
  machine::Regs r = DataRegs();
  r.set_ah(0x1A);
  r.dx = ds::kDosSearchRec;
  machine::Int21(r);
  r = DataRegs();
  r.set_ah(function);
  r.cx = allowed;
  r.dx = ds::kPathIn;
  machine::Int21(r);
  std::memcpy(&DosSearchRec, ds::At(ds::kDosSearchRec), sizeof(DosSearchRec));
  DosErrorCode = r.carry ? int16_t(r.ax) : 0;
}

// Skips the entries DOS reports that lack a required bit: DOS itself knows none.
void SkipUnrequired() {
  while (DosErrorCode == 0 && (DosSearchRec.Attr & RequiredAttr) != RequiredAttr) DosFind(0x4F, 0);
}

void CopyDosResult(FindRecord& record) {
  std::string name = FieldText(DosSearchRec.Name);
  SetField(record.LongName, name);
  SetField(record.ShortName, name);
  record.Attributes = DosSearchRec.Attr & ~kDosAttrLink;
  if (DosSearchRec.Attr & kDosAttrLink) record.Attributes |= kFindAttrLink;
  record.SizeLow = DosSearchRec.Size;
  // Plain DOS has one stamp: it goes into both halves of all three times.
  uint64_t both = uint64_t(DosSearchRec.Time) | (uint64_t(DosSearchRec.Time) << 32);
  record.CreationTime = both;
  record.AccessTime = both;
  record.WriteTime = both;
}

}  // namespace

void InitLongNameLayer() {
  DosErrorCode = 0;
  LfnAvailable = ProbeLongNames();
  RequiredAttr = kNoRequiredAttr;
}

// INT 21h AX=7160h: a path query (CL 1 short name, 2 long name; CH=80h leaves SUBST drives
// as they are) from the path buffer into the result buffer.
static machine::Regs PathQuery(uint16_t cx, std::string_view path) {
  PutText(ds::kPathIn, kPathBuffer, path);
  PutText(ds::kPathOut, kPathBuffer, "");
  machine::Regs r = DataRegs();
  r.ax = 0x7160;
  r.cx = cx;
  r.si = ds::kPathIn;
  r.di = ds::kPathOut;
  machine::Int21(r);
  return r;
}

bool ProbeLongNames() {
  machine::Regs r = PathQuery(0x8001, "");  // the short name of an empty path
  return !(r.carry && r.ax == kLfnUnsupported);
}

void FindFirstEntry(std::string_view pattern, uint8_t allowed, uint8_t required,
                    FindRecord& record) {
  RequiredAttr = required;
  std::memset(&record, 0, sizeof(record));
  if (LfnAvailable) {
    PutText(ds::kPathIn, kPathBuffer, pattern);
    ClearFindRecord();
    machine::Regs r = DataRegs();
    r.ax = 0x714E;
    r.set_cl(allowed);
    r.set_ch(required);
    r.si = kDosDateTimeFormat;
    r.dx = ds::kPathIn;
    r.di = ds::kFindRecord;
    machine::Int21(r);
    if (r.carry) {
      FindHandle = 0;
      DosErrorCode = int16_t(r.ax);
      return;
    }
    FindHandle = r.ax;
    DosErrorCode = 0;
    TakeFindRecord(record);
    FillMissingNames(record);
    return;
  }
  std::string dos_pattern(pattern);
  if (dos_pattern.find('.') == std::string::npos) dos_pattern += ".*";
  PutText(ds::kPathIn, kPathBuffer, dos_pattern);
  DosSearchRec = {};
  DosFind(0x4E, allowed);
  SkipUnrequired();
  if (DosErrorCode == 0) CopyDosResult(record);
}

void FindNextEntry(FindRecord& record) {
  if (LfnAvailable) {
    ClearFindRecord();
    machine::Regs r = DataRegs();
    r.ax = 0x714F;
    r.bx = FindHandle;
    r.si = kDosDateTimeFormat;
    r.di = ds::kFindRecord;
    machine::Int21(r);
    if (r.carry) {
      std::memset(&record, 0, sizeof(record));  // a found entry's record is taken whole
      DosErrorCode = int16_t(r.ax);
      FindCloseEntry(FindHandle);  // a search that ran to its end gives its handle back
      return;
    }
    DosErrorCode = 0;
    TakeFindRecord(record);
    FillMissingNames(record);
    return;
  }
  std::memset(&record, 0, sizeof(record));
  DosFind(0x4F, 0);
  SkipUnrequired();
  if (DosErrorCode == 0) CopyDosResult(record);
}

void FindCloseEntry(uint16_t handle) {
  if (!LfnAvailable) return;
  machine::Regs r = DataRegs();
  r.ax = 0x71A1;
  r.bx = handle;
  machine::Int21(r);
  if (r.carry) DosErrorCode = int16_t(r.ax);
}

void FillMissingNames(FindRecord& record) {
  if (record.LongName[0] == 0 && record.ShortName[0] != 0)
    SetField(record.LongName, FieldText(record.ShortName));
  if (record.ShortName[0] == 0 && record.LongName[0] != 0)
    SetField(record.ShortName, FieldText(record.LongName));
}

std::string GetLongPathName(std::string_view path) {
  machine::Regs r = PathQuery(0x8002, path);
  if (r.carry) {
    DosErrorCode = int16_t(r.ax);
    return "";
  }
  DosErrorCode = 0;
  return GetText(ds::kPathOut, kPathBuffer);
}

void SetDrive(char letter) {
  machine::Regs r;
  r.set_ah(0x0E);
  r.set_dl(uint8_t(letter - 'A'));
  machine::Int21(r);
}

char CurrentDriveLetter() {
  machine::Regs r;
  r.set_ah(0x19);
  machine::Int21(r);
  return char('A' + r.al());
}

void ChangeDir(std::string_view path) {
  bool has_drive = path.size() >= 2 && path[1] == ':';
  if (LfnAvailable) {
    if (has_drive) SetDrive(path[0]);
    PutText(ds::kPathIn, kPathBuffer, path);
    machine::Regs r = DataRegs();
    r.ax = 0x713B;
    r.dx = ds::kPathIn;
    machine::Int21(r);
    DosErrorCode = r.carry ? int16_t(r.ax) : 0;
    return;
  }
  ChangeDirShort(path);
}

void ChangeDirShort(std::string_view path) {
  bool has_drive = path.size() >= 2 && path[1] == ':';
  // DOS refuses a closing backslash except on a root.
  if (path.size() > 3 && path.back() == '\\') path.remove_suffix(1);
  if (has_drive) {
    char letter = UpperAscii(path[0]);
    SetDrive(letter);
    if (CurrentDriveLetter() != letter) {
      DosErrorCode = kErrInvalidDrive;
      return;
    }
    if (path.size() == 2) {
      DosErrorCode = 0;
      return;
    }
  }
  PutText(ds::kPathIn, kPathBuffer, path);
  machine::Regs r = DataRegs();
  r.set_ah(0x3B);
  r.dx = ds::kPathIn;
  machine::Int21(r);
  DosErrorCode = r.carry ? int16_t(r.ax) : 0;
}

namespace {

std::string WithClosingBackslash(std::string dir) {
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

int ResolveDrive(int drive) {
  return drive == 0 ? CurrentDriveLetter() - 'A' + 1 : drive;
}

}  // namespace

std::string GetShortCurrentDir(int drive) {
  drive = ResolveDrive(drive);
  PutText(ds::kPathOut, kPathBuffer, "");
  machine::Regs r = DataRegs();
  r.set_ah(0x47);
  r.set_dl(uint8_t(drive));
  r.si = ds::kPathOut;
  machine::Int21(r);
  // Built in one piece: a walk asks after every change of directory.
  std::string_view path = r.carry ? "" : TextAt(ds::kPathOut, kPathBuffer);
  std::string dir;
  dir.reserve(path.size() + 4);
  dir += char('@' + drive);
  dir += ":\\";
  dir += path;
  if (dir.back() != '\\') dir += '\\';
  return dir;
}

std::string GetCurrentDir(int drive) {
  if (!LfnAvailable) return GetShortCurrentDir(drive);
  drive = ResolveDrive(drive);
  PutText(ds::kPathOut, kPathBuffer, "");
  machine::Regs r = DataRegs();
  r.ax = 0x7147;
  r.set_dl(uint8_t(drive));
  r.si = ds::kPathOut;
  machine::Int21(r);
  // A failed query answers with the drive's root.
  std::string path = r.carry ? "" : GetText(ds::kPathOut, kPathBuffer);
  return WithClosingBackslash(std::string(1, char('@' + drive)) + ":\\" + path);
}
