// What the last listing or search could not put in the list, and why. The listings and the
// searches count it; the status row says so once the list is drawn, until the next key or
// mouse action, so that a list that is not the whole answer never looks like one.
#pragma once

#include <cstdint>
#include <string>

struct ListShortfall {
  int32_t listed = 0;        // a listing stopped by the limit: the entries it lists
  int32_t held = 0;          //   and those the directory holds (0: the listing was whole)
  bool search_full = false;  // a search stopped adding at the limit
  int32_t unsearched = 0;    // directories a search could not enter, read or name
  int32_t too_deep = 0;      // entries whose path is longer than a path may be
  int32_t not_deleted = 0;   // entries a delete tried and left on the disk (in part or whole)
};
extern ListShortfall Shortfall;

// The directory (its 8.3 path, as DOS reports it) of a listing the limit cut, while the list
// is that listing; "" otherwise. A search of the list reads the entries it left out as well.
extern std::string CutListingDirectory;

// Nothing left out (the start of every listing and search).
void ResetShortfall();
bool AnyShortfall();
// The notice, "" when nothing was left out: "List Full: 2799 of 5000 entries listed.",
// "List Full at 2800 entries.", "3 directories could not be searched.",
// "1 entry could not be deleted.", ...
std::string ShortfallText();
