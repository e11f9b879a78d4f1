// The emulated DOS disk, shared by its service files: the drive table with each drive's
// current directory, the 8.3 aliases of every directory seen, paths resolved from DOS form to
// Linux form, the facts DOS reports about an entry (attribute byte, packed stamp, size) and
// the directory-search engine behind both the plain and the long-file-name finds.
#pragma once

// What the disk caches, and which service makes what stale
// ----------------------------------------------------------
// Every cache below asks the freshness rule (freshness.h) whether an entry is valid: the
// machine changed nothing on the disk since it was stamped, and it is younger than its
// validity period (50 ms; 500 ms for a listing's second pass; the back end's setting for a
// handle's look at its file). The caches:
//   held directories' checks     HoldDirectory: the name still leads to the descriptor's dir
//   held-directory memos         HeldMemo: a find's directory, found without a look-up
//   recent stats of directories  RecentLook: a held directory's own status
//   names' confirmed stamps      a directory's names stand without a stat of it
//   known path prefixes          the directories the last absolute paths led to
//   directory-text memo          ShortDirText / LongDirText of the directory asked last
//   the shared listing           a find's second pass takes the first pass's reading
//   read-ahead listings          what the reading threads read of a walk
//   the read cache's look        a handle's bytes served without an fstat of the file
//
// A service that changes the disk calls NoteDiskChange() once, before it changes anything:
// every entry of every cache above is stale from then on, and so is what the service itself
// caches before it ends. Besides, services forget at once what no later check would catch, or
// release what they made useless:
//   make directory (39h)    closes the held descriptor of an old directory of the new name
//   remove directory (3Ah)  closes the held descriptors of the directory and everything below
//   create (3Ch)            nothing more (the file it empties has a new size for every handle)
//   write, truncate (40h)   the read blocks of every other handle on the file (DropCachesOf:
//                           a rewrite within the file system's tick keeps the size and stamps)
//   delete (41h)            nothing more
//   set attributes (4301h)  nothing more
//   rename (56h)            closes the held descriptors of the renamed directory and below it
//   run a program (4Bh)     nothing more (the program may have changed anything)
//   close (3Eh)             calls nothing: the writes before it said so, and their bytes are
//                           in the file already
// Reads, seeks, finds, changes of directory and attribute queries change nothing. Changes made
// by other programs are seen once the validity period has passed.

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "machine/disk/disk_faults.h"
#include "machine/disk/freshness.h"
#include "machine/host.h"

