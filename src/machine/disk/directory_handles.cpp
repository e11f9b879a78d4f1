// Held directories: every directory a path resolved to stays open as a descriptor, keyed by
// its drive and the real names below the drive's root, so that the next path through it costs
// one call relative to that descriptor instead of a walk from the root. Everything below a
// drive's root is reached relative to held descriptors (never by an absolute path), so a tree
// deeper than the host's path limit is reached like any other.
//
// A held directory's check is cached (valid by the freshness rule); once it is stale, before
// its next use, the name in its parent must still lead to the same directory (device and
// inode) and the same kind of entry (a link or not), or the directory is opened afresh. The
// machine's own removals and renames also close what they touched at once.
//
// A directory is held open for reading where that is allowed, so that its first listing reads
// the held descriptor itself; every open and check keeps the directory's status it took, which
// a listing or a find reporting "." and ".." takes instead of a stat of its own while valid.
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

namespace machine::disk {
namespace {

// Descriptors kept open at most: a quarter of what the process may open, so that the files
// the program opens keep the rest, within these bounds. A walk level by level through a tree
// reaches the directories of one level again when it walks the next: a bound below their
// number opens each again, and the ones above it too. The usual soft limit (1024) allows
// far fewer than the most, so it is first raised toward the hard limit as far as the most
// needs (the terminal waits with poll, which takes descriptors of any number).
constexpr size_t kFewestHeld = 96;
constexpr size_t kMostHeld = 4096;

// The soft limit the process started with, which the programs it starts get back: one that
// waits with select() cannot take descriptors above 1023.
bool limit_raised = false;
struct rlimit started_with = {};

size_t HeldBound() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return kFewestHeld;
  if (limit.rlim_cur == RLIM_INFINITY) return kMostHeld;
  constexpr rlim_t kWanted = 4 * kMostHeld;
  if (limit.rlim_cur < kWanted && limit.rlim_max > limit.rlim_cur) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(limit.rlim_max, kWanted);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
      if (!limit_raised) started_with = limit;
      limit_raised = true;
      limit = raised;
    }
  }
  return std::clamp(size_t(limit.rlim_cur / 4), kFewestHeld, kMostHeld);
}

struct Held {
  std::string key;  // the drive's letter, then "/name" for each real name below the root
  DirDescriptor dir;
  bool own_link = false;  // the last component itself is a symbolic link
  dev_t parent_dev = 0;   // the parent it was found in
  ino_t parent_ino = 0;
  bool readable = false;  // a drive's root: it can be read and searched
  CacheStamp checked;
  uint64_t last_use = 0;
};

// By a hash of the key, so that a look builds no text: the held key itself tells two places
// of one hash apart, and the later of them takes the slot.
using HeldTable = std::unordered_map<uint64_t, Held>;
HeldTable held;
// Held descriptors that read their directory and have not been read yet, by number.
std::vector<bool> unread;
uint64_t use_clock = 0;
uint64_t pinned_from = 0;  // entries used since this tick belong to the service in progress
std::vector<int> retired;  // descriptors the service in progress may still use, closed after it
size_t max_held = 0;       // the bound, taken at the first opening after a reset
// Entries erased, or whose slot passed to another place, so far: a pointer or iterator kept
// into the table is used only while this has not moved (no freshness: that is the checks').
uint64_t erased = 1;

