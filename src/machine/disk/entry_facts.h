// What DOS reports about an entry: attribute byte, packed stamp, size, from the kernel's stat
// of it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "machine/disk/dir_descriptors.h"

namespace machine::disk {

// Entry facts (dos_attributes.cpp)

struct EntryFacts {
  uint8_t attr = 0;
  uint64_t size = 0;
  uint32_t stamp = 0;  // DOS packed: date in the high word, time in the low word
  struct timespec mtime = {};
  bool is_dir = false;
  bool is_regular = false;
  bool is_link = false;  // the entry itself is a symbolic link
};

// What DOS says about the entry `real` of an open directory ("." for the directory itself),
// whose DOS name is `name`; nullopt when gone. A listing passes its directory's descriptor:
// the read-only state of that mount then answers for every entry on it, with no call.
std::optional<EntryFacts> FactsOf(int dir_fd, const char* real, std::string_view name,
                                  const DirDescriptor* listing = nullptr);
// The status of the entry `real` of a directory, as the kernel gives it: of the entry itself,
// and where it is a symbolic link, of what it leads to. Safe on any thread.
struct EntryStats {
  bool found = false;         // the entry is there (link holds its status)
  bool target_found = false;  // it is a link that leads somewhere (target holds that status)
  struct statx link, target;
};
void StatEntry(int dir_fd, const char* real, EntryStats* out);
// FactsOf from stats made already.
std::optional<EntryFacts> FactsFromStats(const EntryStats& stats, int dir_fd, const char* real,
                                         std::string_view name, const DirDescriptor* listing);
// The same for an open directory itself, reported as `name` ("." or ".."), from its cached
// stat while that is valid.
std::optional<EntryFacts> DirectoryFacts(const DirDescriptor& dir, std::string_view name);
// The entry `real` of an open directory is a directory on another file system than that one
// (or a test's stand-in for one, named by its Linux path).
bool IsMountPoint(int dir_fd, const char* real, const std::string& linux_path);
uint32_t DosStamp(time_t seconds);            // local time, clamped to 1980..2107
uint64_t FileTime(const struct timespec& t);  // Win32 FILETIME (100 ns since 1601, UTC)

}  // namespace machine::disk