namespace machine::disk {

// DOS error codes, as the services return them in AX with the carry set.
constexpr uint16_t kErrInvalidFunction = 1;
constexpr uint16_t kErrFileNotFound = 2;
constexpr uint16_t kErrPathNotFound = 3;
constexpr uint16_t kErrTooManyOpenFiles = 4;
constexpr uint16_t kErrAccessDenied = 5;
constexpr uint16_t kErrInvalidHandle = 6;
constexpr uint16_t kErrInvalidAccessCode = 12;
constexpr uint16_t kErrInvalidDrive = 15;
constexpr uint16_t kErrCurrentDirectory = 16;
constexpr uint16_t kErrNotSameDevice = 17;
constexpr uint16_t kErrNoMoreFiles = 18;
constexpr uint16_t kErrNotReady = 21;
constexpr uint16_t kLfnUnsupported = 0x7100;  // AX of every 71xxh call DOS does not know

// DOS attribute bits.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrLabel = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;
// The attribute word's reparse-point bit (above the DOS byte, as in Windows' attributes): a
// symbolic link, or a directory that is the root of another mounted file system.
constexpr uint16_t kAttrReparsePoint = 0x0400;
// Finds report a symbolic link with it too: in the attribute word of the long-file-name find
// data, and as bit 6 of the plain DOS search record's attribute byte (a bit DOS never sets in
// a find).
constexpr uint8_t kDtaAttrLink = 0x40;

constexpr int kMaxPath = 260;  // longest path a service takes or hands back, terminator included

// ---------------------------------------------------------------------------------------
// Drives (drive_map.cpp)
// ---------------------------------------------------------------------------------------

struct Drive {
  char letter = 'C';
  std::string root;  // Linux directory, without a closing '/' ("" for "/")
  bool cdrom = false;
  std::vector<std::string> cwd;      // current directory: real names of the components below root
  std::string label;                 // volume label in DOS form ("" when the drive has none)
  bool kernel_mounts_below = false;  // a kernel file system is mounted somewhere below root
};

void ResetDrives(const MachineConfig& config);
Drive* FindDrive(char letter);  // any case; nullptr when no drive has the letter
Drive& CurrentDrive();  // the selected drive (an empty stand-in on a machine without drives)
bool HaveDrives();
char CurrentLetter();
void SelectDrive(char letter);  // ignored when no drive has the letter
int LastDriveNumber();          // the highest letter DOS reports (LASTDRIVE), 1 = A:
bool LfnEnabled();
int FloppyCount();
// Kernel file systems (proc, sysfs, ...) are not part of any drive.
bool IsKernelMount(const std::string& linux_path);
bool HoldsKernelMounts(const std::string& linux_dir);  // one is directly in that directory
std::string DriveRootPath(const Drive& drive);         // the root as a Linux path ("/" for "")

// A directory's Linux path (the first `depth` real names below its drive's root), built the
// first time it is asked for: a reading needs it only where kernel file systems are mounted
// below the drive's root, and where faults are injected.
class LinuxDir {
 public:
  LinuxDir(const Drive& drive, const std::vector<std::string>& dir, size_t depth)
      : drive_(&drive), dir_(&dir), depth_(depth) {}
  LinuxDir(const Drive& drive, const std::vector<std::string>& dir)
      : LinuxDir(drive, dir, dir.size()) {}
  const std::string& Text() const;
  // Kernel file systems may be mounted in the directory (else HoldsKernelMounts is false).
  bool MayHoldKernelMounts() const { return drive_->kernel_mounts_below; }
  bool HoldsKernelMounts() const;
  const Drive& drive() const { return *drive_; }
  // The real names below the drive's root, joined by "/", are `path`.
  bool Is(std::string_view path) const;

 private:
  const Drive* drive_;
  const std::vector<std::string>* dir_;
  size_t depth_;
  mutable bool built_ = false;
  mutable std::string text_;
};

// ---------------------------------------------------------------------------------------
// Names (short_names.cpp)
// ---------------------------------------------------------------------------------------

// An 8.3 alias, kept in place: twelve characters at most.
struct ShortAlias {
  char text[13] = {};
  ShortAlias& operator=(std::string_view s) {
    size_t n = s.size() < sizeof text ? s.size() : sizeof text - 1;
    std::memcpy(text, s.data(), n);
    text[n] = 0;
    return *this;
  }
  operator std::string_view() const { return text; }
  bool empty() const { return text[0] == 0; }
  bool operator==(std::string_view s) const { return std::string_view(text) == s; }
};

// A name kept in its table's own store of texts, which holds it in place, with a NUL after
// it, for as long as the table lives: a directory's names cost one allocation, not one each.
struct NameText {
  const char* text = "";
  uint32_t length = 0;
  operator std::string_view() const { return {text, length}; }
  const char* c_str() const { return text; }
  size_t size() const { return length; }
  std::string str() const { return std::string(text, length); }
  bool operator==(std::string_view s) const { return std::string_view(*this) == s; }
};

struct NameEntry {
  NameText real;     // the Linux name
  ShortAlias alias;  // the 8.3 alias, upper case
  bool present = false;
  uint8_t kind = 0;  // the directory's own word on the type (DT_REG, DT_DIR, ...; 0 unknown)
  std::unique_ptr<std::string> shown_text;  // the long name in code page 437, where it is
                                            // not the real name itself (rare)
  std::string_view shown() const { return shown_text ? std::string_view(*shown_text) : real; }
};

// The entries of a directory by one text of theirs: open addressing over pairs of the text's
// hash and the entry's number, a few bytes an entry instead of a copy of every text.
class NameIndex {
 public:
  void Add(uint32_t hash, uint32_t index);
  void Reserve(size_t more);  // room for this many more without growing
  // Calls f(index) for every entry added with this hash, in no particular order.
  template <class F>
  void Each(uint32_t hash, F f) const {
    if (slots_.empty()) return;
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask)
      if (uint32_t(slots_[i] >> 32) == hash) f(uint32_t(slots_[i]) - 1);
  }
  void Clear();

