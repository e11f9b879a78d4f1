// The stats of a listing made on the machine's own threads, a little ahead of the listing.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/disk/dir_descriptors.h"
#include "machine/disk/entry_facts.h"
#include "machine/disk/freshness.h"

namespace machine::disk {

// Stats of a listing (listing_stats.cpp)

// The next entry a listing will ask the stat of, from *cursor on (which it advances): its
// number in the directory's table and its real name (valid until the next call); false at
// the end. Called on the program's thread only.
using NextToStat = bool (*)(int listing, uint32_t* cursor, uint32_t* number,
                            std::string_view* real);

// The listing (a search's id) of the open directory will ask for the stat of about `count`
// entries, in the order next gives them: the machine's threads make them ahead of it. What
// another listing had begun goes. Nothing happens for few entries, on a single core, in a
// child of a fork, or for a directory a walk has read ahead with its stats.
void BeginListingStats(int listing, const DirDescriptor& dir, size_t count, NextToStat next);
// The stat of the entry `number` of the open directory, made ahead for the listing and still
// valid (*made: when it was asked for, never later than it was made); false: the caller
// makes it itself. Numbers are asked for in rising order; those passed over are let go.
bool ListingStats(int listing, const DirDescriptor& dir, uint32_t number, EntryStats* out,
                  CacheStamp* made);
// The listing ended (any listing: the current one's stats go, if it is this one).
void EndListingStats(int listing);
void ResetListingStats();     // a new run: nothing made ahead for the last one is used
uint64_t ListingStatsUsed();  // stats used from the threads since the machine started

}  // namespace machine::disk
