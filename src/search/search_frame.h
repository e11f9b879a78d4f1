// The frame that Grep and FileFind share: how a search takes over the list, walks directory
// branches level by level and leaves a search result behind. A scanner calls these steps in
// its own order and plugs its own tests of an entry into them.
//
// A search runs, in outline:
//   std::string wild = SearchWildcard(typed);   // a plain word becomes *word*
//   BeginSearch();                              // no key seen yet
//   RemoveLeadingParent();                      // the old result's or listing's ".."
//   TakeSelection(scan_selected);               // Scan Selected, then no tags
//   SiftList(0, my_test, context, true);        // the entries of the list
//   CopyContainersForWalk();                    // (FileFind: walk copies, then a second sift)
//   SearchStart start = AppendReturnEntry();    // the tagged ".." back to the start
//   WalkBranches(my_walk, sub_dirs);            // a cut listing's rest; with SubDirs, the branches
//   FinishSearch(start);                        // tagged entries stay, sorted
//
// Tags mean "stays in the result" throughout; an untagged directory or drive of the list is
// one still to be walked. The sub-directories the walk finds wait outside the list, in the
// order found, and are walked after the list's own, level by level; once the list is full,
// the list's own directories still to walk join them at the front, in list order. The list
// never grows past kListLimit entries through a walk: a directory with more entries than fit
// has the files added so far examined, and its search goes on in the places the non-matches
// leave, until what stays (matches and the return entry) fills the list. A list that is a
// listing the limit cut stands for its whole directory: the entries it left out are searched
// too. A key waiting ends each step at its next check and is thrown away at the finish.
//
// The walk is safe on any tree: it never enters a symbolic link (kAttrLink) or an entry whose
// path was cut (kAttrPathCut), kernel file systems never appear in a find, and a directory
// that cannot be entered is dropped with nothing listed in its place. What it cannot reach
// (a full list, a directory it cannot enter or read, a path too long to name) is counted in
// the list's Shortfall, which the status row then shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct FindRecord;

// What a test makes of the entry at a position of the list.
enum class Verdict : uint8_t {
  Tag,    // stays, tagged (part of the result)
  Untag,  // stays, untagged (a directory still to be walked)
  Pass,   // stays as it is
  Drop,   // removed; the next entry takes its place
};
using EntryTest = Verdict (*)(int32_t index, void* context);

// Where a search started: the return entry's path (">" after the drive list) and the
// directory to change back to at the finish, whole even where the entry's path is cut.
struct SearchStart {
  std::string display_path;
  std::string directory;
};

// One directory of a walk: the status shown is status_prefix + DisplayPath + "\" +
// status_suffix; the file search looks for pattern with the allowed attributes and nothing
// required, adding (tagged) every hit that accept lets through (all when accept is null);
// then added (when set) examines the entries first..last just added. Sub-directories, except
// symbolic links, wait to be walked. keep_walked leaves the walked entry in the list, untagged;
// otherwise it is removed. While a walk runs, entries it has removed may still hold their
// places before the walked one: accept and added look only at the record and at first..last
// (added may sift that range with SiftRange), never at other entries.
struct WalkSearch {
  std::string_view status_prefix;
  std::string_view status_suffix;
  std::string_view pattern;
  uint8_t allowed = 0;
  bool keep_walked = false;
  // The file search is for "*" and yields the sub-directories as well (the directory's
  // hits with the directory bit, which are never offered to accept), so that each directory
  // is read once. The list comes out as with the two searches.
  bool directories_too = false;
  bool (*accept)(const FindRecord& record, void* context) = nullptr;
  void (*added)(int32_t first, int32_t last, void* context) = nullptr;
  void* context = nullptr;
};

// A wildcard with neither "*" nor "?" matches every name that contains it.
std::string SearchWildcard(std::string_view wildcard);
// Starts the key watch of a search: no key seen, no work done yet.
void BeginSearch();
// A scanner did machine work (opened or read a file, searched a directory) since it last
// asked KeyWaiting.
void NoteScanWork();
// A key waits in the keyboard buffer (not read). The keyboard is looked at only when work was
// done since the last look: between two looks with nothing done, no key can have been meant
// to stop anything, and a look with nothing done lets the machine wait for input. Once a key
// was seen the answer stays true until FinishSearch throws the keys away.
bool KeyWaiting();

// Entry 0 goes when it is a ".." entry; the drive list, or a list whose first entry is a
// real file or directory, loses nothing.
void RemoveLeadingParent();
// With Scan Selected only the tagged entries take part; then every tag is cleared. Without
// it, a listing the limit cut takes part whole: the names it holds are noted, so that the
// walk can search the directory's others.
void TakeSelection(bool scan_selected);
// Applies test to the entries from first on, in order, removing the dropped ones in one pass
// (each kept entry moves once); the list is the same as with one RemoveEntry per drop. With
// stop_at_key a waiting key ends the pass before the next entry, the rest staying as it is.
void SiftList(int32_t first, EntryTest test, void* context, bool stop_at_key);
// The same over first..last only: the entries behind last move up behind the kept ones.
void SiftRange(int32_t first, int32_t last, EntryTest test, void* context, bool stop_at_key);
// A tagged copy of every untagged directory and drive, appended (the copies are walked);
// those with no room left for a copy wait outside the list, to be walked behind the copies.
void CopyContainersForWalk();
// Appends the tagged ".." entry that leads back to where the search started.
SearchStart AppendReturnEntry();
// Searches the entries a cut listing left out of the list (see TakeSelection), as one
// directory of the walk; then, with sub_dirs, walks every untagged directory and drive entry
// of the list, in list order, then the sub-directories found, level by level, while the list
// is below its limit; stops after the directory at which a key is waiting.
void WalkBranches(const WalkSearch& search, bool sub_dirs);
// Back to the starting directory; only tagged entries stay; names adjusted and sorted; the
// list is a search result, "No Files Match" when only the return entry is left; waiting keys
// are thrown away.
void FinishSearch(const SearchStart& start);