 private:
  std::vector<uint64_t> slots_;  // (hash << 32) | (index + 1); 0 is a free slot
  size_t used_ = 0;
};

uint32_t NameHash(std::string_view text);
uint64_t TextHash(std::string_view text);  // the text as it is, eight bytes at a time

// The next "~n" to try for the numbered aliases of each base and extension, by a hash of the
// two (never 0): open addressing, nothing allocated per name. Two that share a hash share a
// count, which only makes one of them start higher; every alias is still checked free.
class TailCounters {
 public:
  int& At(uint64_t key);
  void Reserve(size_t more);  // room for this many more keys without growing

 private:
  std::vector<std::pair<uint64_t, int>> slots_;  // key 0: a free slot
  size_t used_ = 0;
};

// A name of a directory whose table was let go, kept so that its alias comes back with it.
struct RememberedName {
  uint64_t hash = 0;      // of the real name
  uint32_t position = 0;  // its place in the listing order
  char alias[13] = {};    // "" when the alias is the name itself in upper case
};

// The directory's time stamps just before its names were last read: while they stand, nothing
// was added, removed or renamed in it, and the names read are all it holds.
struct DirectoryStamp {
  bool trusted = false;  // stamps old enough that a later change cannot carry the same ones
  struct timespec mtime = {}, ctime = {};
};

struct DirectoryNames {
  std::deque<NameEntry> entries;               // in the order first seen: the stable listing order
  std::vector<std::unique_ptr<char[]>> texts;  // the entries' real names, a block a reading
  NameIndex by_real, by_alias;
  NameIndex by_upper;      // by the long name as first shown, upper case (exact looks too)
  TailCounters next_tail;  // next "~n" to try per base and extension
  std::vector<RememberedName> remembered;  // sorted by hash: names not in entries since then
  NameIndex by_remembered_alias;
  uint64_t last_use = 0;
  DirectoryStamp stamp;     // as the last reading found the directory
  int8_t stamps_kept = -1;  // its file system stamps every change of names (-1 not asked)
  CacheStamp confirmed;     // when the stamps were last found standing
  NameEntry* FindReal(std::string_view real);
};

// ---------------------------------------------------------------------------------------
// Held directories (directory_handles.cpp)
// ---------------------------------------------------------------------------------------

// The directory's own status as the machine last took it, when it opened or checked it: while
// valid, it stands for a stat of its own.
struct DirectoryLook {
  bool taken = false;
  CacheStamp stamp;
  struct statx sx = {};
};

struct HeldDirectory {
  int fd = -1;  // the base of every call below it; opened for reading where that is allowed
  bool listable = false;  // the descriptor reads the directory (else it is an O_PATH one)
  dev_t dev = 0;
  ino_t ino = 0;
  bool through_link = false;     // this directory, or one above it, is a symbolic link
  bool read_only_mount = false;  // its file system is mounted read-only
  uint64_t mount_id = 0;         // the kernel's number of its mount (0 unknown)
  DirectoryLook look;
};

// The held descriptor of a directory below a drive's root (dir: real names), opened and
// checked as needed; nullptr with *error (3 gone or no directory, 5 no access) when it cannot
// be reached. Valid until the next call.
const HeldDirectory* HoldDirectory(const Drive& drive, const std::vector<std::string>& dir,
                                   uint16_t* error = nullptr);
