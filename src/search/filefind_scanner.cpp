// The FileFind scanner over the shared search frame. The files of the list are tested first;
// then every directory and drive of the list gets a tagged copy, which is walked, while the
// entry itself stays in the result only when it meets the criterion. A walked directory
// leaves the list at once, as in Grep: kept until the finish, the walked directories of a
// large tree would fill the list and end the walk long before the matches do.
#include "search/filefind_scanner.h"

#include <string>

#include "config/settings.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "platform/long_name_layer.h"
#include "platform/status_row.h"
#include "search/search_frame.h"
#include "search/wildcard.h"

namespace {

constexpr char kWalkStatus[] = "FileFind: ";
constexpr char kAllNames[] = "*";

bool IsContainer(const FileEntry& e) {
  return (e.Attr & kContainerBits) != 0;
}

// Step over the files: a match stays tagged, any other file goes; directories wait.
Verdict ListedFile(int32_t index, void* context) {
  const FindCriterion& c = *static_cast<const FindCriterion*>(context);
  const FileEntry& e = EntryAt(index);
  if (IsContainer(e)) return Verdict::Pass;
  return EntryMatches(c, e) ? Verdict::Tag : Verdict::Drop;
}

// Step over the directories: a tagged one is a copy to walk; an original stays only as a
// match.
Verdict ListedContainer(int32_t index, void* context) {
  const FindCriterion& c = *static_cast<const FindCriterion*>(context);
  const FileEntry& e = EntryAt(index);
  if (!IsContainer(e)) return Verdict::Pass;
  if (e.Tagged) return Verdict::Untag;
  return EntryMatches(c, e) ? Verdict::Tag : Verdict::Drop;
}

bool FoundSizeInRange(const FindRecord& r, void* context) {
  const FindCriterion& c = *static_cast<const FindCriterion*>(context);
  return (r.Attributes & kContainerBits) == 0 && SizeInRange(RecordSize(r), c.size);
}

bool FoundTimeInRange(const FindRecord& r, void* context) {
  const FindCriterion& c = *static_cast<const FindCriterion*>(context);
  return TimeInRange(uint32_t(r.WriteTime), c.time);
}

void Walk(FindCriterion& c, bool sub_dirs) {
  WalkSearch walk;
  walk.status_prefix = kWalkStatus;
  walk.context = &c;
  if (c.kind == FindKind::Wildcard) {
    walk.status_suffix = c.wildcard;
    walk.pattern = c.wildcard;
    walk.allowed = uint8_t(FileSearchAttr | kAttrDirectory);
  } else {
    walk.pattern = kAllNames;
    walk.allowed = FileSearchAttr;
    walk.accept = c.kind == FindKind::Size ? FoundSizeInRange : FoundTimeInRange;
    walk.directories_too = true;
  }
  WalkBranches(walk, sub_dirs);
}

}  // namespace

bool EntryMatches(const FindCriterion& c, const FileEntry& e) {
  switch (c.kind) {
    case FindKind::Wildcard:
      return WildcardMatch(FieldText(e.LongName), c.wildcard);
    case FindKind::Size:
      return !IsContainer(e) && SizeInRange(EntrySize(e), c.size);
    case FindKind::Time:
      return TimeInRange(e.Time, c.time);
  }
  return false;
}

void FileFindScan(const FindCriterion& criterion, bool sub_dirs, bool scan_selected) {
  FindCriterion c = criterion;
  if (c.kind == FindKind::Wildcard) c.wildcard = SearchWildcard(c.wildcard);
  ShowStatus(kFileFindScanning);
  BeginSearch();
  RemoveLeadingParent();
  TakeSelection(scan_selected);
  SiftList(0, ListedFile, &c, true);
  if (sub_dirs && !KeyWaiting()) CopyContainersForWalk();
  SiftList(0, ListedContainer, &c, true);
  SearchStart start = AppendReturnEntry();
  if (!KeyWaiting()) Walk(c, sub_dirs);  // a key that ended the passes ends the search
  FinishSearch(start);
}
