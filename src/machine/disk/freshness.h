// The one freshness rule of the disk's caches. Whatever the machine found out about the Linux
// file system is cached with a stamp (the time on the host's monotonic clock and the disk's
// change count then), and a cached entry is valid while the machine has changed nothing on
// the disk since and the entry is younger than its validity period. Changes of other programs
// are therefore seen at most one period late; the machine's own are seen at once.
#pragma once

#include <cstdint>

namespace machine::disk {

// Validity periods (TTLs), on the host's monotonic clock (the scripted machine's virtual one).
// What the machine found out about a directory: its status, its names, the way a path led, a
// reading ahead.
constexpr int64_t kValidMicros = 50000;
// Two passes of one listing (directories, then files) share one reading, so that both show the
// directory at one time: the program sorts and shows the first before it asks for the second.
constexpr int64_t kSecondPassValidMicros = 500000;
// What depends only on names the machine keeps for the whole run (a directory's DOS text by
// its real names) is valid until the machine's next change.
constexpr int64_t kUntilChangedMicros = INT64_MAX;
// A file handle's stat of its file (the read cache): the back end's FileStatIntervalMicros,
// since tests that count every stat set it to 0.
int64_t FileStatValidMicros();

// When a cached entry was found out. A default stamp is never valid.
struct CacheStamp {
  int64_t at = 0;
  uint64_t change = 0;  // the change count then (it starts at 1)
};

// The host's monotonic clock (the program's thread only). A service call reads it once: what
// it finds out is stamped with the time it began, and it judges every entry at that time.
int64_t NowMicros();
CacheStamp StampNow();  // now, and the change count now
// The machine changed nothing on the disk since the stamp, and it is younger than period.
bool IsValid(const CacheStamp& stamp, int64_t period = kValidMicros);
// The same stamp made on a reading thread, where the host is not called: the time is the
// program's thread's last reading of the clock (never later than now, so what the thread
// reads expires no later than it should), the count as of now.
CacheStamp StampOnThread();
bool IsValidOnThread(const CacheStamp& stamp);  // the count has not changed since

// A service that changes the disk (or runs a program that may) says so once, before it
// resolves anything: everything cached so far is stale, so that it acts on the disk as it is,
// and so is whatever the service itself caches before its end (the count moves again then).
void NoteDiskChange();
void BeginFreshService();  // every service begins here
void EndDiskService();     // and ends here
void ResetFreshness();     // a new run: nothing of the last one is valid

}  // namespace machine::disk