// What a caller that comes back to one directory again and again (a find, call after call)
// keeps of it: while no held entry was erased since (so the pointer still points at one) and
// the directory's check is valid, the next call finds it without a look-up. Otherwise the
// rules of HoldDirectory apply.
struct HeldMemo {
  void* held = nullptr;
  uint64_t erased = 0;  // the held table's count of erased entries then
};
const HeldDirectory* HoldDirectory(const Drive& drive, const std::vector<std::string>& dir,
                                   HeldMemo& memo);
// The same for the directory of dir's first depth names (0: the root).
const HeldDirectory* HoldDirectoryAt(const Drive& drive, const std::vector<std::string>& dir,
                                     size_t depth);
// The same for the parent of dir (dir without its last name; dir is not a root).
const HeldDirectory* HoldParentDirectory(const Drive& drive, const std::vector<std::string>& dir);
// The same for dir, whose parent (dir without its last name) is held as parent.
const HeldDirectory* HoldSubdirectory(const Drive& drive, const std::vector<std::string>& dir,
                                      const HeldDirectory& parent);
// The root exists and can be read (directory_handles.cpp: the held root answers).
bool DriveReady(const Drive& drive);
// The directory's status as taken last, while that is valid (else nullptr).
const struct statx* RecentLook(const HeldDirectory& dir);
// This user may enter the directory (search permission).
bool MayEnter(const HeldDirectory& dir);
// A descriptor that reads the directory's names from the start: the held one itself where it
// reads (*own false), else one opened for it that the caller closes (*own true); -1 with errno.
int ListingDescriptor(const HeldDirectory& dir, bool* own);
// Every service call begins here: what it holds is not let go before it ends.
void BeginDiskService();
// The directory and everything below it are opened afresh at their next use.
void ForgetHeldDirectories(const Drive& drive, const std::vector<std::string>& dir);
void ResetHeldDirectories();

// Injected faults (disk_faults.cpp): the DOS code an operation on the Linux path must fail
// with, 0 for none.
uint16_t InjectedFault(DiskOperation operation, const std::string& linux_path);
bool AnyInjectedFaults();  // guards the building of paths for the question
bool IsMountStandIn(const std::string& linux_path);
// Whether reads of this file were made to wait (BlockDiskReads), and such a read: -1 with
// errno EINTR when a signal cut it short, as a real one.
bool ReadsBlock(const struct stat& file);
ssize_t BlockedRead(const struct stat& file);
void ResetFaults();

// The names of a directory (short_names.cpp, continued).
void ResetNames();
void NoteNamesService();  // what a service uses of the tables is kept until it ends
void LetGoOfIdleNames();  // every table not in use goes now, as when they grow too many
// How old a directory's stamps must be before its names, once read, are trusted while the
// stamps stand (a few seconds; until the next reset).
void SetStampGrain(int64_t nanos);
// Reads the directory and gives aliases to the names not seen before; marks what exists now.
// nullptr with *error (3 gone, 5 unreadable) when it cannot be read. linux_dir is the same
// directory as text, for the kernel file systems' mount points.
DirectoryNames* ScanDirectory(const HeldDirectory& dir, const LinuxDir& linux_dir,
                              uint16_t* error = nullptr);
// The directory's file system hands out as many entries as a reading has room for.
bool ReadsWhole(const HeldDirectory& dir);
// The file system (a statfs magic number) is one of the kernel's own (proc, sysfs, debugfs,
// cgroup, ...): its files are the kernel's answers, and some block a reader for good.
bool IsKernelFileSystemType(int64_t magic);
// The open file or directory (of device dev) is on such a file system.
bool OnKernelFileSystem(int fd, dev_t dev);
// The file (by an open descriptor and its device) lies on a local disk's file system, whose
// calls never wait for long.
bool OnLocalDisk(int fd, dev_t dev);
// What the cache holds for the directory, without reading it (nullptr when never read).
DirectoryNames* CachedDirectory(const HeldDirectory& dir);
// The same table, kept alive for as long as the caller (a search) needs it.
std::shared_ptr<DirectoryNames> SharedDirectory(const HeldDirectory& dir);

