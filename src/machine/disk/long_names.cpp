// The Windows 95 long-file-name services of INT 21h (AH=71h): path names in their short and
// long forms (7160h), finds with long names (714Eh, 714Fh, 71A1h), change and query of the
// current directory (713Bh, 7147h). Without them (a plain DOS machine) every 71xxh call comes
// back with the carry set and AX=7100h, which is how programs tell that they run without
// Windows.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "machine/disk/disk.h"

namespace machine::disk {
namespace {

constexpr uint16_t kFirstFindHandle = 1;  // 0 is what a failed find start leaves behind
constexpr size_t kMaxFindHandles = 64;
constexpr uint16_t kDosDateFormat = 1;  // SI=1: DOS date and time instead of FILETIME
constexpr int kFindDataSize = 318;
constexpr int kFdAttributes = 0, kFdCreation = 4, kFdAccess = 12, kFdWrite = 20;
constexpr int kFdSizeHigh = 28, kFdSizeLow = 32, kFdLongName = 44, kFdShortName = 304;
constexpr int kFdLongNameSize = 260, kFdShortNameSize = 14;
constexpr uint8_t kPathShort = 1, kPathLong = 2, kPathCanonical = 0;
constexpr size_t kPathBuffer = 261;        // the result buffer of 7160h
constexpr size_t kCurrentDirBuffer = 260;  // the buffer of 7147h (MAX_PATH)

struct FindHandle {
  int search = 0;  // 0: the handle is free
  uint32_t position = 0;
};
// By handle number less kFirstFindHandle: a walk starts and ends thousands of finds.
std::array<FindHandle, kMaxFindHandles> find_handles;

FindHandle* OpenHandle(uint16_t handle) {
  if (handle < kFirstFindHandle || handle - kFirstFindHandle >= int(kMaxFindHandles))
    return nullptr;
  FindHandle& h = find_handles[handle - kFirstFindHandle];
  return h.search != 0 ? &h : nullptr;
}

void Ok(Regs& r) {
  r.carry = false;
}

void FillFindData(uint8_t* p, const FoundEntry& found, uint16_t format) {
  std::memset(p, 0, kFindDataSize);
  uint32_t attributes = found.facts.attr | (found.facts.is_link ? kAttrReparsePoint : 0);
  std::memcpy(p + kFdAttributes, &attributes, 4);
  uint64_t stamp = format == kDosDateFormat ? found.facts.stamp : FileTime(found.facts.mtime);
  for (int at : {kFdCreation, kFdAccess, kFdWrite}) std::memcpy(p + at, &stamp, 8);
  uint32_t high = uint32_t(found.facts.size >> 32), low = uint32_t(found.facts.size);
  std::memcpy(p + kFdSizeHigh, &high, 4);
  std::memcpy(p + kFdSizeLow, &low, 4);
  std::memcpy(p + kFdLongName, found.long_name.data(),
              std::min<size_t>(found.long_name.size(), kFdLongNameSize - 1));
  // The short name is left empty when the long name is its own 8.3 name, as Windows does.
  if (found.short_name != found.long_name)
    std::memcpy(p + kFdShortName, found.short_name.data(),
                std::min<size_t>(found.short_name.size(), kFdShortNameSize - 1));
}

void PathName(Regs& r) {
  std::string path = FarString(r.ds, r.si);
  uint8_t form = r.cl();
  if (form != kPathShort && form != kPathLong && form != kPathCanonical)
    return Fail(r, kErrInvalidFunction);
  ResolvedPath p = ResolvePath(path, NameSpace::Long);
  if (p.error) return Fail(r, p.error);
  std::vector<std::string> dir = p.dir;
  std::string tail;
  if (!p.last.empty()) {
    if (p.entry)
      dir.emplace_back(p.entry->real);
    else if (form == kPathCanonical)
      tail = UpperDos(p.last);  // the canonical form need not exist
    else
      return Fail(r, kErrFileNotFound);
  }
  std::string text(form == kPathShort ? ShortDirText(*p.drive, dir) : LongDirText(*p.drive, dir));
  if (!tail.empty()) text += (text.empty() ? "" : "\\") + tail;
  PutFarString(r.es, r.di, std::string(1, p.drive->letter) + ":\\" + text, kPathBuffer);
  Ok(r);
}

void FindFirst(Regs& r) {
  std::string pattern = FarString(r.ds, r.dx);
  int id = StartSearch(pattern, r.cl(), r.ch(), MatchRule::Long);
  if (id < 0) return Fail(r, uint16_t(-id));
  FindHandle h{id, 0};
  FoundEntry found;
  if (!NextFound(id, &h.position, &found)) {
    EndSearch(id);
    return Fail(r, HasWildcards(pattern) ? kErrNoMoreFiles : kErrFileNotFound);
  }
  auto free_handle = std::find_if(find_handles.begin(), find_handles.end(),
                                  [](const FindHandle& f) { return f.search == 0; });
  if (free_handle == find_handles.end()) {
    EndSearch(id);
    return Fail(r, kErrTooManyOpenFiles);
  }
  *free_handle = h;
  uint16_t handle = uint16_t(kFirstFindHandle + (free_handle - find_handles.begin()));
  FillFindData(Far(r.es, r.di), found, r.si);
  r.ax = handle;
  r.cx = 0;  // every name converted
  Ok(r);
}

void FindNext(Regs& r) {
  FindHandle* h = OpenHandle(r.bx);
  if (!h) return Fail(r, kErrInvalidHandle);
  FoundEntry found;
  if (!NextFound(h->search, &h->position, &found)) return Fail(r, kErrNoMoreFiles);
  FillFindData(Far(r.es, r.di), found, r.si);
  r.cx = 0;
  Ok(r);
}

void FindClose(Regs& r) {
  FindHandle* h = OpenHandle(r.bx);
  if (!h) return Fail(r, kErrInvalidHandle);
  EndSearch(h->search);
  *h = FindHandle();
  Ok(r);
}

void CurrentDirectory(Regs& r) {
  Drive* d = DriveNumbered(r.dl());
  if (!d) return Fail(r, kErrInvalidDrive);
  // A long form too long for the buffer is answered in the short form, which always fits:
  // the directory is the same, where a cut text would name another.
  std::string_view text = LongDirText(*d, d->cwd);
  if (text.size() >= kCurrentDirBuffer - 3) text = ShortDirText(*d, d->cwd);
  PutFarString(r.ds, r.si, text, kCurrentDirBuffer);
  Ok(r);
}

}  // namespace

void ResetLongNames() {
  find_handles.fill(FindHandle());
}

void LongNameServices(Regs& r) {
  if (!LfnEnabled()) return Fail(r, kLfnUnsupported);
  switch (r.al()) {
    case 0x60:
      return PathName(r);
    case 0x4E:
      return FindFirst(r);
    case 0x4F:
      return FindNext(r);
    case 0xA1:
      return FindClose(r);
    case 0x3B:
      return ChangeDirectory(r, NameSpace::Long);
    case 0x47:
      return CurrentDirectory(r);
    default:
      return Fail(r, kLfnUnsupported);
  }
}

}  // namespace machine::disk
