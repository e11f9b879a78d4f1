// Deleting tagged entries and directory branches. This is the one command that destroys
// data, so every path it acts on is one the user chose: entries that name a place rather
// than a choice (the parent and return entries, the no-match entry, a path cut short) are
// passed over, and a branch walk works only inside the directory it has entered, never
// through a link and never on another mounted file system.
//
// The walk uses the plain DOS services on 8.3 names, one directory level at a time: each
// level keeps its own search record, enters a sub-directory by its name and comes back with
// "..", so no path ever grows with the depth of the tree.
#include "fileops/delete.h"

#include <cstring>
#include <string>

#include "config/settings.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "filelist/list_shortfall.h"
#include "machine/machine.h"
#include "platform/crt.h"
#include "platform/data_segment.h"
#include "platform/dos_file.h"
#include "platform/formatting.h"
#include "platform/long_name_layer.h"
#include "platform/screen.h"

namespace {

constexpr uint8_t kLineCharacter = 0xC4;
constexpr uint8_t kLineColour = 0x4E;      // yellow on red
constexpr uint8_t kQuestionColour = 0x0F;  // white on black
constexpr int kBandWidth = 80;

constexpr char kAllEntries[] = "*.*";
constexpr uint8_t kBranchSearchAttr =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive;
constexpr uint8_t kAskAgainBits = kAttrReadOnly | kAttrHidden | kAttrSystem;
constexpr int kPathBuffer = 261;

// Set when a walk could not return to a directory it left: from then on it no longer knows
// which directory is current, so it touches nothing more.
bool walk_lost = false;

// ---------------------------------------------------------------------------------------
// The plain DOS services of the walk
// ---------------------------------------------------------------------------------------

// A path handed to DOS as it stands: one it could not take whole is not passed at all, so
// that no shortened path ever names some other place.
bool PathCall(machine::Regs& r, std::string_view path) {
  if (path.size() >= size_t(kPathBuffer) || path.find('\0') != std::string_view::npos) return false;
  uint8_t* p = ds::At(ds::kPathIn);
  std::memset(p, 0, kPathBuffer);
  std::memcpy(p, path.data(), path.size());
  r.ds = ds::kSegment;
  r.dx = ds::kPathIn;
  machine::Int21(r);
  return !r.carry;
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':';
}

// A change of directory the DOS way; a path on another drive selects that drive first, so
// that the searches that follow look at the directory entered and not at the current
// directory of the drive that was current.
bool ChangeDirPlain(std::string_view path) {
  if (HasDrive(path)) {
    uint8_t drive = uint8_t(UpperAscii(path[0]) - 'A');
    machine::Regs s;
    s.set_ah(0x0E);
    s.set_dl(drive);
    machine::Int21(s);
    machine::Regs q;
    q.set_ah(0x19);
    machine::Int21(q);
    if (q.al() != drive) return false;
    if (path.size() == 2) return true;
  }
  machine::Regs r;
  r.set_ah(0x3B);
  return PathCall(r, path);
}

// One step of a level's search of the current directory (find first, then find next). Each
// level keeps its own search record: it goes to the transfer area for the call and comes back.
bool BranchFind(DosSearchRecord& record, bool first) {
  std::memcpy(ds::At(ds::kScratch), &record, sizeof(record));
  machine::Regs t;
  t.set_ah(0x1A);
  t.ds = ds::kSegment;
  t.dx = ds::kScratch;
  machine::Int21(t);
  machine::Regs r;
  r.set_ah(first ? 0x4E : 0x4F);
  r.cx = kBranchSearchAttr;
  bool found = first ? PathCall(r, kAllEntries) : (machine::Int21(r), !r.carry);
  std::memcpy(&record, ds::At(ds::kScratch), sizeof(record));
  return found;
}

// Keys pressed during a long deletion must not act afterwards.
void DiscardWaitingKeys() {
  while (crt::KeyPressed()) crt::ReadKey();
}

// ---------------------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------------------

std::string Normalised(std::string_view path) {
  std::string s;
  for (char c : path) s += UpperAscii(c);
  while (s.size() > 3 && s.back() == '\\') s.pop_back();
  return s;
}

// dir is path itself or lies below it.
bool Holds(std::string_view path, std::string_view dir) {
  std::string p = Normalised(path), d = Normalised(dir);
  if (d == p) return true;
  if (p.back() != '\\') p += '\\';
  return d.compare(0, p.size(), p) == 0;
}

std::string ParentOf(std::string_view path) {
  std::string p = Normalised(path);
  size_t slash = p.find_last_of('\\');
  if (slash == std::string::npos) return p;
  return slash <= 2 ? p.substr(0, slash + 1) : p.substr(0, slash);
}

// ---------------------------------------------------------------------------------------
// The walk
// ---------------------------------------------------------------------------------------

void DeleteSubBranch(const std::string& name);

// Step 3 of a branch: everything in the directory that is current.
void EraseHere() {
  DosSearchRecord record = {};
  for (bool found = BranchFind(record, true); found && !walk_lost;
       found = BranchFind(record, false)) {
    std::string name = FieldText(record.Name);
    if (record.Attr & kAttrDirectory) {
      if (!name.empty() && name[0] != '.') DeleteSubBranch(name);
    } else {
      EraseFile(name);
      DiscardWaitingKeys();
    }
  }
}

// A sub-directory of the current directory, by its 8.3 name. A link or the root of another
// file system is never entered: the link is removed as itself, the mount stays.
void DeleteSubBranch(const std::string& name) {
  uint16_t word;
  if (!DosGetAttrWord(name, word)) return;
  if (word & kAttrReparsePoint) {
    DosRemoveDir(name);
    return;
  }
  if (!ChangeDirPlain(name)) return;  // not entered: nothing in it is touched
  EraseHere();
  if (walk_lost) return;
  if (!ChangeDirPlain("..")) {
    walk_lost = true;
    return;
  }
  DosRemoveDir(name);
}

bool Deletable(const FileEntry& e) {
  std::string name = FieldText(e.LongName), path = FieldText(e.DisplayPath);
  // A ".." entry names the parent or the directory a search started from, and the no-match
  // entry that starting directory too: neither is anything the user picked. A drive is a
  // place, never deleted (the no-match entry carries the same bit). The parent entry at a
  // root (">") names nothing and may leave the list.
  if (name == kParentName && path != kRootParentPath) return false;
  if (e.Attr & kAttrVolume) return false;
  return !EntryPathCut(e);  // a cut path names some other place
}

}  // namespace

