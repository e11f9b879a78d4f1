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

// Held directories (directory_handles.cpp)

// The directory's own status as the machine last took it, when it opened or checked it: while
// valid, it stands for a stat of its own.
struct DirStat {
  bool valid = false;
  CacheStamp stamp;
  struct statx sx = {};
};

struct DirDescriptor {
  int fd = -1;  // the base of every call below it; opened for reading where that is allowed
  bool listable = false;  // the descriptor reads the directory (else it is an O_PATH one)
  dev_t dev = 0;
  ino_t ino = 0;
  bool through_link = false;     // this directory, or one above it, is a symbolic link
  bool read_only_mount = false;  // its file system is mounted read-only
  uint64_t mount_id = 0;         // the kernel's number of its mount (0 unknown)
  DirStat cached_stat;
};

// The held descriptor of a directory below a drive's root (dir: real names), opened and
// checked as needed; nullptr with *error (3 gone or no directory, 5 no access) when it cannot
// be reached. Valid until the next call.
const DirDescriptor* OpenDirectory(const Drive& drive, const std::vector<std::string>& dir,
                                   uint16_t* error = nullptr);
// What a caller that comes back to one directory again and again (a find, call after call)
// keeps of it: while no held entry was erased since (so the pointer still points at one) and
// the directory's check is valid, the next call finds it without a look-up. Otherwise the
// rules of OpenDirectory apply.
struct DirDescriptorMemo {
  void* held = nullptr;
  uint64_t erased = 0;  // the held table's count of erased entries then
};
const DirDescriptor* OpenDirectory(const Drive& drive, const std::vector<std::string>& dir,
                                   DirDescriptorMemo& memo);
// The same for the directory of dir's first depth names (0: the root).
const DirDescriptor* OpenDirectoryAt(const Drive& drive, const std::vector<std::string>& dir,
                                     size_t depth);
// The same for the parent of dir (dir without its last name; dir is not a root).
const DirDescriptor* OpenParentDirectory(const Drive& drive, const std::vector<std::string>& dir);
// The same for dir, whose parent (dir without its last name) is held as parent.
const DirDescriptor* OpenSubdirectory(const Drive& drive, const std::vector<std::string>& dir,
                                      const DirDescriptor& parent);
// The root exists and can be read (directory_handles.cpp: the held root answers).
bool DriveReady(const Drive& drive);
// The directory's status as taken last, while that is valid (else nullptr).
const struct statx* CachedDirStat(const DirDescriptor& dir);
// This user may enter the directory (search permission).
bool MayEnter(const DirDescriptor& dir);
// A descriptor that reads the directory's names from the start: the held one itself where it
// reads (*own false), else one opened for it that the caller closes (*own true); -1 with errno.
int ListingDescriptor(const DirDescriptor& dir, bool* own);
// Every service call begins here: what it holds is not let go before it ends.
void BeginDiskService();
// The directory and everything below it are opened afresh at their next use.
void CloseDirDescriptors(const Drive& drive, const std::vector<std::string>& dir);
void ResetDirDescriptors();

}  // namespace machine::disk
