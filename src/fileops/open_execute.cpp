// Opening an entry. Containers are entered with a change of directory and listed; a failed
// change shows the drive list instead. Files are never run themselves: each matching row of
// the extension table runs its program with the file's path as the whole command tail.
#include "fileops/open_execute.h"

#include <cstring>
#include <string>

#include "config/settings.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "filelist/list_shortfall.h"
#include "filelist/listing.h"
#include "machine/machine.h"
#include "platform/data_segment.h"
#include "platform/formatting.h"
#include "platform/long_name_layer.h"
#include "platform/mouse.h"
#include "platform/status_row.h"

namespace {

constexpr uint16_t kLoadAndExecute = 0x4B00;
constexpr uint8_t kTailEnd = 0x0D;         // the command tail ends with a carriage return
constexpr size_t kShortTail = 126;         // characters the tail's length byte can count
constexpr uint8_t kLongTailMark = 0x7F;    // length byte of a longer tail: read to its CR
constexpr size_t kTailLimit = 259;         // a whole path
constexpr size_t kProgramPathLimit = 255;  // characters of the program path buffer
constexpr uint16_t kInheritEnvironment = 0;
constexpr size_t kRootLength = 3;  // "C:\"

// The loader's parameter block for AL=00h (load and execute).
#pragma pack(push, 1)
struct ExecParameterBlock {
  uint16_t Environment;  // segment of the environment; 0: the parent's
  uint16_t TailOffset, TailSegment;
  uint16_t Fcb1Offset, Fcb1Segment;
  uint16_t Fcb2Offset, Fcb2Segment;
};
#pragma pack(pop)
static_assert(sizeof(ExecParameterBlock) == 14, "the loader's parameter block is 14 bytes");

// What the commands need of the entry, copied out before a listing overwrites it.
struct Target {
  std::string long_name, path;
  uint8_t attr;
  bool tagged;
};

Target ReadTarget(int32_t cursor) {
  const FileEntry& e = EntryAt(cursor);
  return {FieldText(e.LongName), FieldText(e.DisplayPath), e.Attr, e.Tagged != 0};
}

bool IsContainer(const Target& t) {
  return (t.attr & kContainerBits) != 0;
}

bool PathCut(const Target& t) {
  return (t.attr & kAttrPathCut) != 0;
}

void ListHereOrDrives() {
  if (DosErrorCode == 0)
    ListCurrentDirectory();
  else
    ListDrives(true, false);
}

// The current directory cannot be entered any more (deleted, or no right to it): the
// nearest directory above it that can. Leaves DosErrorCode nonzero when none can.
void ClimbToExistingParent() {
  std::string dir = GetCurrentDir(0);  // ends with "\"
  while (dir.size() > kRootLength) {
    dir.pop_back();
    dir.resize(dir.rfind('\\') + 1);
    ChangeDir(dir.size() > kRootLength ? dir.substr(0, dir.size() - 1) : dir);
    if (DosErrorCode == 0) return;
  }
  DosErrorCode = kErrPathNotFound;
}

// After the change of directory into a container: its listing, else the drive list.
void Listed(bool parent, const Target& t, int32_t& cursor, int32_t& top) {
  if (DosErrorCode != 0 && parent && t.path != kRootParentPath) ClimbToExistingParent();
  if (DosErrorCode == 0) {
    ListCurrentDirectory();
    cursor = 0;
    top = 0;
  } else {
    ListDrives(true, false);
  }
}

void OpenContainer(const Target& t, int32_t& cursor, int32_t& top) {
  // A directory of a listing is entered by its own name; drives, the parent entry and
  // whatever a search gathered from other directories by their working path.
  bool by_path = ListIsDrives || ListIsSearchResult || t.long_name == kParentName;
  bool parent = !ListIsDrives && t.long_name == kParentName;
  if (!PathCut(t)) {
    // Its own name is the one its path was listed with, taken by the plain service as the
    // alias it is: the name shown may be an 8.3 name put in mixed case that spells another
    // directory of the same letters.
    if (t.long_name == kParentName)
      ChangeDir(t.path);  // the parent entry's path climbs from the place it names
    else if (by_path)
      ChangeDirShort(t.path);
    else
      ChangeDirShort(std::string_view(t.path).substr(t.path.rfind('\\') + 1));
    return Listed(parent, t, cursor, top);
  }
  // A cut path names some other place. An entry of a directory listing is reached by its name
  // from the current directory (".." is its parent); the return entry of a search result leads
  // to where the search started, which the search left current.
  if (by_path && (ListIsDrives || (ListIsSearchResult && !parent))) return;
  ChangeDir(by_path && ListIsSearchResult ? std::string_view(".") : std::string_view(t.long_name));
  if (DosErrorCode != 0 && !parent) {
    // A directory deeper than a path may be: the listing stays, and says why.
    ResetShortfall();
    Shortfall.too_deep = 1;
    return;
  }
  Listed(parent, t, cursor, top);
}

bool Associated(const std::string& ext, const ExtensionRow& row) {
  return UpperCase("." + row.Ext) == ext;
}

void RunAssociations(const Target& t, int32_t cursor) {
  if (PathCut(t)) return;
  std::string ext = ExtensionKey(t.path);
  if (ext.empty()) return;
  bool any = false;
  for (int i = 0; i < ExtensionCount; ++i) any = any || Associated(ext, ExtensionTable[i]);
  if (!any) return;
  // A file that has gone since it was listed runs nothing, and leaves the list as a deleted
  // one does: its path may not be handed to a program for some other file.
  if (!FileExists(t.path)) {
    RemoveEntry(cursor);
    if (t.tagged) --TaggedCount;
    return;
  }
  for (int i = 0; i < ExtensionCount; ++i) {
    const ExtensionRow& row = ExtensionTable[i];
    if (!Associated(ext, row)) continue;
    ShowStatus(kExecutingStatus + row.Program);
    ExecuteProgram(row.Program, t.path);  // one that cannot start is passed over
  }
}

}  // namespace

