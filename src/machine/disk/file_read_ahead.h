// Reading a walk's files ahead: when a walk that opens the files it lists lists the files of a
// directory, the machine's own threads open them in the order the walk will and read them in
// chunks into a bounded cache; the walk's open of one takes the thread's descriptor and chunks
// over while the file is the one read.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "machine/disk/dir_descriptors.h"

namespace machine::disk {

// Reading a walk's files ahead (file_read_ahead.cpp)

// A file read ahead, once the handle that opened it has taken it over.
struct FileAhead;
struct FileAheadRelease {
  void operator()(FileAhead* file) const;  // its room goes back to the cache
};
using FileAheadPtr = std::unique_ptr<FileAhead, FileAheadRelease>;

// A walk listed the regular files `names` of dir (real names), in the order it opens them:
// the threads read them ahead where the walk opens the files it lists (it opened one of the
// listing before).
void ListedFilesOfWalk(const DirDescriptor& dir, const std::vector<std::string_view>& names);
// The program opens the entry `name` of dir for reading. Where the threads opened it ahead,
// within the validity period, and the open's stat of their descriptor finds the file as they
// read it (device, inode, size, both time stamps) with nothing changed by the machine since:
// that descriptor (*fd, the caller's from now on), its stat (*opened) and what was read;
// nullptr: the caller opens the file itself. What the walk passed over on its way is let go,
// and the file is when its handle lets it go.
FileAheadPtr TakeFileAhead(const DirDescriptor& dir, std::string_view name, int* fd,
                           struct stat* opened);
// A read of the handle (fd) served from what was read ahead, checked as the read cache checks
// its blocks: the count served (fewer than asked where the rest was not read ahead: the handle
// reads it as usual; *at_end: the file ends there), or -1 when the file has changed since or
// the walk went on (ahead is then let go, and the handle reads the file itself).
ssize_t ReadFromAhead(FileAheadPtr& ahead, int fd, uint64_t position, uint8_t* out, size_t count,
                      bool* at_end);
void DropFileReadAhead();  // the listing read ahead goes (none of it is valid now)
// A new run with a cache of this many bytes (0: nothing is read ahead).
void ResetFileReadAhead(size_t cache_bytes);
// The run is over: the threads finish what they are reading, and the cache's room is freed.
void EndFileReadAhead();

struct FileReadAheadCounts {
  uint64_t served = 0;     // opens that took a file read ahead, since the machine started
  uint64_t read = 0;       // files the threads opened and began to read
  size_t held_bytes = 0;   // the cache's room now, free or not
  size_t peak_bytes = 0;   // the most it held since the last reset
  size_t reading = 0;      // opens and chunks the threads are at now
  size_t cache_bytes = 0;  // its bound
};
FileReadAheadCounts FileReadAheadCounters();
// Until the threads have read what they can of the listing (tests).
void WaitForFileReadAhead();

}  // namespace machine::disk
