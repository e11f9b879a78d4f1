// Reading a walk's files ahead: when a walk that opens the files it lists lists the files of a
// directory, the machine's own threads open them in the order the walk will, read each whole
// into a bounded cache and close it; the walk's open of one is served from those bytes, with no
// descriptor of its own, while the file is the one read.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/disk/dir_descriptors.h"

namespace machine::disk {

// Reading a walk's files ahead (file_read_ahead.cpp)

// A file read ahead, once the handle that opened it serves it.
struct FileAhead;
struct FileAheadRelease {
  void operator()(FileAhead* file) const;  // its room goes back to the cache
};
using FileAheadPtr = std::unique_ptr<FileAhead, FileAheadRelease>;

// A walk listed the regular files `names` of dir (real names), in the order it opens them:
// the threads read them ahead where the walk opens the files it lists (it opened one of the
// listing before).
void ListedFilesOfWalk(const DirDescriptor& dir, const std::vector<std::string_view>& names);
// The program opens the entry `name` of dir for reading. Where the threads read it whole,
// their open within the validity period, and their stat (device, inode, size, both time
// stamps) is valid under the read cache's rule or found again by a stat of the name now, with
// nothing changed by the machine since: what was read, and that stat (*opened); nullptr: the
// caller opens the file itself. What the walk passed over on its way is let go, and the file
// is when its handle lets it go.
FileAheadPtr TakeFileAhead(const DirDescriptor& dir, std::string_view name, struct stat* opened);
// A read of the handle served from what was read ahead, checked as the read cache checks its
// blocks (a stat of the file's Linux path, where the last check is no longer valid): the count
// served (*at_end: the file ends there), or -1 when the file has changed since or the machine
// changed the disk (ahead is then let go, and the handle opens the file itself).
ssize_t ReadFromAhead(FileAheadPtr& ahead, const std::string& path, uint64_t position, uint8_t* out,
                      size_t count, bool* at_end);
void DropFileReadAhead();  // the listing read ahead goes (none of it is valid now)
// A new run with a cache of this many bytes (0: nothing is read ahead).
void ResetFileReadAhead(size_t cache_bytes);
// The run is over: the threads finish what they are reading, and the cache's room is freed.
void EndFileReadAhead();

struct FileReadAheadCounts {
  uint64_t served = 0;     // opens that took a file read ahead, since the machine started
  uint64_t read = 0;       // files the threads read whole
  size_t held_bytes = 0;   // the cache's room now, free or not
  size_t peak_bytes = 0;   // the most it held since the last reset
  size_t reading = 0;      // files the threads are at now
  size_t cache_bytes = 0;  // its bound
};
FileReadAheadCounts FileReadAheadCounters();
// Until the threads have read what they can of the listing (tests).
void WaitForFileReadAhead();

}  // namespace machine::disk