uint64_t Mix(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t KeyHash(const Drive& drive, const std::vector<std::string>& dir, size_t depth) {
  uint64_t h = Mix(uint8_t(drive.letter));
  for (size_t i = 0; i < depth; ++i) h = Mix(h ^ TextHash(dir[i]));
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

bool HasKey(const Held& h, const Drive& drive, const std::vector<std::string>& dir, size_t depth) {
  std::string_view key = h.key;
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

// The entries found last, while none has gone since and the table has not grown its buckets
// (which leaves the entries in place but their iterators not): a service holds the same few
// places (the current directory, the way to it) again and again.
// By the low bits of the hash: a walk's way from the root stays found while it goes on.
struct RecentHeld {
  bool used = false;
  uint64_t hash = 0;
  HeldTable::iterator it;
};
constexpr size_t kRecentHeld = 64;
RecentHeld recent_held[kRecentHeld];
uint64_t recent_erased = 0;  // erased when they were found
size_t recent_buckets = 0;   // the table's bucket count then

// The entry held for the place, or end.
HeldTable::iterator FindHeld(uint64_t hash, const Drive& drive, const std::vector<std::string>& dir,
                             size_t depth) {
  if (recent_erased != erased || recent_buckets != held.bucket_count()) {
    for (RecentHeld& r : recent_held) r.used = false;
    recent_erased = erased;
    recent_buckets = held.bucket_count();
  }
  RecentHeld& recent = recent_held[hash % kRecentHeld];
  auto it = held.end();
  if (recent.used && recent.hash == hash) {
    it = recent.it;
  } else {
    it = held.find(hash);
    if (it == held.end()) return it;
    recent = {true, hash, it};
  }
  return HasKey(it->second, drive, dir, depth) ? it : held.end();
}

void MarkRead(int fd) {
  if (size_t(fd) < unread.size()) unread[size_t(fd)] = false;
}

void Release(const Held& h) {
  MarkRead(h.dir.fd);
  if (h.last_use >= pinned_from)
    retired.push_back(h.dir.fd);  // a caller may hold it: never let the number be reused
  else
    close(h.dir.fd);
}

void Drop(HeldTable::iterator it) {
  Release(it->second);
  held.erase(it);
  ++erased;
}

// Drops the entry with the key and everything held below it.
void DropBranch(const std::string& key) {
  for (auto it = held.begin(); it != held.end();) {
    const std::string& k = it->second.key;
    bool below =
        k.compare(0, key.size(), key) == 0 && (k.size() == key.size() || k[key.size()] == '/');
    auto next = std::next(it);
    if (below) Drop(it);
    it = next;
  }
}

// Room for one more; entries of the service in progress stay, even past the bound. The least
// used quarter goes at once, so that a walk through many directories looks over the entries
// once in many openings rather than at each one.
void MakeRoom() {
  if (max_held == 0) {
    max_held = HeldBound();
    held.reserve(max_held + 1);  // no rehash while the table fills
  }
  size_t most = max_held;
  if (held.size() < most) return;
  static std::vector<std::pair<uint64_t, uint64_t>> idle;  // last use and hash
  idle.clear();
  for (const auto& [hash, h] : held)
    if (h.last_use < pinned_from) idle.push_back({h.last_use, hash});
  size_t excess = held.size() - most + 1 + most / 4;
  if (idle.size() > excess) {
    std::nth_element(idle.begin(), idle.begin() + ptrdiff_t(excess), idle.end());
    idle.resize(excess);
  }
  for (const auto& [use, hash] : idle)
    if (auto it = held.find(hash); it != held.end()) Drop(it);
}

bool ReadOnlyMount(int fd) {
  struct statvfs vfs;
  return fstatvfs(fd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
}

uint16_t OpenError(int err) {
  return err == EACCES || err == EPERM ? kErrAccessDenied : kErrPathNotFound;
}

constexpr unsigned kLookMask = STATX_BASIC_STATS | STATX_MNT_ID;

void KeepLook(DirDescriptor* dir, const struct statx& sx, const CacheStamp& now) {
  dir->cached_stat.valid = true;
  dir->cached_stat.stamp = now;
  dir->cached_stat.sx = sx;
}

// Opens a directory for reading where that is allowed, else as a bare path.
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

// Fills in what the opened directory is; false when it is no directory. A directory on the
// mount of its parent shares the parent's mount flags, so only a new mount is asked about.
// taken: the look at it a walk's reading ahead took at taken_at, else it is looked at now.
bool Identify(int fd, bool listable, DirDescriptor* out, const DirDescriptor* parent,
              const struct statx* taken = nullptr, const CacheStamp& taken_at = {}) {
  struct statx sx;
  if (taken)
    sx = *taken;
  else if (statx(fd, "", AT_EMPTY_PATH, kLookMask, &sx) != 0)
    return false;
  if (!S_ISDIR(sx.stx_mode)) return false;
  KeepLook(out, sx, taken ? taken_at : StampNow());
  out->listable = listable;
  out->fd = fd;
  out->dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  out->ino = sx.stx_ino;
  out->mount_id = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
  if (parent && parent->mount_id != 0 && parent->mount_id == out->mount_id)
    out->read_only_mount = parent->read_only_mount;
  else
    out->read_only_mount = ReadOnlyMount(fd);
  return true;
}

// Opens the directory a name in a held parent leads to (a link is followed and noted).
bool OpenBelow(const DirDescriptor& parent, const std::string& name, Held* out, uint16_t* error) {
  // Most names are plain directories: opened without following, they need no look first.
  bool listable = false;
  int plain = OpenDirFd(parent.fd, name.c_str(), O_NOFOLLOW, &listable);
  if (plain >= 0) {
    out->own_link = false;
    if (Identify(plain, listable, &out->dir, &parent)) return true;
    MarkRead(plain);
    close(plain);
    *error = kErrPathNotFound;
    return false;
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
  if (fd < 0 || !Identify(fd, listable, &out->dir, out->own_link ? nullptr : &parent)) {
    *error = fd < 0 ? OpenError(errno) : kErrPathNotFound;
    if (fd >= 0) {
      MarkRead(fd);
      close(fd);
    }
    return false;
  }
  return true;
}

bool OpenRoot(const Drive& drive, Held* out, uint16_t* error) {
  bool listable = false;
  int fd = OpenDirFd(AT_FDCWD, DriveRootPath(drive).c_str(), 0, &listable);
  if (fd < 0 || !Identify(fd, listable, &out->dir, nullptr)) {
    *error = fd < 0 ? OpenError(errno) : kErrPathNotFound;
    if (fd >= 0) {
      MarkRead(fd);
      close(fd);
    }
    return false;
  }
  return true;
}

// Whether the name still leads where the held descriptor points, as the same kind of entry;
// what it found there becomes the directory's look.
bool StillThere(Held& h, const Drive& drive, const std::string& name, int parent_fd,
                const CacheStamp& now) {
  struct statx sx;
  const char* path = name.c_str();
  std::string root;
  if (parent_fd < 0) {
    root = DriveRootPath(drive);
    path = root.c_str();
    if (statx(AT_FDCWD, path, 0, kLookMask, &sx) != 0) return false;
  } else {
    if (statx(parent_fd, path, AT_SYMLINK_NOFOLLOW, kLookMask, &sx) != 0) return false;
    if (S_ISLNK(sx.stx_mode) != h.own_link) return false;
    if (h.own_link && statx(parent_fd, path, 0, kLookMask, &sx) != 0) return false;
  }
  if (!S_ISDIR(sx.stx_mode) || makedev(sx.stx_dev_major, sx.stx_dev_minor) != h.dir.dev ||
      sx.stx_ino != h.dir.ino)
    return false;
  KeepLook(&h.dir, sx, now);
  return true;
}

// The entry of the directory at the depth (its key's hash given), its parent being held.
Held* HoldBelow(const Drive& drive, const std::vector<std::string>& dir, size_t depth,
                uint64_t hash, const DirDescriptor* parent, uint16_t* error) {
  int parent_fd = -1;
  bool parent_link = false;
  dev_t parent_dev = 0;
  ino_t parent_ino = 0;
  if (parent) {
    parent_fd = parent->fd;
    parent_link = parent->through_link;
    parent_dev = parent->dev;
    parent_ino = parent->ino;
  }
  static const std::string kRootName;  // a root is reached by its Linux path instead
  const std::string& name = depth > 0 ? dir[depth - 1] : kRootName;
  auto it = FindHeld(hash, drive, dir, depth);
  CacheStamp now;
  if (it != held.end()) {
    Held& h = it->second;
    bool same_parent = h.parent_dev == parent_dev && h.parent_ino == parent_ino;
    if (!IsValid(h.checked) || !same_parent || h.dir.through_link != (parent_link || h.own_link)) {
      now = StampNow();
      if (StillThere(h, drive, name, parent_fd, now)) {
        h.checked = now;
        const struct statx& sx = h.dir.cached_stat.sx;
        uint64_t mount = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
        h.dir.read_only_mount = parent && mount != 0 && parent->mount_id == mount
                                    ? parent->read_only_mount
                                    : ReadOnlyMount(h.dir.fd);
        if (depth == 0) h.readable = faccessat(h.dir.fd, ".", R_OK | X_OK, 0) == 0;
        h.parent_dev = parent_dev;
        h.parent_ino = parent_ino;
        h.dir.through_link = parent_link || h.own_link;
      } else {
        DropBranch(std::string(h.key));
        it = held.end();
      }
    }
    if (it != held.end()) {
      h.last_use = ++use_clock;
      return &h;
    }
  }
  Held h;
  // A walk's reading ahead may have opened it: while that reading is valid, its look stands.
  bool opened = false;
  if (depth > 0) {
    struct statx look;
    CacheStamp looked_at;
    int fd = AdoptReadAhead(LinuxDir(drive, dir, depth), &look, &looked_at);
    if (fd >= 0) {
      MarkRead(fd);  // read to its end already
      h.own_link = false;
      opened = Identify(fd, true, &h.dir, parent, &look, looked_at);
      if (opened)
        now = looked_at;
      else
        close(fd);
    }
  }
  if (!opened) {
    now = StampNow();
    opened = depth == 0 ? OpenRoot(drive, &h, error) : OpenBelow(*parent, name, &h, error);
  }
  if (!opened) return nullptr;
  h.key = KeyOf(drive, dir, depth);
  h.dir.through_link = parent_link || h.own_link;
  h.parent_dev = parent_dev;
  h.parent_ino = parent_ino;
  if (depth == 0) h.readable = faccessat(h.dir.fd, ".", R_OK | X_OK, 0) == 0;
  h.checked = now;
  h.last_use = ++use_clock;
  MakeRoom();
  auto [slot, fresh] = held.try_emplace(hash);
  if (!fresh) {
    Release(slot->second);  // another place of the same hash
    ++erased;
  }
  slot->second = std::move(h);
  return &slot->second;
}

Held* Hold(const Drive& drive, const std::vector<std::string>& dir, size_t depth,
           const DirDescriptor* parent, uint16_t* error) {
  uint64_t hash = KeyHash(drive, dir, depth);
  if (depth > 0 && !parent) {
    // A directory whose check is valid stands with the directories above it: whatever the
    // machine changes on the way makes it stale, and so does the validity period's end.
    if (auto it = FindHeld(hash, drive, dir, depth);
        it != held.end() && IsValid(it->second.checked)) {
      it->second.last_use = ++use_clock;
      return &it->second;
    }
    Held* above = Hold(drive, dir, depth - 1, nullptr, error);
    if (!above) return nullptr;
    parent = &above->dir;
  }
  return HoldBelow(drive, dir, depth, hash, parent, error);
}

}  // namespace

const DirDescriptor* OpenDirectory(const Drive& drive, const std::vector<std::string>& dir,
                                   uint16_t* error) {
  uint16_t ignored = 0;
  Held* h = Hold(drive, dir, dir.size(), nullptr, error ? error : &ignored);
  return h ? &h->dir : nullptr;
}

const DirDescriptor* OpenDirectory(const Drive& drive, const std::vector<std::string>& dir,
                                   DirDescriptorMemo& memo) {
  if (memo.held && memo.erased == erased) {
    Held* h = static_cast<Held*>(memo.held);
    if (IsValid(h->checked)) {
      h->last_use = ++use_clock;
      return &h->dir;
    }
  }
  uint16_t ignored = 0;
  Held* h = Hold(drive, dir, dir.size(), nullptr, &ignored);
  memo.held = h;
  memo.erased = erased;
  return h ? &h->dir : nullptr;
}

const struct statx* CachedDirStat(const DirDescriptor& dir) {
  const DirStat& look = dir.cached_stat;
  if (!look.valid || !IsValid(look.stamp)) return nullptr;
  return &look.sx;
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

const DirDescriptor* OpenDirectoryAt(const Drive& drive, const std::vector<std::string>& dir,
                                     size_t depth) {
  uint16_t ignored = 0;
  Held* h = Hold(drive, dir, depth, nullptr, &ignored);
  return h ? &h->dir : nullptr;
}

const DirDescriptor* OpenParentDirectory(const Drive& drive, const std::vector<std::string>& dir) {
  uint16_t ignored = 0;
  Held* h = Hold(drive, dir, dir.size() - 1, nullptr, &ignored);
  return h ? &h->dir : nullptr;
}

const DirDescriptor* OpenSubdirectory(const Drive& drive, const std::vector<std::string>& dir,
                                      const DirDescriptor& parent) {
  uint16_t ignored = 0;
  Held* h = Hold(drive, dir, dir.size(), dir.empty() ? nullptr : &parent, &ignored);
  return h ? &h->dir : nullptr;
}

bool DriveReady(const Drive& drive) {
  uint16_t ignored = 0;
  Held* root = Hold(drive, {}, 0, nullptr, &ignored);
  return root && root->readable;
}

void BeginDiskService() {
  for (int fd : retired) close(fd);
  retired.clear();
  pinned_from = use_clock + 1;
}

void CloseDirDescriptors(const Drive& drive, const std::vector<std::string>& dir) {
  DropBranch(KeyOf(drive, dir, dir.size()));
}

void ResetDirDescriptors() {
  unread.clear();
  for (auto& [hash, h] : held) close(h.dir.fd);
  held.clear();
  ++erased;
  for (int fd : retired) close(fd);
  retired.clear();
  use_clock = pinned_from = 0;
  max_held = 0;
}

}  // namespace machine::disk

namespace machine {

void RestoreStartingFileLimit() {
  if (disk::limit_raised) setrlimit(RLIMIT_NOFILE, &disk::started_with);
}

}  // namespace machine
