// The shared search frame. The list is narrowed in place; entries are reached only through
// EntryAt, and one that moves is copied through a buffer in ordinary memory, since its old
// and new places may lie in different entry groups.
#include "search/search_frame.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_set>

#include "config/settings.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "filelist/list_shortfall.h"
#include "filelist/sorting.h"
#include "platform/crt.h"
#include "platform/long_name_layer.h"
#include "platform/status_row.h"

namespace {

constexpr uint8_t kNothingRequired = 0;
constexpr char kAllNames[] = "*";
constexpr size_t kRootLength = 3;  // "C:\"

void MoveEntry(int32_t from, int32_t to) {
  FileEntry buffer;
  std::memcpy(&buffer, &EntryAt(from), sizeof(buffer));
  std::memcpy(&EntryAt(to), &buffer, sizeof(buffer));
}

// Entries that lie in one group are contiguous in the page frame: a run moves through the
// buffer a group's share at a time, so each share costs two mappings, not two per entry.
FileEntry run_buffer[kEntriesPerGroup];

int32_t LeftInGroup(int32_t i) {
  return kEntriesPerGroup - i % kEntriesPerGroup;
}

// Moves count entries from `from` on to `to` on (to < from, the runs may overlap).
void MoveRun(int32_t from, int32_t to, int32_t count) {
  while (count > 0) {
    int32_t n = std::min({count, LeftInGroup(from), LeftInGroup(to)});
    std::memcpy(run_buffer, &EntryAt(from), sizeof(FileEntry) * size_t(n));
    std::memcpy(&EntryAt(to), run_buffer, sizeof(FileEntry) * size_t(n));
    from += n, to += n, count -= n;
  }
}

// Zeroes the slots from..to-1, as removals leave the slots behind the list.
void ZeroRun(int32_t from, int32_t to) {
  while (from < to) {
    int32_t n = std::min(to - from, LeftInGroup(from));
    std::memset(&EntryAt(from), 0, sizeof(FileEntry) * size_t(n));
    from += n;
  }
}

bool work_since_look = false;
bool key_seen = false;

// Walked entries a walk has taken out of the list but not yet closed up. The walk removes one
// entry at a time near the front of a long list of directories still to walk; closing each
// gap at once would move that whole list for every directory. The holes all lie before the
// walk's position, so the entries from there on (and EntryCount - the holes) are those the
// list has without them. They are closed in one pass when the store has no slot left for the
// next hit, and always before the walk ends: a large tree's walk moves its list a few times
// instead of once every few directories.
constexpr int32_t kStoreEntries = kAllocatedGroups * kEntriesPerGroup;
struct Holes {
  int32_t at[kStoreEntries];
  int32_t count = 0;
};
Holes holes;
// The positions of the walk that move with the entries when the holes close: the walk's own
// and the first hit of the directory search in progress.
int32_t* walk_at = nullptr;
int32_t* pass_first = nullptr;

// Holds a position in one of those places for as long as it lives.
struct MovesWithHoles {
  int32_t*& place;
  MovesWithHoles(int32_t*& where, int32_t& position) : place(where) { place = &position; }
  ~MovesWithHoles() { place = nullptr; }
};

int32_t ListedCount() {
  return EntryCount - holes.count;
}

// The entries the walk comes to next, copied out of their group in one mapping: between them
// and the end of the list, where the walk adds its hits, every position would otherwise map
// its group in and the last one back. Nothing but the closing of holes moves or changes an
// entry of the list before the walk's additions (the hits a pass adds lie behind it).
struct Ahead {
  int32_t from = 0, to = 0;  // the positions held, from..to-1 (none when equal)
  FileEntry entries[kEntriesPerGroup];
};
Ahead ahead;

const FileEntry& EntryAhead(int32_t i) {
  if (i < ahead.from || i >= ahead.to) {
    int32_t n = std::min(LeftInGroup(i), EntryCount - i);
    std::memcpy(ahead.entries, &EntryAt(i), sizeof(FileEntry) * size_t(n));
    ahead.from = i;
    ahead.to = i + n;
  }
  return ahead.entries[i - ahead.from];
}

// The entries from the first hole on, while the holes are closed: each group is mapped once
// to be read and once to be written, where moving the entries down one run at a time would
// map the groups on both sides of every run in turn.
FileEntry close_buffer[kAllocatedGroups * kEntriesPerGroup];

// Closes every hole; the walk's positions move with the entries.
void CloseHoles() {
  ahead.from = ahead.to = 0;
  if (holes.count == 0) return;
  int32_t first = holes.at[0];
  int32_t kept = 0;
  int h = 0;
  for (int32_t at = first; at < EntryCount;) {
    int32_t n = std::min(EntryCount - at, LeftInGroup(at));
    const FileEntry* group = &EntryAt(at);
    for (int32_t k = 0; k < n; ++k, ++at) {
      if (h < holes.count && holes.at[h] == at) {
        ++h;
        continue;
      }
      std::memcpy(&close_buffer[kept++], &group[k], sizeof(FileEntry));
    }
  }
  for (int32_t done = 0; done < kept;) {
    int32_t to = first + done;
    int32_t n = std::min(kept - done, LeftInGroup(to));
    std::memcpy(&EntryAt(to), &close_buffer[done], sizeof(FileEntry) * size_t(n));
    done += n;
  }
  ZeroRun(first + kept, EntryCount);
  EntryCount = first + kept;
  for (int32_t* position : {walk_at, pass_first})
    if (position) *position -= holes.count;
  holes.count = 0;
}

// Takes the walk's entry at i out of the list; the next entry is then the one after it.
void RemoveWalked(int32_t& i) {
  holes.at[holes.count++] = i;
  ++i;
}

bool IsContainer(const FileEntry& e) {
  return (e.Attr & kContainerBits) != 0;
}

bool Walkable(const FileEntry& e) {
  return IsContainer(e) && !EntryIsLink(e) && !EntryPathCut(e);
}

// The tail from..EntryCount-1 moves up to start at `to`; the slots it leaves are zeroed, as
// one RemoveEntry per removed entry leaves them.
void CloseGap(int32_t from, int32_t to) {
  if (from == to) return;
  MoveRun(from, to, EntryCount - from);
  int32_t end = to + EntryCount - from;
  ZeroRun(end, EntryCount);
  EntryCount = end;
}

// The sub-directories the walk has found and not yet walked, by their working paths, in the
// order found. They wait here in ordinary memory, not in the list: a tree has levels of
// thousands of directories (/usr has one of 4,000), which would fill the list long before the
// matches do and end the walk with nothing found. The list holds only what stays.
std::deque<std::string> to_walk;
// Directories of the list that had no room for the tagged copy the walk takes (FileFind):
// they wait to be walked behind the copies.
std::deque<std::string> walk_after_list;
// Whether the directory searched now has its sub-directories wait to be walked (not so in a
// search of a cut listing's other entries without SubDirs).
bool queue_subdirectories = true;

// A listing the limit cut, searched as a list: the directory and the names the list held
// when the search began, as their working paths end (the 8.3 name, or on a CD-ROM the long
// name as found: the list's own names may have had their case adjusted). The entries of the
// directory that are not among them are searched as a walk searches a directory, so that the
// search answers for the whole directory.
struct CutListing {
  std::string directory;  // "" when the list searched was whole
  bool cd_rom = false;
  std::unordered_set<std::string> listed;
};
CutListing cut_listing;
// Set while that directory's other entries are searched: a name the list held is passed over.
const CutListing* listed_already = nullptr;

bool AlreadyListed(const FindRecord& r) {
  if (!listed_already) return false;
  const std::string name = listed_already->cd_rom ? FieldText(r.LongName) : FieldText(r.ShortName);
  return listed_already->listed.count(name) > 0;
}

// Adds a hit of the walk (search form); its place in the unsorted order is the one a list
// without holes, holding the directories still to walk as well, gives it. A hit whose path
// is longer than a path may be would name another place: it is counted instead.
void AddOne(const FindRecord& record, uint8_t tag, const FoundIn& where) {
  if (EntryCount >= kStoreEntries) CloseHoles();  // below the limit, holes take the last slots
  int32_t before = EntryCount;
  AddFoundEntry(record, tag, where);
  if (EntryCount == before) return;
  FileEntry& e = EntryAt(before);
  if (EntryPathCut(e)) {
    ++Shortfall.too_deep;
    std::memset(&e, 0, sizeof(e));
    EntryCount = before;
    return;
  }
  size_t place = size_t(before - holes.count) + to_walk.size();
  e.AddedIndex = uint16_t(std::min<size_t>(place, UINT16_MAX));
}

// A directory that answers its first find with anything but "nothing found" could not be
// read (no right to it, or gone since it was entered).
bool Unreadable(int16_t first_find) {
  return first_find != 0 && first_find != kErrNoMoreFiles && first_find != kErrFileNotFound;
}

// One directory search of the walk: every hit that take lets through is added with the tag.
// When the list is full while the directory still has entries, make_room (when given) may
// free places, and the same search goes on; it stops only when nothing more fits (the list
// is full of what stays) or make_room says to stop. False when the directory could not be
// read.
template <typename Take, typename MakeRoom>
bool AddFound(std::string_view pattern, uint8_t allowed, uint8_t required, uint8_t tag,
              const FoundIn& where, Take take, MakeRoom make_room) {
  FindRecord record;
  FindFirstEntry(pattern, allowed, required, record);
  if (Unreadable(DosErrorCode)) return false;
  for (; DosErrorCode == 0; FindNextEntry(record)) {
    if (AlreadyListed(record) || !take(record)) continue;
    if (ListedCount() >= kListLimit && !make_room()) {
      FindCloseEntry(FindHandle);  // the search is given up before its end
      return true;
    }
    AddOne(record, tag, where);
  }
  return true;
}

// The list's own directories and drives that the walk has still to come to are the only
// entries before the hits that do not stay. Once the list is full they leave it for the
// front of the directories waiting to be walked, in list order, which is the order the walk
// would have come to them in: a list of thousands of directories leaves its room to what
// stays. The hits of the directory search in progress move up with the list.
Verdict SpillContainer(int32_t index, void* context) {
  const FileEntry& e = EntryAt(index);
  if (!IsContainer(e) || e.Tagged || !Walkable(e)) return Verdict::Pass;
  static_cast<std::deque<std::string>*>(context)->push_back(FieldText(e.DisplayPath));
  return Verdict::Drop;
}

// Set once they have left: the walk adds only hits (tagged) behind them, so that nothing
// more can leave.
bool containers_spilled = false;

// True when any directory left the list.
bool SpillListedContainers() {
  if (!walk_at || containers_spilled) return false;
  containers_spilled = true;
  int32_t last = (pass_first ? *pass_first : EntryCount) - 1;
  std::deque<std::string> spilled;
  int32_t before = EntryCount;
  SiftRange(*walk_at, last, SpillContainer, &spilled, false);
  ahead.from = ahead.to = 0;
  int32_t removed = before - EntryCount;
  if (removed == 0) return false;
  if (pass_first) *pass_first -= removed;
  to_walk.insert(to_walk.begin(), spilled.begin(), spilled.end());
  return true;
}

// What a full list can do: let the directories still to walk out, or nothing, and the search
// stops with the list full.
bool NoRoom() {
  if (SpillListedContainers()) return true;
  Shortfall.search_full = true;
  return false;
}

bool IsEnterable(const FindRecord& r) {
  return (r.Attributes & kFindAttrLink) == 0;  // a link to a directory is never entered
}

// A sub-directory found in `where` waits to be walked; one whose path is longer than a path
// may be would name another place, and is counted as one that cannot be searched.
void QueueSubdirectory(const FindRecord& r, const FoundIn& where) {
  if (!queue_subdirectories || IsDotEntry(FieldView(r.LongName))) return;
  const std::string& path = FoundEntryPath(r, where);
  if (path.size() > size_t(kDisplayPathLength)) {
    ++Shortfall.unsearched;
    return;
  }
  to_walk.push_back(path);
}

// The files a directory search added from first on are examined (added sifts them), so
// that the search can go on with the places the non-matches leave. A key waiting ends it.
struct Examine {
  const WalkSearch& s;
  int32_t& first;
  bool operator()() const {
    if (!s.added) return NoRoom();
    if (EntryCount > first) s.added(first, EntryCount - 1, s.context);
    first = EntryCount;
    if (KeyWaiting()) return false;
    return ListedCount() < kListLimit || NoRoom();
  }
};

// One search of "*" yields the files and the sub-directories, which wait to be walked as the
// second search would have them wait.
bool WalkOnePass(const WalkSearch& s, const FoundIn& where) {
  constexpr uint8_t kShownBits = kAttrHidden | kAttrSystem;
  auto allowed = [](const FindRecord& r, uint8_t set) {
    return (r.Attributes & kShownBits & ~set) == 0;
  };
  int32_t first = EntryCount;
  MovesWithHoles moves(pass_first, first);
  bool read = AddFound(
      kAllNames, uint8_t(s.allowed | DirSearchAttr | kAttrDirectory), kNothingRequired, 1, where,
      [&](const FindRecord& r) {
        if ((r.Attributes & kAttrDirectory) == 0)
          return allowed(r, s.allowed) && (!s.accept || s.accept(r, s.context));
        if (IsEnterable(r) && allowed(r, DirSearchAttr)) QueueSubdirectory(r, where);
        return false;
      },
      Examine{s, first});
  if (s.added && EntryCount > first) s.added(first, EntryCount - 1, s.context);
  return read;
}

// Searches the directory at path, entered already: its hits join the list, its
// sub-directories wait to be walked.
void SearchDirectory(const WalkSearch& s, const std::string& path) {
  static std::string status;  // its room serves every directory walked
  status.assign(s.status_prefix);
  status += path;
  status += '\\';
  status += s.status_suffix;
  ShowStatus(status);
  // Nothing in the walk of this directory leaves it.
  const FoundIn where = CurrentFoundIn();
  bool read = true;
  if (s.directories_too) {
    read = WalkOnePass(s, where);
  } else {
    int32_t first = EntryCount;
    MovesWithHoles moves(pass_first, first);
    read = AddFound(
        s.pattern, s.allowed, kNothingRequired, 1, where,
        [&](const FindRecord& r) { return !s.accept || s.accept(r, s.context); },
        Examine{s, first});
    if (s.added && EntryCount > first) s.added(first, EntryCount - 1, s.context);
    auto queue = [&](const FindRecord& r) {
      if (IsEnterable(r)) QueueSubdirectory(r, where);
      return false;
    };
    if (read && queue_subdirectories)
      read = AddFound(kAllNames, DirSearchAttr, kAttrDirectory, 0, where, queue, NoRoom);
  }
  if (!read) ++Shortfall.unsearched;
}

// Enters the directory at path by the 8.3 path it was listed with (a long name that spells
// the alias may be another's); false, and counted, when it cannot be entered: searching then
// would list the directory we are still in.
bool EnterDirectory(const std::string& path) {
  ChangeDirShort(path);
  if (DosErrorCode == 0) return true;
  ++Shortfall.unsearched;
  return false;
}

// Searches the entries of a cut listing's directory that the list did not hold, with their
// sub-directories waiting to be walked when sub_dirs is set. True when a key is waiting.
bool SearchCutListingRest(const WalkSearch& s, bool sub_dirs) {
  if (cut_listing.directory.empty()) return false;
  if (KeyWaiting()) return true;
  if (ListedCount() >= kListLimit && !NoRoom()) return false;
  if (EnterDirectory(cut_listing.directory)) {
    NoteScanWork();
    listed_already = &cut_listing;
    queue_subdirectories = sub_dirs;
    SearchDirectory(s, cut_listing.directory);
    queue_subdirectories = true;
    listed_already = nullptr;
  }
  return KeyWaiting();
}

// Walks the entry at position i, or passes over it; i ends on the next position to look at.
void WalkPosition(const WalkSearch& s, int32_t& i) {
  const FileEntry& e = EntryAhead(i);
  if (!IsContainer(e) || e.Tagged || !Walkable(e)) {
    if (IsContainer(e) && !e.Tagged && EntryPathCut(e)) ++Shortfall.unsearched;
    ++i;  // what is not walked stays untagged and leaves the list at the finish
    return;
  }
  if (ListedCount() >= kListLimit) {
    if (!NoRoom()) ++i;  // else the entry at i waits outside the list, and i is on the next
    return;
  }
  static std::string path;  // its room serves every directory walked
  path.assign(FieldView(e.DisplayPath));
  if (!EnterDirectory(path)) {
    RemoveWalked(i);
    return;
  }
  NoteScanWork();
  if (s.keep_walked)
    ++i;
  else
    RemoveWalked(i);
  SearchDirectory(s, path);
}

}  // namespace

