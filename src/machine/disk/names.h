// The names of each directory: its Linux names, their 8.3 aliases and long names in code page
// 437, and the lookup of one path component by either. The rule they keep: an alias, once
// handed out in a directory (or named by a path), names that one entry for the whole run.
// Units: short_names.cpp (aliases), name_index.* (hashes and indexes), name_tables.cpp (the
// tables by directory and their budget), directory_reading.cpp (reading a directory's names),
// name_lookup.cpp (one component).
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/disk/dir_descriptors.h"
#include "machine/disk/freshness.h"
#include "machine/disk/name_index.h"

namespace machine::disk {

// An 8.3 alias, kept in place: twelve characters at most.
struct ShortAlias {
  char text[12] = {};  // no NUL after twelve characters
  // Handed out (or a path named its entry by it): a table given up keeps it, as a path the
  // program keeps may hold it. Only such an alias must stay the same for the whole run.
  mutable bool given = false;
  ShortAlias& operator=(std::string_view s) {  // the alias changes; what it was given stays
    size_t n = s.size() < sizeof text ? s.size() : sizeof text;
    std::memcpy(text, s.data(), n);
    std::memset(text + n, 0, sizeof text - n);
    return *this;
  }
  operator std::string_view() const { return {text, strnlen(text, sizeof text)}; }
  bool empty() const { return text[0] == 0; }
  bool operator==(std::string_view s) const { return std::string_view(*this) == s; }
};
static_assert(sizeof(ShortAlias) == 13);

// A name kept in its table's own store of texts, which holds it in place, with a NUL after
// it, for as long as the table lives: a directory's names cost one allocation, not one each.
// Packed, so that an entry of a table takes 24 bytes; a Linux name is 255 bytes at most.
struct __attribute__((packed)) NameText {
  const char* text = "";
  uint16_t length = 0;
  operator std::string_view() const { return {text, length}; }
  const char* c_str() const { return text; }
  size_t size() const { return length; }
  std::string str() const { return std::string(text, length); }
  bool operator==(std::string_view s) const { return std::string_view(*this) == s; }
};

struct NameEntry {
  NameText real;         // the Linux name
  ShortAlias alias;      // the 8.3 alias, upper case
  uint8_t kind : 4 = 0;  // the directory's own word on the type (DT_REG, DT_DIR, ...; 0 unknown)
  uint8_t present : 1 = 0;
  // The long name in code page 437 follows the real name in its block, where the real name is
  // not plain printable ASCII (rare).
  uint8_t has_shown : 1 = 0;
  uint8_t naming : 2 = 0;  // what its alias depended on (the names' own)
  std::string_view shown() const {
    return has_shown ? std::string_view(real.text + real.length + 1) : std::string_view(real);
  }
  // The alias, for the program: from now on it is kept when the table is given up.
  std::string_view HandOutAlias() const {
    alias.given = true;
    return alias;
  }
};
static_assert(sizeof(NameEntry) == 24);

// A name of a directory whose table was given up, kept so that its alias comes back with it:
// its alias is made again from the name and the number, so the text of neither is kept.
// Twelve bytes: the number (six digits at most) takes the low bits of the name's hash.
class RememberedName {
 public:
  static constexpr uint64_t kTailBits = 20;
  static constexpr uint64_t kTailMask = (uint64_t(1) << kTailBits) - 1;
  RememberedName() = default;
  // text_hash: TextHash of the real name; tail: the "~n" of a numbered alias, 0 for the name's
  // own in upper case; alias_hash: NameHash of the alias.
  RememberedName(uint64_t text_hash, uint32_t tail, uint32_t alias_hash)
      : low_(uint32_t((text_hash & ~kTailMask) | tail)),
        high_(uint32_t(text_hash >> 32)),
        alias_hash_(alias_hash) {}
  // The name's TextHash as kept (without its low bits); Kept(TextHash(name)) compares with it.
  uint64_t hash() const { return Kept(uint64_t(high_) << 32 | low_); }
  static uint64_t Kept(uint64_t text_hash) { return text_hash & ~kTailMask; }
  uint32_t tail() const { return uint32_t(low_ & kTailMask); }
  // The alias's, which stays taken while the name has gone.
  uint32_t alias_hash() const { return alias_hash_; }