// Which name space a service speaks first: the plain DOS services aliases, the long-file-name
// services long names.
enum class NameSpace { Short, Long };
// The entry one path component names in a directory (nullptr when none does).
// *seen (when given) gets the entry's type as just looked at (lstat), or 0. *settled (when
// given) says whether no entry made since could take the name over at once: it named its
// entry in the first way of the name space, or the directory's names stand. A name given out
// for a Linux name that has gone names nothing, never another entry of the same letters; *gone
// (when given) then gets that entry.
const NameEntry* ResolveComponent(const HeldDirectory& dir, const LinuxDir& linux_dir,
                                  std::string_view component, NameSpace space,
                                  mode_t* seen = nullptr, bool* settled = nullptr,
                                  const NameEntry** gone = nullptr);
// The entry the cache says the component names first in its name space, unchecked (nullptr
// when the cache does not say).
const NameEntry* CachedComponent(const HeldDirectory& dir, std::string_view component,
                                 NameSpace space);
// The same, and also the entry a long-name look-up of an alias finds (a walk through short
// paths) while the directory's names stand: a reading could only confirm it.
const NameEntry* KnownComponent(const HeldDirectory& dir, const LinuxDir& linux_dir,
                                std::string_view component, NameSpace space);
// The names of the entry with this Linux name in the directory (read when not yet seen).
const NameEntry* NamesOf(const HeldDirectory& dir, const LinuxDir& linux_dir,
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

// ---------------------------------------------------------------------------------------
// Paths (dos_paths.cpp)
// ---------------------------------------------------------------------------------------

struct ResolvedPath {
  uint16_t error = 0;  // 0, or the DOS error of the first failing step
  Drive* drive = nullptr;
  std::vector<std::string> dir;      // real names of the directory holding the last component
  std::string last;                  // the last component as given (CP437), "" for a directory
  const NameEntry* entry = nullptr;  // what the last component names, when it exists
  const NameEntry* gone = nullptr;   // the entry it was given to, gone now (entry nullptr)
  bool through_link = false;         // a directory on the way is a symbolic link
  HeldDirectory held;                // dir, held (its descriptor valid until the next service)
  mode_t last_mode = 0;              // the entry's type as resolution saw it (lstat), or 0
  bool listed_regular = false;       // entry taken unlooked from the table, listed as a file
  std::string DirLinux() const;      // the Linux path of dir
  std::string Linux() const;         // the Linux path of the whole (last as its real name)
  std::string LastReal() const;      // the Linux name of last (the name given for a new one)

  // The room of dir's names serves later resolutions: a program resolves paths of one tree
  // again and again, and each would copy the names of the way anew.
  ResolvedPath() = default;
  ResolvedPath(const ResolvedPath&) = default;
  ResolvedPath(ResolvedPath&&) = default;
  ResolvedPath& operator=(const ResolvedPath&) = default;
  ResolvedPath& operator=(ResolvedPath&&) = default;
  ~ResolvedPath();
};
// Sets a resolution's dir to a copy of names, in the room of an earlier one where there is.
void AssignDir(std::vector<std::string>& dir, const std::vector<std::string>& names);

// Splits and resolves a DOS path: drive letter optional, relative or absolute, "\" or "/",
// "." and ".." taken lexically, every directory component looked up (aliases or long names).
// The last component is looked up too, but left unresolved (entry nullptr) without error.
ResolvedPath ResolvePath(std::string_view dos_path, NameSpace space);
// The same for a file about to be opened: a last name the table lists as a regular file is
// taken with no look at it (listed_regular), the open itself being the look.
ResolvedPath ResolveFileToOpen(std::string_view dos_path, NameSpace space);
// The same for a path that must name a directory; the result's dir is that directory.
ResolvedPath ResolveDirectory(std::string_view dos_path, NameSpace space);
// DOS forms of a directory below a drive root: aliases ("DIR\SUB") or long names. Each text
// stands until the next call for its form.
std::string_view ShortDirText(const Drive& drive, const std::vector<std::string>& dir);
std::string_view LongDirText(const Drive& drive, const std::vector<std::string>& dir);
std::string LinuxOf(const Drive& drive, const std::vector<std::string>& dir);
bool HasWildcards(std::string_view text);
// Reads a zero-terminated string at a far pointer (at most kMaxPath bytes).
std::string FarString(uint16_t segment, uint16_t offset);
// Change of the current directory (AH=3Bh with aliases, AX=713Bh with long names).
void ChangeDirectory(Regs& r, NameSpace names);
void PutFarString(uint16_t segment, uint16_t offset, std::string_view text, size_t room);

// ---------------------------------------------------------------------------------------
// Entry facts (dos_attributes.cpp)
// ---------------------------------------------------------------------------------------

struct EntryFacts {
  uint8_t attr = 0;
  uint64_t size = 0;
  uint32_t stamp = 0;  // DOS packed: date in the high word, time in the low word
  struct timespec mtime = {};
  bool is_dir = false;
  bool is_regular = false;
  bool is_link = false;  // the entry itself is a symbolic link
};

// What DOS says about the entry `real` of a held directory ("." for the directory itself),
// whose DOS name is `name`; nullopt when gone.
// A listing passes its held directory: the read-only state of its mount then stands for the
// kernel's answer on every entry of that mount.
std::optional<EntryFacts> FactsOf(int dir_fd, const char* real, std::string_view name,
                                  const HeldDirectory* listing = nullptr);
// The status of the entry `real` of a directory, as the kernel gives it: of the entry itself,
// and where it is a symbolic link, of what it leads to. Safe on any thread.
struct EntryLooks {
  bool found = false;         // the entry is there (link holds its status)
  bool target_found = false;  // it is a link that leads somewhere (target holds that status)
  struct statx link, target;
};
void LookAt(int dir_fd, const char* real, EntryLooks* out);
// FactsOf from looks taken already.
std::optional<EntryFacts> FactsFromLooks(const EntryLooks& looks, int dir_fd, const char* real,
                                         std::string_view name, const HeldDirectory* listing);
// The same for a held directory itself, reported as `name` ("." or ".."), from the look the
// machine took of it a moment ago where there is one.
std::optional<EntryFacts> DirectoryFacts(const HeldDirectory& dir, std::string_view name);
// The entry `real` of a held directory is a directory on another file system than that one
// (or a test's stand-in for one, named by its Linux path).
bool IsMountPoint(int dir_fd, const char* real, const std::string& linux_path);
uint32_t DosStamp(time_t seconds);            // local time, clamped to 1980..2107
uint64_t FileTime(const struct timespec& t);  // Win32 FILETIME (100 ns since 1601, UTC)

// ---------------------------------------------------------------------------------------
// Directory searches (dos_find.cpp)
// ---------------------------------------------------------------------------------------

// Its names stand while the search that found it goes on, until its next call.
struct FoundEntry {
  std::string_view long_name;   // code page 437
  std::string_view short_name;  // the alias
  EntryFacts facts;
};

enum class MatchRule { ShortFcb, Long };

// Starts a search; the result is a search id (> 0) or the negated DOS error.
int StartSearch(std::string_view pattern, uint8_t allowed, uint8_t required, MatchRule rule);
// The next entry of a search at position *position; advances it. false at the end.
bool NextFound(int id, uint32_t* position, FoundEntry* found);
bool SearchExists(int id);
void EndSearch(int id);
void ResetSearches();

// ---------------------------------------------------------------------------------------
// Reading ahead in a walk (read_ahead.cpp)
// ---------------------------------------------------------------------------------------

// A directory as the machine's reading threads read it.
struct ReadAheadListing {
  uint64_t order = 0;
  char letter = 0;
  std::string path;        // below the drive's root, real names joined by "/"
  int fd = -1;             // the threads' descriptor of it, until the walk takes it over
  struct statx look = {};  // its own status, taken at read_at
  CacheStamp read_at;      // as the thread began to read it
  dev_t dev = 0;
  ino_t ino = 0;
  DirectoryStamp stamp;             // trusted is left for the walk to work out
  struct timespec stamped_at = {};  // the real time just before the stamps were taken
  std::vector<char> entries;        // what the kernel handed out, one buffer after another
  std::vector<uint32_t> name_at;    // where each name is in entries ("." and ".." left out)
  std::vector<EntryLooks> looks;    // each name's status, by the same numbers
  std::vector<uint32_t> by_name;    // open addressing over the names: number + 1, 0 free
  std::vector<uint32_t> keys;       // the key of the name in each slot of by_name
};

// A walk is about to go into these sub-directories of dir (held: the same; real names, in the
// order it will go):
// the reading threads read them ahead, and take the status of every entry in them.
void ReadAheadBelow(const Drive& drive, const HeldDirectory& held,
                    const std::vector<std::string>& dir,
                    const std::vector<std::string_view>& names);
// What was read ahead of the held directory (linux_dir: the same), while that reading is
// valid; it stands until the next call. nullptr: the caller
// reads it itself (and the reading threads then pass over it).
const ReadAheadListing* TakeReadAhead(const HeldDirectory& dir, const LinuxDir& linux_dir);
// The descriptor of a directory read ahead (linux_dir), while valid, for the walk to hold it
// instead of opening it again, with the look the threads took of it then (*looked_at: its
// stamp); -1 when there is none. The caller owns it.
int AdoptReadAhead(const LinuxDir& linux_dir, struct statx* look, CacheStamp* looked_at);
// The status of the entry `name` of the directory taken last, as read ahead.
bool ReadAheadLooks(const HeldDirectory& dir, std::string_view name, EntryLooks* out);
void DropReadAhead();       // what is read or waits to be read goes (none of it is valid now)
uint64_t ReadAheadTaken();  // readings taken from the reading threads since the machine started
void ResetReadAhead();      // the same, and the drives' roots are let go

// ---------------------------------------------------------------------------------------
// The read cache of a file handle (read_cache.cpp)
// ---------------------------------------------------------------------------------------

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
  bool looked = false;  // the open's look at the file stands for the first block's
  struct stat look = {};
  CacheStamp look_stamp;  // the last look that found the block current
};

