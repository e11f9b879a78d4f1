// The emulated DOS disk, shared by its service files: the drive table with each drive's
// current directory, the 8.3 aliases of every directory seen, paths resolved from DOS form to
// Linux form, the facts DOS reports about an entry (attribute byte, packed stamp, size) and
// the directory-search engine behind both the plain and the long-file-name finds.
#pragma once

// What the disk caches, and which service makes what stale
// ----------------------------------------------------------
// Every cache below asks the freshness rule (freshness.h) whether an entry is valid: the
// machine changed nothing on the disk since it was stamped, and it is younger than its
// validity period (50 ms; 500 ms for a listing's second pass; the back end's setting for a
// handle's stat of its file; none for the directory-text memo, whose aliases never change). The
// caches, each with what a FileFind of a 43,000-entry tree, a Grep of a 5,400-file one or an Enter
// of 20,000 files costs without it (system calls, user instructions, cpu time; the first search and
// a repeated one in one run):
//   the pool's checks        OpenDirectory: a descriptor's name is checked once per period
//                            (without: 3x to 11x the system calls, FileFind 5x the cpu time)
//   DirDescriptorMemo        a find's directory, found again without a look-up (without:
//                            FileFind by size +16% instructions, by name +4%)
//   CachedDirStat            a directory's own stat, made by its check (without: FileFind by
//                            name +67% system calls, +30% cpu time)
//   known path prefixes      the directories the last absolute paths led to (without: Grep
//                            +12% instructions, a file opened five deep +27% time)
//   directory-text memo      ShortDirText / LongDirText of the directory asked last (without:
//                            FileFind by name +9% instructions, by size +8%)
//   the shared listing       a find's second pass takes the first pass's reading (without:
//                            FileFind 3.6x the system calls, its first search 2.8x the time;
//                            Grep's first search +44%, Enter +11% to +16%)
//   read-ahead listings      what the reading threads read ahead of a walk (without: FileFind
//                            by size or date 1.9x the time of its first search, 1.6x repeated;
//                            the threads add half again to its cpu time)
//   files read ahead         a walk's files, read before the walk opens them (off by default:
//                            with the page cache cold, Grep 20-45% faster; warm, slower)
//   the read cache's stat    a handle's bytes served without an fstat within the period
//                            (without: Grep +76% system calls, +13% cpu time)
//   listed files' stats      an open of a file of the latest listing takes the listing's stat
//                            of it for its own (without: Grep of 100,000 files of 1 KB +25%
//                            system calls, +2% time)
//   a listing's stats        a large listing's stats, made by threads a few chunks ahead of
//                            it (without: Enter into 2,000 files 2.4x the time from the key
//                            to the listing written repeated, +20% the first time; into
//                            20,000 files 2x repeated)
//
// A service that changes the disk calls NoteDiskChange() once, before it resolves anything:
// every entry of every cache above is stale from then on (so the service acts on the disk as
// it is, not as it was cached), and so is what the service itself caches before it ends; what
// the reading threads have read or are to read ahead is dropped.
// Besides, services forget at once what no later check would catch, or close what they made
// useless:
//   make directory (39h)    closes the pool's descriptor of an old directory of the new name
//   remove directory (3Ah)  closes the pool's descriptors of the directory and everything below
//   create (3Ch)            nothing more (the file it empties has a new size for every handle)
//   write, truncate (40h)   the read blocks of every other handle on the file (DropCachesOf:
//                           where the file system stamps changes by its clock's tick, a rewrite
//                           within the tick keeps the size and stamps)
//   delete (41h)            nothing more
//   set attributes (4301h)  nothing more
//   rename (56h)            closes the pool's descriptors of the renamed directory and below it
//   run a program (4Bh)     nothing more (the program may have changed anything)
//   close (3Eh)             calls nothing: the writes before it said so, and their bytes are
//                           in the file already
// Reads, seeks, finds, changes of directory and attribute queries change nothing. Changes made
// by other programs are seen once the validity period has passed.

#include "machine/disk/dir_descriptors.h"
#include "machine/disk/disk_faults.h"
#include "machine/disk/dos_codes.h"
#include "machine/disk/drives.h"
#include "machine/disk/entry_facts.h"
#include "machine/disk/file_cache.h"
#include "machine/disk/file_read_ahead.h"
#include "machine/disk/finds.h"
#include "machine/disk/freshness.h"
#include "machine/disk/listing_stats.h"
#include "machine/disk/names.h"
#include "machine/disk/paths.h"
#include "machine/disk/read_ahead.h"
#include "machine/host.h"

namespace machine::disk {

// Service families beside the plain file services (dos_files.cpp dispatches to them)

void LongNameServices(Regs& r);   // AH=71h (long_names.cpp)
void FreeSpace(Regs& r);          // AH=36h (disk_space.cpp)
void ExtendedFreeSpace(Regs& r);  // AX=7303h (disk_space.cpp)
void LoadAndExecute(Regs& r);     // AH=4Bh (program_loader.cpp)
void ResetLongNames();            // long-file-name search handles (long_names.cpp)
void WriteDisketteTable();        // the BIOS diskette parameters (equipment.cpp)
// Fills a plain DOS search record (the DTA layout) from a found entry.
void FillDosSearchRecord(uint8_t* dta, const FoundEntry& found);
// Whether the mode bits let this user write the file (no superuser override).
bool ModeGrantsWrite(mode_t mode, uid_t uid, gid_t gid);

}  // namespace machine::disk