std::string ExtensionKey(std::string_view path) {
  return UpperCase(SplitPath(path).ext);
}

bool ExecuteProgram(std::string_view program, std::string_view tail) {
  // A cut path would run some other program, a cut tail name some other file.
  if (program.empty() || program.size() > kProgramPathLimit || tail.size() > kTailLimit)
    return false;
  uint8_t* path = ds::At(ds::kExecProgram);
  std::memcpy(path, program.data(), program.size());
  path[program.size()] = 0;
  // A path longer than the length byte's count runs on to its carriage return, as the
  // loader of the long-file-name system takes a long command line.
  uint8_t* tail_buffer = ds::At(ds::kExecTail);
  tail_buffer[0] = tail.size() > kShortTail ? kLongTailMark : uint8_t(tail.size());
  std::memcpy(tail_buffer + 1, tail.data(), tail.size());
  tail_buffer[1 + tail.size()] = kTailEnd;
  ExecParameterBlock block = {kInheritEnvironment, ds::kExecTail, ds::kSegment, 0, 0, 0, 0};
  std::memcpy(ds::At(ds::kExecBlock), &block, sizeof(block));

  // The loader takes the run time's own interrupt handlers out while the child runs and
  // puts them back when it ends.
  machine::Regs r;
  r.ax = kLoadAndExecute;
  r.ds = ds::kSegment;
  r.dx = ds::kExecProgram;
  r.es = ds::kSegment;
  r.bx = ds::kExecBlock;
  machine::Int21(r);
  return !r.carry;
}

void OpenEntry(int32_t& cursor, int32_t& top) {
  ShowStatus(kLoadingStatus);
  Target t = ReadTarget(cursor);
  if (IsContainer(t))
    OpenContainer(t, cursor, top);
  else
    RunAssociations(t, cursor);
  // A child may have moved or reset the mouse: the driver goes back to the drawn cursor.
  MouseGoto(MouseX, MouseY);
}

void OpenEntryDirectory(int32_t& cursor, int32_t& top) {
  Target t = ReadTarget(cursor);
  if (IsContainer(t)) {
    OpenEntry(cursor, top);
    return;
  }
  if (PathCut(t)) return;
  ChangeDirShort(SplitPath(t.path).dir);
  ListHereOrDrives();
  cursor = 0;
  top = 0;
}
