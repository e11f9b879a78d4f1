// Open directory descriptors: every directory the disk works in is opened once and kept open
// in a pool, and each call below it is made relative to its descriptor.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine/disk/drives.h"
#include "machine/disk/freshness.h"

namespace machine::disk {

// The pool of open directory descriptors (directory_handles.cpp)
//
// The functions that return a `const DirDescriptor*` open the directory into the pool, or find
// it there (revalidated as the freshness rule asks: a name that leads elsewhere now is opened
// afresh). The pointer is valid until the next call of any of them, or of CloseDirDescriptors
// or ResetDirDescriptors (a later call may evict, reopen or close the entry); copy the
// DirDescriptor to keep it longer. Its fd stays open until the disk service in progress ends
// (the next BeginDiskService, or ResetDirDescriptors), even where the pool lets go of it
// meanwhile.

// The directory's own stat, made when it was opened or last revalidated.
struct DirStat {
  bool valid = false;
  CacheStamp stamp;
  struct statx sx = {};
};

// An open directory: its descriptor, and what the pool found out about it.
struct DirDescriptor {
  int fd = -1;  // the base of every call below it; opened for reading where that is allowed
  bool listable = false;  // the descriptor reads the directory (else it is an O_PATH one)
  dev_t dev = 0;
  ino_t ino = 0;
  bool through_link = false;     // this directory, or one above it, is a symbolic link
  bool read_only_mount = false;  // its file system is mounted read-only
  uint64_t mount_id = 0;         // the kernel's number of its mount (0 unknown)
  DirStat cached_stat;           // read through CachedDirStat, which checks its validity
};

// The open descriptor of a directory below a drive's root (dir: its real names, none for the
// root); nullptr with *error (3: gone or no directory, 5: no access) when it cannot be reached.
const DirDescriptor* OpenDirectory(const Drive& drive, const std::vector<std::string>& dir,
                                   uint16_t* error = nullptr);
// What a caller that comes back to one directory call after call (a find) keeps of it: the
// next call returns the same entry without a lookup while the pool has erased no entry since
// and the entry's validation is valid; otherwise it is OpenDirectory.
struct DirDescriptorMemo {
  void* entry = nullptr;  // the pool's entry
  uint64_t erasures = 0;  // the pool's count of erased entries then
};
const DirDescriptor* OpenDirectory(const Drive& drive, const std::vector<std::string>& dir,
                                   DirDescriptorMemo& memo);
// OpenDirectory for the directory of dir's first depth names (0: the root).
const DirDescriptor* OpenDirectoryAt(const Drive& drive, const std::vector<std::string>& dir,
                                     size_t depth);
// OpenDirectory for the parent of dir (dir without its last name; dir is not a root).
const DirDescriptor* OpenParentDirectory(const Drive& drive, const std::vector<std::string>& dir);
// OpenDirectory for dir, whose parent (dir without its last name) the caller has open as
// parent: one call below the parent, with no walk from the root.
const DirDescriptor* OpenSubdirectory(const Drive& drive, const std::vector<std::string>& dir,
                                      const DirDescriptor& parent);
// The drive's root exists and this user may read and search it (opens the root into the pool).
bool DriveReady(const Drive& drive);
// The directory's cached stat while it is valid (a stat of the directory saved), else nullptr.
const struct statx* CachedDirStat(const DirDescriptor& dir);
// This user may enter the directory (search permission).
bool MayEnter(const DirDescriptor& dir);
// A descriptor that reads the directory's names from the start: the pooled one itself where it
// reads (*own false), else one opened for it that the caller closes (*own true); -1 with errno.
int ListingDescriptor(const DirDescriptor& dir, bool* own);
// Every service call begins here: the descriptors the last service let go are closed now, and
// none the new one uses is closed before it ends.
void BeginDiskService();
// Takes the directory and everything below it out of the pool (the machine removed or renamed
// it): the next use opens them afresh.
void CloseDirDescriptors(const Drive& drive, const std::vector<std::string>& dir);
// A new run: every descriptor is closed.
void ResetDirDescriptors();

}  // namespace machine::disk