std::string SearchWildcard(std::string_view wildcard) {
  if (wildcard.find_first_of("*?") != std::string_view::npos) return std::string(wildcard);
  return "*" + std::string(wildcard) + "*";
}

void BeginSearch() {
  ResetShortfall();
  walk_after_list = {};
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
  // Only a ".." entry goes: after Del on a root's ">" entry the first entry is a real one and
  // takes part, and the drive list has none (not even a result that began there).
  if (EntryCount > 0 && FieldText(EntryAt(0).LongName) == kParentName) RemoveEntry(0);
}

void TakeSelection(bool scan_selected) {
  // With Scan Selected the entries a listing left out (none of them tagged) take no part.
  cut_listing = {};
  if (!scan_selected && !CutListingDirectory.empty()) {
    cut_listing.directory = CutListingDirectory;
    cut_listing.cd_rom = IsCdRomDrive(CutListingDirectory);
    for (int32_t i = 0; i < EntryCount; ++i) {
      std::string_view path = FieldView(EntryAt(i).DisplayPath);
      cut_listing.listed.emplace(path.substr(path.rfind('\\') + 1));
    }
  }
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
    if (!IsContainer(e) || e.Tagged) continue;
    if (EntryCount > kListLimit) {  // no room for the copy: it waits outside the list
      if (Walkable(e)) walk_after_list.push_back(FieldText(e.DisplayPath));
      if (EntryPathCut(e)) ++Shortfall.unsearched;
      continue;
    }
    DuplicateEntry(i, 1);
  }
}