 private:
  uint32_t low_ = 0, high_ = 0, alias_hash_ = 0;
};
static_assert(sizeof(RememberedName) == 12);

// The directory's time stamps just before its names were last read: while they are unchanged,
// nothing was added, removed or renamed in it, and the names read are all it holds.
struct DirectoryStamp {
  bool trusted = false;  // stamps old enough that a later change cannot carry the same ones
  struct timespec mtime = {}, ctime = {};
};

struct DirectoryNames {
  std::deque<NameEntry> entries;  // in the order first seen: the stable listing order
  struct FreeText {
    void operator()(char* p) const { std::free(p); }
  };
  std::vector<std::unique_ptr<char[], FreeText>> texts;  // the real names, a block a reading
  NameIndex by_real;  // made when first asked, for entries [0, real_indexed)
  uint32_t real_indexed = 0;
  // By alias, and by the long name as first shown in upper case where that has twelve
  // characters at most (what an alias could spell).
  NameIndex by_alias;
  // By the longer names as first shown, in upper case: made when first asked, for entries
  // [0, long_indexed).
  NameIndex by_long_upper;
  uint32_t long_indexed = 0;
  TailCounters next_tail;  // next "~n" to try per base and extension
  // Names not in entries since then, in their listing order; by their hash and their aliases'
  // when first asked.
  std::vector<RememberedName> remembered;
  NameIndex by_remembered, by_remembered_alias;
  uint64_t last_use = 0;
  DirectoryStamp stamp;     // as the last reading found the directory
  int8_t stamps_kept = -1;  // its file system stamps every change of names (-1 not asked)
  // Its aliases are those a fresh table of the same names would give (read in one go).
  bool reproducible = true;
  // Given up while reproducible: the next reading is a fresh one, in which the names
  // remembered take their aliases again and the others are given theirs anew.
  bool read_fresh = false;
  DirectoryStamp given_up_stamp;  // with read_fresh: as the last reading found the directory
  size_t text_bytes = 0;          // in texts
  size_t counted_bytes = 0;       // what the budget of the tables counts this one at
  bool counted_as_names = false;  // as remembered names only, which the budget leaves out
  NameEntry* FindReal(std::string_view real);
};

void ResetNames();
void NoteNamesService();  // what a service uses of the tables is kept until it ends
void LetGoOfIdleNames();  // every table not in use goes now, as when they grow too many
// The bytes the tables may take while some are not in use (6 MB; until the next reset), what
// they take now, and what of that the budget counts: the names and aliases a table given up
// keeps are outside it, as every alias given out must stay known.
void SetNamesBudget(size_t bytes);
size_t NamesTableBytes();
size_t NamesBudgetedBytes();
// How old a directory's stamps must be before its names, once read, are trusted while the
// stamps are unchanged (a few seconds; until the next reset).
void SetStampGrain(int64_t nanos);
// Reads the directory and gives aliases to the names not seen before; marks what exists now.
// nullptr with *error (3 gone, 5 unreadable) when it cannot be read. linux_dir is the same
// directory as text, for the kernel file systems' mount points.
DirectoryNames* ScanDirectory(const DirDescriptor& dir, const LinuxDir& linux_dir,
                              uint16_t* error = nullptr);
// The directory's file system hands out as many entries as a reading has room for.
bool ReadsWhole(const DirDescriptor& dir);
// The file system (a statfs magic number) is one of the kernel's own (proc, sysfs, debugfs,
// cgroup, ...): its files are the kernel's answers, and some block a reader for good.
bool IsKernelFileSystemType(int64_t magic);
// The open file or directory (of device dev) is on such a file system.
bool OnKernelFileSystem(int fd, dev_t dev);
// The file (by an open descriptor and its device) lies on a local disk's file system, whose
// calls never wait for long.
bool OnLocalDisk(int fd, dev_t dev);
// What the cache holds for the directory, without reading it (nullptr when never read).
DirectoryNames* CachedDirectory(const DirDescriptor& dir);
// The same table, kept alive for as long as the caller (a search) needs it.
std::shared_ptr<DirectoryNames> SharedDirectory(const DirDescriptor& dir);

// Which name space a service speaks first: the plain DOS services aliases, the long-file-name
// services long names.
enum class NameSpace { Short, Long };
// The entry one path component names in a directory (nullptr when none does).
// *seen (when given) gets the entry's type from a fresh lstat, or 0. *unambiguous (when given)
// says whether no entry made since could claim the name at once: it named its entry in the
// first way of the name space, or the directory's cached names are valid. A name given out
// for a Linux name that has gone names nothing, never another entry of the same letters; *gone
// (when given) then gets that entry.
const NameEntry* ResolveComponent(const DirDescriptor& dir, const LinuxDir& linux_dir,
                                  std::string_view component, NameSpace space,
                                  mode_t* seen = nullptr, bool* unambiguous = nullptr,
                                  const NameEntry** gone = nullptr);
// The entry the cache says the component names first in its name space, unchecked (nullptr
// when the cache does not say).
const NameEntry* CachedComponent(const DirDescriptor& dir, std::string_view component,
                                 NameSpace space);
// The same, and also the entry a long-name lookup of an alias finds (a walk through short
// paths) while the directory's cached names are valid: a reading could only find it again.
const NameEntry* KnownComponent(const DirDescriptor& dir, const LinuxDir& linux_dir,
                                std::string_view component, NameSpace space);
// The names of the entry with this Linux name in the directory (read when not yet seen).
const NameEntry* NamesOf(const DirDescriptor& dir, const LinuxDir& linux_dir,
                         const std::string& real);

// A to Z and the accented letters code page 437 has in both cases, as one table.
inline constexpr std::array<char, 256> kDosUpper = [] {
  std::array<char, 256> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = char(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
  constexpr std::pair<uint8_t, uint8_t> kAccented[] = {{0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90},
                                                       {0x84, 0x8E}, {0x86, 0x8F}, {0x91, 0x92},
                                                       {0x94, 0x99}, {0xA4, 0xA5}};
  for (auto [lower, upper] : kAccented) t[lower] = char(upper);
  return t;
}();
inline char UpperDosChar(char c) {
  return kDosUpper[uint8_t(c)];
}
std::string UpperDos(std::string_view text);   // A-Z and the accented letters CP437 pairs
bool IsValidShortName(std::string_view name);  // an 8.3 name in the DOS character set
std::string ShownName(std::string_view real, bool* lossy);  // the name in code page 437

}  // namespace machine::disk
