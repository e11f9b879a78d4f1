// The pool of open directory descriptors. Each directory a path leads to stays open, keyed by
// its drive and its real names below the drive's root, and everything below it is reached
// relative to that descriptor (never by an absolute path, so a tree deeper than PATH_MAX works
// like any other). The rule: a pooled descriptor is used as it is while its last validation is
// valid (freshness.h); after that, the name in its parent must still lead to the same
// directory, as the same kind of entry, or the directory is opened afresh.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "machine/disk/disk.h"
#include "machine/disk/name_index.h"
#include "machine/disk/recent_slots.h"

namespace machine::disk {
namespace {

// The pool's capacity: a quarter of the open-file limit (the program's own files keep the
// rest), within these bounds. A walk level by level comes back to every directory of a level
// when it walks the next: a capacity below their number reopens each of them.
constexpr size_t kMinOpenDescriptors = 96;
constexpr size_t kMaxOpenDescriptors = 4096;

// The soft limit the process started with, which the programs it starts get back: one that
// waits with select() cannot use descriptors above 1023.
bool limit_raised = false;
struct rlimit starting_limit = {};

// The usual soft limit (1024) gives far less than the most, so it is first raised toward the
// hard limit as far as the most needs (the terminal waits with poll, which takes any number).
size_t PoolCapacity() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return kMinOpenDescriptors;
  if (limit.rlim_cur == RLIM_INFINITY) return kMaxOpenDescriptors;
  constexpr rlim_t kWanted = 4 * kMaxOpenDescriptors;
  if (limit.rlim_cur < kWanted && limit.rlim_max > limit.rlim_cur) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(limit.rlim_max, kWanted);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
      if (!limit_raised) starting_limit = limit;
      limit_raised = true;
      limit = raised;
    }
  }
  return std::clamp(size_t(limit.rlim_cur / 4), kMinOpenDescriptors, kMaxOpenDescriptors);
}

struct PoolEntry {
  std::string key;  // the drive's letter, then "/name" for each real name below the root
  DirDescriptor dir;
  bool own_link = false;  // the last component itself is a symbolic link
  dev_t parent_dev = 0;   // the parent it was found in
  ino_t parent_ino = 0;
  bool readable = false;  // a drive's root: it can be read and searched
  CacheStamp validated;   // when the name was last found to lead to this directory
  uint64_t last_use = 0;
};

// By a hash of the key, so that a lookup builds no text: the key itself tells two places of
// one hash apart, and the later of them takes the slot.
using DescriptorPool = std::unordered_map<uint64_t, PoolEntry>;
DescriptorPool pool;
// Descriptors that read their directory and whose listing has not been read yet, by number.
std::vector<bool> unread;
uint64_t use_clock = 0;  // counts the uses, for evicting the least recently used
// Entries used at this count or later belong to the service in progress: none of them is
// evicted, and none of their descriptors closed, before it ends.
uint64_t pinned_from = 0;
std::vector<int> deferred_closes;  // descriptors the pool let go that the service may still use
size_t capacity = 0;               // set at the first opening after a reset
// Entries erased, or whose slot passed to another place, so far: a pointer or iterator kept
// into the pool is used only while this has not moved (it says nothing of validity).
uint64_t erasures = 1;

// An entry's key and its hash, from the drive and dir's first depth names; HasKey compares
// them with a key without building the text.
uint64_t KeyHash(const Drive& drive, const std::vector<std::string>& dir, size_t depth) {
  uint64_t h = MixHash(uint8_t(drive.letter));
  for (size_t i = 0; i < depth; ++i) h = MixHash(h ^ TextHash(dir[i]));
  return h;
}

std::string KeyOf(const Drive& drive, const std::vector<std::string>& dir, size_t depth) {
  std::string key(1, drive.letter);
  for (size_t i = 0; i < depth; ++i) {
    key += '/';
    key += dir[i];
  }
  return key;
}

bool HasKey(const PoolEntry& e, const Drive& drive, const std::vector<std::string>& dir,
            size_t depth) {
  std::string_view key = e.key;
  if (key.empty() || key[0] != drive.letter) return false;
  size_t at = 1;
  for (size_t i = 0; i < depth; ++i) {
    const std::string& name = dir[i];
    if (at >= key.size() || key[at] != '/' || key.compare(at + 1, name.size(), name) != 0)
      return false;
    at += 1 + name.size();
  }
  return at == key.size();
}

// The entries found last (recent_slots.h): a service comes back to the same few places (the
// current directory, the way to it) again and again. By the low bits of the hash: a walk's way
// from the root stays found while it goes on.
RecentSlots<DescriptorPool> recent_open;