bool AskYesNo(std::string_view question) {
  SaveScreen();
  int row = ScreenRows / 2;
  std::string line(kBandWidth, char(kLineCharacter));
  WriteAtColour(1, row - 1, kLineColour, line);
  WriteAtColour(1, row + 1, kLineColour, line);
  WriteAtColour(1, row, kQuestionColour, std::string(kBandWidth, ' '));
  WriteAtColour((kBandWidth - int(question.size())) / 2, row, kQuestionColour, question);
  uint8_t key = crt::ReadKey();
  // The second code of a two-code key goes too, so that it cannot answer the next question.
  if (key == 0) crt::ReadKey();
  RestoreScreen();
  return UpperAscii(char(key)) == 'Y';
}

void EraseFile(std::string_view path) {
  DosSetAttr(path, 0);
  DosDelete(path);
}

void DeleteBranch(std::string_view path) {
  uint16_t word;
  if (!DosGetAttrWord(path, word)) return;
  if (word & kAttrReparsePoint) {
    DosRemoveDir(path);  // a link goes as itself; the root of a mounted file system stays
    return;
  }
  std::string saved = GetShortCurrentDir(0);
  // The branch's drive keeps a current directory of its own, which must come back as well.
  std::string there = saved;
  if (HasDrive(path) && UpperAscii(path[0]) != saved[0])
    there = GetShortCurrentDir(UpperAscii(path[0]) - 'A' + 1);
  walk_lost = false;
  if (ChangeDirPlain(path)) EraseHere();
  walk_lost = false;
  // Back where we were; a current directory inside the branch gives way to its parent.
  ChangeDirPlain(Holds(path, there) ? ParentOf(path) : there);
  if (there != saved) ChangeDirPlain(Holds(path, saved) ? ParentOf(path) : saved);
  DosRemoveDir(path);
}

void DeleteEntry(int32_t index) {
  const FileEntry& e = EntryAt(index);
  if (!Deletable(e)) return;
  std::string path = FieldText(e.DisplayPath);
  uint8_t attr = e.Attr;
  int64_t size = int64_t(EntrySize(e));
  bool tagged = e.Tagged != 0;
  bool tried = false;
  if (FileExists(path)) {
    if (attr & kAttrDirectory) {
      tried = AskYesNo(kDeleteBranchQuestion);
      if (tried) DeleteBranch(path);
    } else if ((size < Settings.SureSize || AskYesNo(kDeleteLargeQuestion)) &&
               (!(attr & kAskAgainBits) || AskYesNo(kDeleteMarkedQuestion))) {
      tried = true;
      EraseFile(path);
    }
  }
  if (FileExists(path)) {
    // What the user said yes to and is still there (no right to it, in use, a mounted file
    // system inside the branch) is said on the status row, never left to look deleted.
    if (tried) ++Shortfall.not_deleted;
    return;
  }
  RemoveEntry(index);
  if (tagged) --TaggedCount;
}

void DeleteTagged(int32_t cursor) {
  Shortfall.not_deleted = 0;
  if (TaggedCount <= 0) {
    DeleteEntry(cursor);
    return;
  }
  if (!AskYesNo(kDeleteTaggedQuestion)) return;
  int32_t i = 0;
  while (i < EntryCount) {
    if (EntryAt(i).Tagged) {
      int32_t before = EntryCount;
      DeleteEntry(i);
      if (EntryCount < before) continue;  // the next entry now holds this index
    }
    ++i;
  }
}