SearchStart AppendReturnEntry() {
  SearchStart start;
  start.directory = GetShortCurrentDir(0);
  // The directory as DOS reports it: no closing "\\" but at the root.
  std::string here = start.directory;
  if (here.size() > kRootLength && here.back() == '\\') here.pop_back();
  start.display_path = ListIsDrives ? std::string(kRootParentPath) : here;
  FindRecord record = {};
  SetField(record.LongName, kParentName);
  SetField(record.DisplayText, start.display_path);
  record.Attributes = kAttrDirectory;
  AddEntry(record, 1, false);
  return start;
}

void WalkBranches(const WalkSearch& search, bool sub_dirs) {
  int32_t i = 0;
  MovesWithHoles moves(walk_at, i);
  holes.count = 0;
  ahead.from = ahead.to = 0;
  to_walk = std::move(walk_after_list);
  walk_after_list = {};
  containers_spilled = false;
  bool stopped = SearchCutListingRest(search, sub_dirs);
  cut_listing = {};
  if (!sub_dirs) stopped = true;
  while (i < EntryCount && !stopped) {
    WalkPosition(search, i);
    stopped = KeyWaiting();
  }
  // Then what the walk found, level by level.
  while (!stopped && !to_walk.empty()) {
    if (ListedCount() >= kListLimit) {
      Shortfall.search_full = true;
      break;
    }
    std::string path = std::move(to_walk.front());
    to_walk.pop_front();
    if (EnterDirectory(path)) {
      NoteScanWork();
      SearchDirectory(search, path);
    }
    stopped = KeyWaiting();
  }
  to_walk = {};  // its room goes back
  CloseHoles();
}

void FinishSearch(const SearchStart& start) {
  ChangeDirShort(start.directory);
  cut_listing = {};
  CutListingDirectory.clear();  // the list is a search result now
  KeepTaggedOnly();
  ListIsSearchResult = true;  // before the names are shown: a result is not a whole directory
  FinishList();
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