// The pooled entry of the place, or end.
DescriptorPool::iterator FindOpen(uint64_t hash, const Drive& drive,
                                  const std::vector<std::string>& dir, size_t depth) {
  auto it = recent_open.Find(pool, hash, hash, erasures);
  if (it == pool.end()) return it;
  return HasKey(it->second, drive, dir, depth) ? it : pool.end();
}

// --- Closing and evicting ---

void MarkRead(int fd) {
  if (size_t(fd) < unread.size()) unread[size_t(fd)] = false;
}

// A descriptor the service in progress used may still be in a caller's copy of its
// DirDescriptor: it is closed when the service ends, so that its number is not reused.
void CloseDescriptor(const PoolEntry& e) {
  MarkRead(e.dir.fd);
  if (e.last_use >= pinned_from)
    deferred_closes.push_back(e.dir.fd);
  else
    close(e.dir.fd);
}

void Erase(DescriptorPool::iterator it) {
  CloseDescriptor(it->second);
  pool.erase(it);
  ++erasures;
}

// Erases the entry with the key and every entry below it.
void EraseBranch(const std::string& key) {
  for (auto it = pool.begin(); it != pool.end();) {
    const std::string& k = it->second.key;
    bool below =
        k.compare(0, key.size(), key) == 0 && (k.size() == key.size() || k[key.size()] == '/');
    auto next = std::next(it);
    if (below) Erase(it);
    it = next;
  }
}

// Room for one more entry; the service in progress keeps its entries, even past the capacity.
// The least recently used quarter goes at once, so that a walk through many directories scans
// the pool once in many openings rather than at each one.
void MakeRoom() {
  if (capacity == 0) {
    capacity = PoolCapacity();
    pool.reserve(capacity + 1);  // no rehash while the pool fills
  }
  if (pool.size() < capacity) return;
  static std::vector<std::pair<uint64_t, uint64_t>> idle;  // last use and hash
  idle.clear();
  for (const auto& [hash, e] : pool)
    if (e.last_use < pinned_from) idle.push_back({e.last_use, hash});
  size_t excess = pool.size() - capacity + 1 + capacity / 4;
  if (idle.size() > excess) {
    std::nth_element(idle.begin(), idle.begin() + ptrdiff_t(excess), idle.end());
    idle.resize(excess);
  }
  for (const auto& [use, hash] : idle)
    if (auto it = pool.find(hash); it != pool.end()) Erase(it);
}

PoolEntry* Touch(PoolEntry& e) {
  e.last_use = ++use_clock;
  return &e;
}

// Puts a newly opened entry into the pool (in place of another place of the same hash).
PoolEntry* AddToPool(uint64_t hash, PoolEntry&& e) {
  MakeRoom();
  auto [slot, fresh] = pool.try_emplace(hash);
  if (!fresh) {
    CloseDescriptor(slot->second);
    ++erasures;
  }
  slot->second = std::move(e);
  return &slot->second;
}

// --- What a directory is: its stat, its mount, its parent ---

constexpr unsigned kStatMask = STATX_BASIC_STATS | STATX_MNT_ID;

void CacheStat(DirDescriptor* dir, const struct statx& sx, const CacheStamp& now) {
  dir->cached_stat.valid = true;
  dir->cached_stat.stamp = now;
  dir->cached_stat.sx = sx;
}

