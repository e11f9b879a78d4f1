// The shared search frame. The list is narrowed in place; entries are reached only through
// EntryAt, and one that moves is copied through a buffer in ordinary memory, since its old
// and new places may lie in different entry groups.
#include "search/search_frame.h"

#include <cstring>

#include "config/settings.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "filelist/sorting.h"
#include "platform/crt.h"
#include "platform/long_name_layer.h"
#include "ui/title_line.h"

namespace {

constexpr uint8_t kContainerBits = kAttrDirectory | kAttrVolume;
constexpr uint8_t kNothingRequired = 0;
constexpr char kAllNames[] = "*";

bool work_since_look = false;
bool key_seen = false;

bool IsContainer(const FileEntry& e) {
  return (e.Attr & kContainerBits) != 0;
}

void MoveEntry(int32_t from, int32_t to) {
  FileEntry buffer;
  std::memcpy(&buffer, &EntryAt(from), sizeof(buffer));
  std::memcpy(&EntryAt(to), &buffer, sizeof(buffer));
}

// The tail from..EntryCount-1 moves up to start at `to`; the slots it leaves are zeroed, as
// one RemoveEntry per removed entry leaves them.
void CloseGap(int32_t from, int32_t to) {
  if (from == to) return;
  for (int32_t k = from; k < EntryCount; ++k, ++to) MoveEntry(k, to);
  for (int32_t k = to; k < EntryCount; ++k) std::memset(&EntryAt(k), 0, sizeof(FileEntry));
  EntryCount = to;
}

// One directory search of the walk: every hit that take lets through is added with the tag.
template <typename Take>
void AddFound(std::string_view pattern, uint8_t allowed, uint8_t required, uint8_t tag, Take take) {
  FindRecord record;
  FindFirstEntry(pattern, allowed, required, record);
  while (DosErrorCode == 0 && EntryCount < kListLimit) {
    if (take(record)) AddEntry(record, tag, true);
    FindNextEntry(record);
  }
  if (DosErrorCode == 0) FindCloseEntry(FindHandle);  // stopped by the limit
}

// Walks the entry at position i, or passes over it; i ends on the next position to look at.
void WalkPosition(const WalkSearch& s, int32_t& i) {
  FileEntry& e = EntryAt(i);
  if (!IsContainer(e) || e.Tagged || EntryCount >= kListLimit || !WalkableContainer(i)) {
    ++i;  // what is not walked stays untagged and leaves the list at the finish
    return;
  }
  std::string path = FieldText(e.DisplayPath);
  ChangeDir(path);
  if (DosErrorCode != 0) {  // searching now would list the directory we are still in
    RemoveEntry(i);
    return;
  }
  NoteScanWork();
  ShowStatus(std::string(s.status_prefix) + path + "\\" + std::string(s.status_suffix));
  if (s.keep_walked)
    ++i;
  else
    RemoveEntry(i);
  int32_t first = EntryCount;
  AddFound(s.pattern, s.allowed, kNothingRequired, 1,
           [&](const FindRecord& r) { return !s.accept || s.accept(r, s.context); });
  if (s.added && EntryCount > first) s.added(first, EntryCount - 1, s.context);
  AddFound(kAllNames, DirSearchAttr, kAttrDirectory, 0, [](const FindRecord& r) {
    return (r.Attributes & kFindAttrLink) == 0;  // a link to a directory is never entered
  });
}

}  // namespace

std::string SearchWildcard(std::string_view wildcard) {
  if (wildcard.find_first_of("*?") != std::string_view::npos) return std::string(wildcard);
  return "*" + std::string(wildcard) + "*";
}

void BeginSearch() {
  work_since_look = false;
  key_seen = false;
}

void NoteScanWork() {
  work_since_look = true;
}

bool KeyWaiting() {
  if (key_seen) return true;
  if (!work_since_look) return false;
  work_since_look = false;
  key_seen = crt::KeyPressed();
  return key_seen;
}

void RemoveLeadingParent() {
  if (ListIsDrives || EntryCount == 0) return;
  // After Del on a root's ">" entry the first entry is a real one and must take part.
  if (FieldText(EntryAt(0).LongName) == kParentName) RemoveEntry(0);
}

void TakeSelection(bool scan_selected) {
  if (scan_selected) KeepTaggedOnly();
  ClearAllTags();
}

void SiftRange(int32_t first, int32_t last, EntryTest test, void* context, bool stop_at_key) {
  int32_t kept = first, read = first;
  for (; read <= last && read < EntryCount; ++read) {
    if (stop_at_key && KeyWaiting()) break;
    Verdict v = test(read, context);
    if (v == Verdict::Drop) continue;
    FileEntry& e = EntryAt(read);
    if (v == Verdict::Tag) e.Tagged = 1;
    if (v == Verdict::Untag) e.Tagged = 0;
    if (kept != read) MoveEntry(read, kept);
    ++kept;
  }
  CloseGap(read, kept);
}

void SiftList(int32_t first, EntryTest test, void* context, bool stop_at_key) {
  SiftRange(first, EntryCount - 1, test, context, stop_at_key);
}

void CopyContainersForWalk() {
  for (int32_t i = 0; i < EntryCount; ++i) {
    const FileEntry& e = EntryAt(i);
    if (IsContainer(e) && !e.Tagged) DuplicateEntry(i, 1);
  }
}

SearchStart AppendReturnEntry() {
  SearchStart start;
  start.directory = GetShortCurrentDir(0);
  start.display_path = ListIsDrives ? std::string(kRootParentPath) : start.directory;
  FindRecord record = {};
  SetField(record.LongName, kParentName);
  SetField(record.DisplayText, start.display_path);
  record.Attributes = kAttrDirectory;
  AddEntry(record, 1, false);
  return start;
}

void WalkBranches(const WalkSearch& search) {
  int32_t i = 0;
  while (i < EntryCount) {
    WalkPosition(search, i);
    if (i >= EntryCount || KeyWaiting()) break;
  }
}

void FinishSearch(const SearchStart& start) {
  ChangeDir(start.directory);
  KeepTaggedOnly();
  FinishList();
  ListIsSearchResult = true;
  if (EntryCount == 1) {
    FileEntry& e = EntryAt(0);
    bool cut = start.display_path.size() > size_t(kDisplayPathLength);
    SetField(e.LongName, kNoFilesMatch);
    SetField(e.DisplayPath, start.display_path.substr(0, kDisplayPathLength));
    e.Attr = uint8_t(kAttrVolume | (cut ? kAttrPathCut : 0));
    SetEntrySize(e, 0);
  }
  // After ChangeDir the keyboard is looked at without waiting for input.
  while (crt::KeyPressed()) crt::ReadKey();
  key_seen = false;
}

bool WalkableContainer(int32_t index) {
  const FileEntry& e = EntryAt(index);
  return IsContainer(e) && !EntryIsLink(e) && !EntryPathCut(e);
}
