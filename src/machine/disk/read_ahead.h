// Reading ahead in a walk: a pool of the machine's own threads reads the directories a walk
// is about to enter, with the stat of every entry.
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

// A directory as the pool's threads read it.
struct ReadAheadListing {
  uint64_t order = 0;
  char letter = 0;
  std::string path;            // below the drive's root, real names joined by "/"
  int fd = -1;                 // the threads' descriptor of it, until the walk adopts it
  struct statx dir_stat = {};  // its own stat, made at read_at
  CacheStamp read_at;          // as the thread began to read it
  dev_t dev = 0;
  ino_t ino = 0;
  DirectoryStamp stamp;             // trusted is left for the walk to work out
  struct timespec stamped_at = {};  // the real time just before the stamps were read
  std::vector<char> entries;        // what the kernel handed out, one buffer after another
  std::vector<uint32_t> name_at;    // where each name is in entries ("." and ".." left out)
  // Each name's stat, by the same numbers; a link's target's (rare) apart, by number + 1.
  struct NameStat {
    bool made = false;  // false: not stat'ed (a regular file, in a reading for names)
    bool found = false;
    uint32_t target = 0;  // 0: not a link that leads somewhere
    struct statx link;
  };
  std::vector<NameStat> entry_stats;
  bool every_stat = true;  // false: the regular files were left out (made false)
  std::vector<struct statx> targets;
  std::vector<uint32_t> by_name;  // open addressing over the names: number + 1, 0 free
  std::vector<uint32_t> keys;     // the key of the name in each slot of by_name
};

// The program read the directory dir of the drive (real names) and found these
// sub-directories in it: whether the program walks (see WalkUnderWay).
bool ListingInWalk(char letter, const std::vector<std::string>& dir,
                   const std::vector<std::string_view>& sub_directories);
// A key read or a button press the program learns of: a person is at the controls, and
// no walk is under way until the program lists directory after directory again.
void NoteProgramInput();
// The program walks a tree: from the third listing since its last input of a
// sub-directory that an earlier listing named, until its next input.
bool WalkUnderWay();

// A walk is about to go into these sub-directories of dir (parent: its open descriptor; real
// names, in the order it will go): the pool's threads read them ahead, with the stat of every
// entry in them (stat_files false: of every entry but the regular files, for a walk that
// matches names and stats only the sub-directories and the few files it finds).
void ReadAheadBelow(const Drive& drive, const DirDescriptor& parent,
                    const std::vector<std::string>& dir, const std::vector<std::string_view>& names,
                    bool stat_files = true);
// What was read ahead of the open directory (linux_dir: the same), while that reading is
// valid; the pointer is valid until the next call. nullptr: the caller reads it itself (and
// the threads then pass over it).
const ReadAheadListing* TakeReadAhead(const DirDescriptor& dir, const LinuxDir& linux_dir);
// The descriptor of a directory read ahead (linux_dir), while valid, for the walk to keep open
// instead of opening it again, with the stat the threads made of it then (*stat_at: its
// stamp); -1 when there is none. The caller owns it.
int AdoptReadAhead(const LinuxDir& linux_dir, struct statx* stat, CacheStamp* stat_at);
// The stat of the entry `name` of the directory used last, as read ahead (*made: when).
bool ReadAheadStats(const DirDescriptor& dir, std::string_view name, EntryStats* out,
                    CacheStamp* made);
// The walk's reading of this directory, made ahead, holds every entry's stat while valid.
bool ReadAheadHolds(const DirDescriptor& dir);
void DropReadAhead();      // what is read or waits to be read goes (none of it is valid now)
uint64_t ReadAheadUsed();  // readings used from the pool since the machine started
void ResetReadAhead();     // the same, the walk judgement too, and the drives' roots are let go

}  // namespace machine::disk
