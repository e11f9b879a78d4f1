// The read cache of a file handle: one block of the file, served while the file is unchanged.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>

#include "machine/disk/freshness.h"

namespace machine::disk {

// The read cache of a file handle (read_cache.cpp)

constexpr size_t kReadBlock = 128 * 1024;  // one read of the disk
constexpr size_t kReadAlignment = 4096;

struct ReadCache {
  struct Free {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, Free> block;  // kReadBlock bytes, allocated at the first read
  bool valid = false;
  uint64_t start = 0;  // the file offset of the block (a multiple of kReadBlock)
  size_t length = 0;   // bytes the block holds (fewer at the end of the file)
  off_t size = 0;      // the file as it was just before the block was read
  struct timespec mtime = {}, ctime = {};
  bool open_stat_valid = false;  // the open's fstat of the file serves as the first block's
  bool type_unchecked = false;   // opened on its listing's stat: the handle itself never stated
  struct stat open_stat = {};
  CacheStamp stat_stamp;  // the last fstat that found the block current
};

// Reads up to count bytes at position through the cache; the count read, or -1 (errno set).
ssize_t CachedRead(ReadCache& cache, int fd, uint64_t position, uint8_t* out, size_t count);
void DropReadCache(ReadCache& cache);
// The handle was just opened and its file's stat made (fstat): nothing was read since, so that
// stat serves as the one made before the first block is read. listed: the stat was the
// listing's (made then, before the open), not the handle's own.
void NoteOpenedFile(ReadCache& cache, const struct stat& opened,
                    const CacheStamp* listed = nullptr);
// The stats of the regular files of the latest directory listed (listed_files.cpp), made by
// the listing at made, for the opens of those files within its validity period.
// The files by their entries in the directory's names table.
struct NameEntry;
void NoteListedFile(dev_t dir_dev, ino_t dir_ino, const NameEntry& entry, const struct statx& sx,
                    const CacheStamp& made);
bool ListedFileStat(dev_t dir_dev, ino_t dir_ino, const NameEntry& entry, struct stat* out,
                    CacheStamp* made);
void ForgetListedFiles();  // a new run
// Copies bytes served to the program (at any alignment of either side).
void CopyOut(uint8_t* out, const uint8_t* in, size_t count);
// fstat of an open handle (the stat behind every open and load).
int StatHandle(int fd, struct stat* st);
// A handle opened without blocking blocks from now on; false when it did already (or cannot).
bool BlockFromNowOn(int fd);
// After a read or write of a handle failed: whether to try it again. A signal that cut it
// short is retried unless the program is to end (a pending break) or, for a call that gives
// way to keys, a key came in while it waited; a handle that would have blocked is retried
// blocking.
bool Retry(int fd, bool give_way_to_keys = false);

}  // namespace machine::disk
