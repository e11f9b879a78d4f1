// Reading ahead in a walk: the machine's own threads read the directories a walk is about
// to enter, with the status of every entry.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/disk/drives.h"
#include "machine/disk/entry_facts.h"
#include "machine/disk/names.h"

namespace machine::disk {

// Reading ahead in a walk (read_ahead.cpp)

// A directory as the machine's reading threads read it.
struct ReadAheadListing {
  uint64_t order = 0;
  char letter = 0;
  std::string path;            // below the drive's root, real names joined by "/"
  int fd = -1;                 // the threads' descriptor of it, until the walk takes it over
  struct statx dir_stat = {};  // its own status, taken at read_at
  CacheStamp read_at;          // as the thread began to read it
  dev_t dev = 0;
  ino_t ino = 0;
  DirectoryStamp stamp;                 // trusted is left for the walk to work out
  struct timespec stamped_at = {};      // the real time just before the stamps were taken
  std::vector<char> entries;            // what the kernel handed out, one buffer after another
  std::vector<uint32_t> name_at;        // where each name is in entries ("." and ".." left out)
  std::vector<EntryStats> entry_stats;  // each name's status, by the same numbers
  std::vector<uint32_t> by_name;        // open addressing over the names: number + 1, 0 free
  std::vector<uint32_t> keys;           // the key of the name in each slot of by_name
};

// A walk is about to go into these sub-directories of dir (held: the same; real names, in the
// order it will go):
// the reading threads read them ahead, and take the status of every entry in them.
void ReadAheadBelow(const Drive& drive, const DirDescriptor& held,
                    const std::vector<std::string>& dir,
                    const std::vector<std::string_view>& names);
// What was read ahead of the held directory (linux_dir: the same), while that reading is
// valid; it stands until the next call. nullptr: the caller
// reads it itself (and the reading threads then pass over it).
const ReadAheadListing* TakeReadAhead(const DirDescriptor& dir, const LinuxDir& linux_dir);
// The descriptor of a directory read ahead (linux_dir), while valid, for the walk to hold it
// instead of opening it again, with the look the threads took of it then (*looked_at: its
// stamp); -1 when there is none. The caller owns it.
int AdoptReadAhead(const LinuxDir& linux_dir, struct statx* look, CacheStamp* looked_at);
// The status of the entry `name` of the directory taken last, as read ahead.
bool ReadAheadStats(const DirDescriptor& dir, std::string_view name, EntryStats* out);
void DropReadAhead();      // what is read or waits to be read goes (none of it is valid now)
uint64_t ReadAheadUsed();  // readings taken from the reading threads since the machine started
void ResetReadAhead();     // the same, and the drives' roots are let go

}  // namespace machine::disk