// Reads up to count bytes at position through the cache; the count read, or -1 (errno set).
ssize_t CachedRead(ReadCache& cache, int fd, uint64_t position, uint8_t* out, size_t count);
void DropReadCache(ReadCache& cache);
// The handle was just opened and the file looked at (fstat): nothing was read since, so that
// look may serve as the one taken before the first block is read.
void NoteOpenedFile(ReadCache& cache, const struct stat& opened);
// fstat of an open handle (the look behind every open and load).
int LookAtHandle(int fd, struct stat* st);
// A handle opened without blocking blocks from now on; false when it did already (or cannot).
bool BlockFromNowOn(int fd);
// After a read or write of a handle failed: whether to try it again. A signal that cut it
// short is retried unless the program is to end (a pending break), a handle that would have
// blocked is retried blocking.
bool Retry(int fd);

// ---------------------------------------------------------------------------------------
// Service families beside the plain file services (dos_files.cpp dispatches to them)
// ---------------------------------------------------------------------------------------

inline void Fail(Regs& r, uint16_t code) {
  r.carry = true;
  r.ax = code;
}

void LongNameServices(Regs& r);   // AH=71h (long_names.cpp)
void FreeSpace(Regs& r);          // AH=36h (disk_space.cpp)
void ExtendedFreeSpace(Regs& r);  // AX=7303h (disk_space.cpp)
void LoadAndExecute(Regs& r);     // AH=4Bh (program_loader.cpp)
void ResetLongNames();            // long-file-name search handles (long_names.cpp)
void WriteDisketteTable();        // the BIOS diskette parameters (equipment.cpp)
// Fills a plain DOS search record (the DTA layout) from a found entry.
void FillDosSearchRecord(uint8_t* dta, const FoundEntry& found);
// Whether the mode bits let this user write the file (no superuser override).
bool ModeGrantsWrite(mode_t mode, uid_t uid, gid_t gid);

}  // namespace machine::disk
