// The list operations. Only one entry group is mapped at a time, so every move between two
// indexes goes through a FileEntry buffer in ordinary memory.
#include "filelist/file_entry.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "filelist/list_shortfall.h"
#include "machine/machine.h"
#include "platform/formatting.h"

// Appends, copies, compacts and untags the records of the file list and keeps its counters. A new
// entry's working path comes from the record's display text or, for a search hit, from
// FoundEntryPath; AddWithPath then writes the entry at EntryCount. EntryAt returns a reference
// into the mapped window, so it must not be used after an access to another group.
int32_t DirCount = 0;
uint64_t TotalBytes = 0;
bool ListIsDrives = false;
bool ListIsSearchResult = false;

namespace {

constexpr uint16_t kMscdexSignature = 0xADAD;

// Drive, directory and name joined and cleaned the way DOS names a file: upper case,
// backslashes, "." and ".." components resolved. Built in `out`, whose room serves the next
// entry: a walk names every hit this way.
void CanonicalPath(std::string_view dir, std::string_view name, std::string& out) {
  static std::string path;
  path.assign(dir);
  path += name;
  out.assign(path, 0, 2);  // "C:"
  out += '\\';
  const size_t root = out.size();
  // Parsing starts after "C:\", so dir must begin with a drive and root, and end in a backslash
  // because name is appended directly: "C:\A\B\" with "..\X" gives "C:\A\X".
  for (size_t start = 3; start <= path.size();) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    std::string_view part = std::string_view(path).substr(start, end - start);
    if (part == "..") {
      // At the root ".." changes nothing; from "C:\A" the cut leaves "C:", and the next line puts
      // the backslash back.
      if (out.size() > root) out.resize(std::max(out.rfind('\\'), root - 1));
      if (out.size() < root) out += '\\';
    } else if (!part.empty() && part != ".") {
      if (out.size() > root) out += '\\';
      out += part;
    }
    start = end + 1;
  }
  for (char& c : out) c = UpperAscii(c);
}

}  // namespace

const std::string& FoundEntryPath(const FindRecord& record, const FoundIn& where) {
  static std::string short_path, long_path;
  CanonicalPath(where.short_dir, FieldView(record.ShortName), short_path);
  if (!where.cd_rom) return short_path;
  // A failed query must neither end the caller's find loop nor leave a path naming
  // another file: the short path then serves.
  int16_t find_code = DosErrorCode;
  long_path = GetLongPathName(FieldText(record.LongName));
  if (DosErrorCode != 0 || long_path.empty()) long_path = short_path;
  DosErrorCode = find_code;
  return long_path;
}

namespace {

void ReadEntry(int32_t index, FileEntry& buffer) {
  std::memcpy(&buffer, &EntryAt(index), sizeof(FileEntry));
}

void WriteEntry(int32_t index, const FileEntry& buffer) {
  std::memcpy(&EntryAt(index), &buffer, sizeof(FileEntry));
}

void AddWithPath(const FindRecord& record, uint8_t tag, std::string_view path) {
  bool cut = path.size() > size_t(kDisplayPathLength);
  FileEntry& e = EntryAt(EntryCount);
  std::memcpy(e.LongName, record.LongName, sizeof(e.LongName));
  SetField(e.DisplayPath, path.substr(0, kDisplayPathLength));
  // Bits 80h and 40h carry the list's own marks, so whatever the record holds there is dropped
  // first.
  uint8_t dos_attr = uint8_t(record.Attributes & 0xFF & ~(kAttrPathCut | kAttrLink));
  uint8_t marks =
      uint8_t((cut ? kAttrPathCut : 0) | (record.Attributes & kFindAttrLink ? kAttrLink : 0));
  e.Attr = uint8_t(dos_attr | marks);
  e.Size = record.SizeLow;
  e.Extra = record.SizeHigh;
  e.Time = uint32_t(record.WriteTime);
  e.Tagged = tag;
  e.AddedIndex = uint16_t(EntryCount);
  ++EntryCount;
}

}  // namespace

void ResetList() {
  CutListingDirectory.clear();
  EntryCount = 0;
  TaggedCount = 0;
  DirCount = 0;
  TotalBytes = 0;
  // Makes the next EntryAt map its pages afresh instead of relying on what the frame last held.
  CurrentGroup = kNoGroup;
}

FoundIn CurrentFoundIn() {
  FoundIn where;
  where.short_dir = GetShortCurrentDir(0);
  where.cd_rom = IsCdRomDrive(where.short_dir);
  return where;
}

void AddFoundEntry(const FindRecord& record, uint8_t tag, const FoundIn& where) {
  if (IsDotEntry(FieldView(record.LongName))) return;
  AddWithPath(record, tag, FoundEntryPath(record, where));
}

void AddEntry(const FindRecord& record, uint8_t tag, bool search) {
  if (search) return AddFoundEntry(record, tag, CurrentFoundIn());
  AddWithPath(record, tag, FieldView(record.DisplayText));
}

void DuplicateEntry(int32_t index, uint8_t tag) {
  // At exactly 2800 entries a copy is still let in, so the list can reach 2801.
  if (EntryCount > kListLimit) return;
  FileEntry buffer;
  ReadEntry(index, buffer);
  buffer.Tagged = tag;
  WriteEntry(EntryCount, buffer);
  ++EntryCount;
}

void CopyEntry(int32_t source, int32_t target, uint8_t tag) {
  FileEntry buffer;
  ReadEntry(source, buffer);
  buffer.Tagged = tag;
  WriteEntry(target, buffer);
}

void RemoveEntry(int32_t index) {
  FileEntry buffer;
  // Each later entry moves down one place and the last slot is zeroed. Of the counters only
  // EntryCount changes, not the tag, directory or byte totals.
  for (int32_t k = index; k < EntryCount; ++k) {
    if (k + 1 < EntryCount)
      ReadEntry(k + 1, buffer);
    else
      std::memset(&buffer, 0, sizeof(buffer));
    WriteEntry(k, buffer);
  }
  --EntryCount;
}

void KeepTaggedOnly() {
  TotalBytes = 0;
  TaggedCount = 0;
  DirCount = 0;
  int32_t kept = 0;
  for (int32_t j = 0; j < EntryCount; ++j) {
    FileEntry& e = EntryAt(j);
    if (!e.Tagged) continue;
    e.Tagged = 0;
    if (e.Attr & kAttrDirectory) ++DirCount;
    TotalBytes += EntrySize(e);
    // kept never passes j, so only entries already examined are overwritten: with 1 and 3 tagged,
    // 1 goes to 0 and 3 to 1. The copy may remap the window, so e is read and untagged before it.
    if (j > kept) CopyEntry(j, kept, 0);
    ++kept;
  }
  EntryCount = kept;
}

void ClearAllTags() {
  for (int32_t i = 0; i < EntryCount; ++i) EntryAt(i).Tagged = 0;
  TaggedCount = 0;
}

bool IsCdRomDrive(std::string_view path) {
  if (path.empty()) return false;
  machine::Regs r;
  r.ax = 0x150B;
  // The service numbers drives from 0 for A:, so path must start with a capital letter: "C" gives
  // 2.
  r.cx = uint16_t(uint8_t(path[0]) - 'A');
  machine::Int2F(r);
  // Without the MSCDEX signature in BX, AX says nothing about the drive.
  return r.bx == kMscdexSignature && r.ax != 0;
}