uint64_t MountId(const struct statx& sx) {
  return (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
}

// A directory on its parent's mount shares the parent's mount flags: only a new mount is
// asked about.
bool OnReadOnlyMount(int fd, uint64_t mount_id, const DirDescriptor* parent) {
  if (parent && mount_id != 0 && parent->mount_id == mount_id) return parent->read_only_mount;
  struct statvfs vfs;
  return fstatvfs(fd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
}

// A drive's root has no parent; each other directory's parent is open.
bool SameParent(const PoolEntry& e, const DirDescriptor* parent) {
  return e.parent_dev == (parent ? parent->dev : 0) && e.parent_ino == (parent ? parent->ino : 0);
}

bool ThroughLink(const PoolEntry& e, const DirDescriptor* parent) {
  return (parent && parent->through_link) || e.own_link;
}

// Records where the entry was found (a link on the way makes every directory below one).
void NoteParent(PoolEntry& e, const DirDescriptor* parent) {
  e.parent_dev = parent ? parent->dev : 0;
  e.parent_ino = parent ? parent->ino : 0;
  e.dir.through_link = ThroughLink(e, parent);
  if (!parent) e.readable = faccessat(e.dir.fd, ".", R_OK | X_OK, 0) == 0;
}

// Fills in what the opened directory is; false when it is no directory. known: the stat a
// read-ahead made at known_at, else the directory is stat'ed now.
bool Identify(int fd, bool listable, DirDescriptor* out, const DirDescriptor* parent,
              const struct statx* known = nullptr, const CacheStamp& known_at = {}) {
  struct statx sx;
  if (known)
    sx = *known;
  else if (statx(fd, "", AT_EMPTY_PATH, kStatMask, &sx) != 0)
    return false;
  if (!S_ISDIR(sx.stx_mode)) return false;
  CacheStat(out, sx, known ? known_at : StampNow());
  out->listable = listable;
  out->fd = fd;
  out->dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  out->ino = sx.stx_ino;
  out->mount_id = MountId(sx);
  out->read_only_mount = OnReadOnlyMount(fd, out->mount_id, parent);
  return true;
}

// --- Opening a directory that is not in the pool ---

uint16_t OpenError(int err) {
  return err == EACCES || err == EPERM ? kErrAccessDenied : kErrPathNotFound;
}

// Opens a directory for reading where that is allowed (so that its first listing reads this
// very descriptor), else as an O_PATH one.
int OpenDirFd(int at, const char* name, int flags, bool* listable) {
  int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
  *listable = fd >= 0;
  if (fd < 0 && errno == EACCES) fd = openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | flags);
  if (*listable) {
    if (unread.size() <= size_t(fd)) unread.resize(size_t(fd) + 1);
    unread[size_t(fd)] = true;
  }
  return fd;
}

// Identify, closing the descriptor when it fails.
bool IdentifyOrClose(int fd, bool listable, DirDescriptor* out, const DirDescriptor* parent,
                     uint16_t* error) {
  if (fd < 0) {
    *error = OpenError(errno);
    return false;
  }
  if (Identify(fd, listable, out, parent)) return true;
  MarkRead(fd);
  close(fd);
  *error = kErrPathNotFound;
  return false;
}

// Opens the directory a name in an open parent leads to (a link is followed and noted).
bool OpenBelow(const DirDescriptor& parent, const std::string& name, PoolEntry* out,
               uint16_t* error) {
  // Most names are plain directories: opened without following, they need no stat first.
  bool listable = false;
  int plain = OpenDirFd(parent.fd, name.c_str(), O_NOFOLLOW, &listable);
  if (plain >= 0) {
    out->own_link = false;
    return IdentifyOrClose(plain, listable, &out->dir, &parent, error);
  }
  if (errno != ENOTDIR && errno != ELOOP) {
    *error = OpenError(errno);
    return false;
  }
  struct stat link;
  if (fstatat(parent.fd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
    *error = OpenError(errno);
    return false;
  }
  out->own_link = S_ISLNK(link.st_mode);
  if (!out->own_link && !S_ISDIR(link.st_mode)) {
    *error = kErrPathNotFound;
    return false;
  }
  // Through a link the mount may be any other: it is asked about afresh.
  int fd = OpenDirFd(parent.fd, name.c_str(), 0, &listable);
  return IdentifyOrClose(fd, listable, &out->dir, out->own_link ? nullptr : &parent, error);
}

bool OpenRoot(const Drive& drive, PoolEntry* out, uint16_t* error) {
  bool listable = false;
  int fd = OpenDirFd(AT_FDCWD, DriveRootPath(drive).c_str(), 0, &listable);
  return IdentifyOrClose(fd, listable, &out->dir, nullptr, error);
}

// A walk's read-ahead may have opened and listed the directory already: its descriptor and
// its stat are adopted while that reading is valid.
bool AdoptFromReadAhead(const Drive& drive, const std::vector<std::string>& dir, size_t depth,
                        const DirDescriptor* parent, PoolEntry* out, CacheStamp* opened_at) {
  if (depth == 0) return false;
  struct statx sx;
  CacheStamp stat_time;
  int fd = AdoptReadAhead(LinuxDir(drive, dir, depth), &sx, &stat_time);
  if (fd < 0) return false;
  MarkRead(fd);  // the read-ahead read it to its end
  out->own_link = false;
  if (!Identify(fd, true, &out->dir, parent, &sx, stat_time)) {
    close(fd);
    return false;
  }
  *opened_at = stat_time;
  return true;
}

const std::string& LastName(const std::vector<std::string>& dir, size_t depth) {
  static const std::string kRootName;  // a root is reached by its Linux path instead
  return depth > 0 ? dir[depth - 1] : kRootName;
}

// Opens the directory at the depth (its parent open, or nullptr for a root) into the pool.
PoolEntry* OpenIntoPool(const Drive& drive, const std::vector<std::string>& dir, size_t depth,
                        uint64_t hash, const DirDescriptor* parent, uint16_t* error) {
  PoolEntry e;
  CacheStamp opened_at;
  if (!AdoptFromReadAhead(drive, dir, depth, parent, &e, &opened_at)) {
    opened_at = StampNow();
    bool opened = depth == 0 ? OpenRoot(drive, &e, error)
                             : OpenBelow(*parent, LastName(dir, depth), &e, error);
    if (!opened) return nullptr;
  }
  e.key = KeyOf(drive, dir, depth);
  NoteParent(e, parent);
  e.validated = opened_at;
  Touch(e);
  return AddToPool(hash, std::move(e));
}

// --- Revalidating a pooled directory ---

// Whether the name still leads where the pooled descriptor points, as the same kind of entry
// (a link or not); the stat made of it becomes the directory's cached stat.
bool StillLeadsTo(PoolEntry& e, const Drive& drive, const std::string& name, int parent_fd,
                  const CacheStamp& now) {
  struct statx sx;
  if (parent_fd < 0) {
    if (statx(AT_FDCWD, DriveRootPath(drive).c_str(), 0, kStatMask, &sx) != 0) return false;
  } else {
    const char* path = name.c_str();
    if (statx(parent_fd, path, AT_SYMLINK_NOFOLLOW, kStatMask, &sx) != 0) return false;
    if (S_ISLNK(sx.stx_mode) != e.own_link) return false;
    if (e.own_link && statx(parent_fd, path, 0, kStatMask, &sx) != 0) return false;
  }
  if (!S_ISDIR(sx.stx_mode) || makedev(sx.stx_dev_major, sx.stx_dev_minor) != e.dir.dev ||
      sx.stx_ino != e.dir.ino)
    return false;
  CacheStat(&e.dir, sx, now);
  return true;
}

// A pooled entry is used as it is while its validation is valid and it was reached the same
// way (the same parent, the same links on the way).
bool NeedsRevalidation(const PoolEntry& e, const DirDescriptor* parent) {
  return !IsValid(e.validated) || !SameParent(e, parent) ||
         e.dir.through_link != ThroughLink(e, parent);
}

bool Revalidate(PoolEntry& e, const Drive& drive, const std::string& name,
                const DirDescriptor* parent) {
  CacheStamp now = StampNow();
  if (!StillLeadsTo(e, drive, name, parent ? parent->fd : -1, now)) return false;
  e.validated = now;
  e.dir.read_only_mount = OnReadOnlyMount(e.dir.fd, MountId(e.dir.cached_stat.sx), parent);
  NoteParent(e, parent);
  return true;
}

// --- From a DOS directory to its open descriptor ---
//
// OpenDirectory and its kin call OpenPooled, which goes up the path to the nearest directory
// that is valid in the pool and comes back down with OpenWithParent, one name at a time: the
// pooled entry (FindOpen) as it is or revalidated (Revalidate), else opened afresh
// (OpenIntoPool: adopted from the read-ahead, or OpenRoot / OpenBelow) and added to the
// pool (AddToPool, which evicts the least recently used when it is full).

// The pooled entry of the directory at the depth, its parent open (nullptr for a root): the
// cached one where it is valid or still leads there, else one opened afresh.
PoolEntry* OpenWithParent(const Drive& drive, const std::vector<std::string>& dir, size_t depth,
                          uint64_t hash, const DirDescriptor* parent, uint16_t* error) {
  if (auto it = FindOpen(hash, drive, dir, depth); it != pool.end()) {
    PoolEntry& e = it->second;
    if (!NeedsRevalidation(e, parent) || Revalidate(e, drive, LastName(dir, depth), parent))
      return Touch(e);
    EraseBranch(std::string(e.key));  // gone or replaced: so is everything opened below it
  }
  return OpenIntoPool(drive, dir, depth, hash, parent, error);
}

// The pooled entry of the directory of dir's first depth names. Without a parent given, it is
// found from the root down, but a directory whose validation is valid is used at once: what
// the machine changes above it, and the end of the validity period, make it stale too.
PoolEntry* OpenPooled(const Drive& drive, const std::vector<std::string>& dir, size_t depth,
                      const DirDescriptor* parent, uint16_t* error) {
  uint64_t hash = KeyHash(drive, dir, depth);
  if (depth > 0 && !parent) {
    if (auto it = FindOpen(hash, drive, dir, depth);
        it != pool.end() && IsValid(it->second.validated))
      return Touch(it->second);
    PoolEntry* above = OpenPooled(drive, dir, depth - 1, nullptr, error);
    if (!above) return nullptr;
    parent = &above->dir;
  }
  return OpenWithParent(drive, dir, depth, hash, parent, error);
}

const DirDescriptor* DescriptorOf(PoolEntry* e) {
  return e ? &e->dir : nullptr;
}

}  // namespace

const DirDescriptor* OpenDirectory(const Drive& drive, const std::vector<std::string>& dir,
                                   uint16_t* error) {
  uint16_t ignored = 0;
  return DescriptorOf(OpenPooled(drive, dir, dir.size(), nullptr, error ? error : &ignored));
}

const DirDescriptor* OpenDirectory(const Drive& drive, const std::vector<std::string>& dir,
                                   DirDescriptorMemo& memo) {
  if (memo.entry && memo.erasures == erasures) {
    PoolEntry* e = static_cast<PoolEntry*>(memo.entry);
    if (IsValid(e->validated)) return &Touch(*e)->dir;
  }
  uint16_t ignored = 0;
  PoolEntry* e = OpenPooled(drive, dir, dir.size(), nullptr, &ignored);
  memo.entry = e;
  memo.erasures = erasures;
  return DescriptorOf(e);
}

const DirDescriptor* OpenDirectoryAt(const Drive& drive, const std::vector<std::string>& dir,
                                     size_t depth) {
  uint16_t ignored = 0;
  return DescriptorOf(OpenPooled(drive, dir, depth, nullptr, &ignored));
}

const DirDescriptor* OpenParentDirectory(const Drive& drive, const std::vector<std::string>& dir) {
  uint16_t ignored = 0;
  return DescriptorOf(OpenPooled(drive, dir, dir.size() - 1, nullptr, &ignored));
}

const DirDescriptor* OpenSubdirectory(const Drive& drive, const std::vector<std::string>& dir,
                                      const DirDescriptor& parent) {
  uint16_t ignored = 0;
  return DescriptorOf(
      OpenPooled(drive, dir, dir.size(), dir.empty() ? nullptr : &parent, &ignored));
}

bool DriveReady(const Drive& drive) {
  uint16_t ignored = 0;
  PoolEntry* root = OpenPooled(drive, {}, 0, nullptr, &ignored);
  return root && root->readable;
}

const struct statx* CachedDirStat(const DirDescriptor& dir) {
  const DirStat& cached = dir.cached_stat;
  if (!cached.valid || !IsValid(cached.stamp)) return nullptr;
  return &cached.sx;
}

bool MayEnter(const DirDescriptor& dir) {
  // The owner's mode bits grant the owner access, whatever else there is: only other users
  // (and an owner they deny, the superuser among them) need the kernel's word.
  static const uid_t euid = geteuid();
  if (const struct statx* sx = CachedDirStat(dir))
    if (sx->stx_uid == euid && (sx->stx_mode & S_IXUSR)) return true;
  return faccessat(dir.fd, ".", X_OK, 0) == 0;
}

int ListingDescriptor(const DirDescriptor& dir, bool* own) {
  *own = !dir.listable;
  if (*own) return openat(dir.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (size_t(dir.fd) < unread.size() && unread[size_t(dir.fd)]) {
    unread[size_t(dir.fd)] = false;
    return dir.fd;
  }
  return lseek(dir.fd, 0, SEEK_SET) == 0 ? dir.fd : -1;
}

void BeginDiskService() {
  for (int fd : deferred_closes) close(fd);
  deferred_closes.clear();
  pinned_from = use_clock + 1;
}

void CloseDirDescriptors(const Drive& drive, const std::vector<std::string>& dir) {
  EraseBranch(KeyOf(drive, dir, dir.size()));
}

void ResetDirDescriptors() {
  unread.clear();
  for (auto& [hash, e] : pool) close(e.dir.fd);
  pool.clear();
  ++erasures;
  for (int fd : deferred_closes) close(fd);
  deferred_closes.clear();
  use_clock = pinned_from = 0;
  capacity = 0;
}

}  // namespace machine::disk

namespace machine {

void RestoreStartingFileLimit() {
  if (disk::limit_raised) setrlimit(RLIMIT_NOFILE, &disk::starting_limit);
}

}  // namespace machine
