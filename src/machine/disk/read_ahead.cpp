// Reading ahead in a walk. When the program walks a tree, a pool of two threads opens the
// sub-directories each listing names, a little ahead of the walk and in its order, reads their
// names and the stat of every entry; the walk then uses that reading in place of its own.
// The one rule: a reading is used only while valid by the freshness rule, for the very
// directory (device and inode) the walk opened, and only when every name was read.
// The threads open nothing outside the drive, through no link and across no mount, take no
// signals, and sleep when nothing waits to be read or enough is read and not yet used.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "machine/disk/disk.h"
#include "machine/disk/machine_threads.h"
#include "machine/disk/spin_pause.h"

namespace machine::disk {
namespace {

constexpr unsigned kReaders = 2;
constexpr size_t kMostReady = 64;  // directories read and not yet used
// And their entries: each entry's stats take half a kilobyte, so a walk through large
// directories keeps a few of them read, not 64.
constexpr size_t kMostReadyEntries = 4096;
// Threads asleep with kMostReady read wake again when the walk has used half, not at each use.
constexpr size_t kWakeReady = kMostReady / 2;
// A listing's room kept for later readings: what a larger directory needed goes back.
constexpr size_t kKeptEntries = 1024;
constexpr size_t kMostPending = 200000;  // directories waiting to be read
constexpr size_t kMostEntries = 8192;    // a larger directory is left to the walk itself
constexpr size_t kReadBytes = 32768;     // one reading of the kernel's
// How long the walk waits for a directory a thread is reading before it reads it itself, and
// how much of that it waits awake.
constexpr auto kPatience = std::chrono::milliseconds(20);
constexpr auto kSpin = std::chrono::microseconds(500);

// The pool's lock is held for a few hundred nanoseconds at a time: a caller that finds it
// locked tries again for a few microseconds before it sleeps, which would cost it a wake-up.
void Acquire(std::mutex& mutex) {
  for (int i = 0; i < 256; ++i) {
    if (mutex.try_lock()) return;
    SpinPause();
  }
  mutex.lock();
}

std::unique_lock<std::mutex> Lock(std::mutex& mutex) {
  Acquire(mutex);
  return std::unique_lock<std::mutex>(mutex, std::adopt_lock);
}

void Relock(std::unique_lock<std::mutex>& lock) {
  lock = Lock(*lock.mutex());
}

struct Descriptor {
  int fd = -1;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

struct Pending {
  char letter = 0;
  std::shared_ptr<Descriptor> root;  // the drive's root (none: nothing)
  std::string path;                  // below it, real names joined by "/"
  uint64_t order = 0;                // as the walk goes
  bool whole_reads = false;          // a reading with room left over was the last
  bool stat_files = true;            // else regular files are left for the walk to stat
};

uint32_t NameKey(std::string_view name) {
  return uint32_t(TextHash(name)) | 1;  // 0 marks a free slot
}

struct Pool {
  std::mutex mutex;
  std::condition_variable work;  // the threads wait here for something to read
  int idle = 0;
  std::condition_variable done;  // the walk waits here for a directory being read
  bool walk_waits = false;
  std::atomic<uint64_t> finished{0};  // directories the threads are done with
  Pending under_way[kReaders];        // what each thread reads now
  std::deque<Pending> pending;
  std::deque<std::unique_ptr<ReadAheadListing>> ready;
  std::vector<std::unique_ptr<ReadAheadListing>> free_listings;  // their room serves later readings
  std::atomic<bool> cannot_open{false};  // the kernel has no openat2 (or refuses it)
};

// The entries of the directories read and not yet used (under the pool's lock).
size_t ReadyEntries(const Pool* c) {
  size_t entries = 0;
  for (const auto& l : c->ready) entries += l ? l->name_at.size() : 0;
  return entries;
}

// The threads have read as much as the walk may leave unused.
bool ReadyFull(const Pool* c) {
  return c->ready.size() >= kMostReady || ReadyEntries(c) >= kMostReadyEntries;
}

// The room of a listing, unless a large directory made it more than the readings need.
void KeepRoom(Pool* c, std::unique_ptr<ReadAheadListing> l) {
  if (l->entry_stats.capacity() > kKeptEntries) l = std::make_unique<ReadAheadListing>();
  c->free_listings.push_back(std::move(l));
}

Pool* pool = nullptr;  // made at the first walk, kept for the life of the process
bool no_threads = false;
uint64_t next_order = 1;
std::unique_ptr<ReadAheadListing> current;  // the one the walk used last
uint64_t used = 0;

// The drive roots the threads open below, as the walk found them: each is open while
// something waits to be read below it.
struct Root {
  char letter = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  std::weak_ptr<Descriptor> fd;
};
std::vector<Root> roots;

void IndexNames(ReadAheadListing& l) {
  size_t size = 4;
  while (size < 2 * l.name_at.size()) size *= 2;
  l.by_name.assign(size, 0);
  l.keys.assign(size, 0);
  for (size_t i = 0; i < l.name_at.size(); ++i) {
    uint32_t key = NameKey(l.entries.data() + l.name_at[i]);
    size_t at = key & (size - 1);
    while (l.by_name[at] != 0) at = (at + 1) & (size - 1);
    l.by_name[at] = uint32_t(i + 1);
    l.keys[at] = key;
  }
}

// Reads one directory whole; false when anything fails or it is too large.
bool ReadOne(Pool* c, const Pending& p, ReadAheadListing& l) {
  struct open_how how = {};
  how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
  int fd = int(syscall(SYS_openat2, p.root->fd, p.path.c_str(), &how, sizeof how));
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) c->cannot_open = true;
  if (fd < 0) return false;
  Descriptor own(fd);
  clock_gettime(CLOCK_REALTIME, &l.stamped_at);
  struct statx& sx = l.dir_stat;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0 ||
      !S_ISDIR(sx.stx_mode))
    return false;
  l.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  l.ino = sx.stx_ino;
  l.stamp.mtime = {time_t(sx.stx_mtime.tv_sec), long(sx.stx_mtime.tv_nsec)};
  l.stamp.ctime = {time_t(sx.stx_ctime.tv_sec), long(sx.stx_ctime.tv_nsec)};
  l.entries.clear();
  l.name_at.clear();
  // Each thread reads into a buffer of its own, and keeps only what came.
  alignas(dirent64) static thread_local char buffer[kReadBytes];
  constexpr size_t kLongestEntry = sizeof(dirent64) + 8;  // a 255-byte name, aligned
  for (bool last = false; !last;) {
    ssize_t n = getdents64(fd, buffer, kReadBytes);
    if (n < 0) return false;
    if (n == 0) break;
    last = p.whole_reads && size_t(n) + kLongestEntry <= kReadBytes;
    size_t at = l.entries.size();  // a multiple of 8, as every entry's length is
    l.entries.insert(l.entries.end(), buffer, buffer + n);
    for (size_t off = at; off < l.entries.size();) {
      auto* de = reinterpret_cast<const dirent64*>(l.entries.data() + off);
      const char* name = de->d_name;
      if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
        l.name_at.push_back(uint32_t(name - l.entries.data()));
      off += de->d_reclen;
    }
    if (l.name_at.size() > kMostEntries) return false;
  }
  l.entry_stats.resize(l.name_at.size());
  l.every_stat = p.stat_files;
  l.targets.clear();
  for (size_t i = 0; i < l.name_at.size(); ++i) {
    ReadAheadListing::NameStat& kept = l.entry_stats[i];
    const char* name = l.entries.data() + l.name_at[i];
    auto* de = reinterpret_cast<const dirent64*>(name - offsetof(dirent64, d_name));
    kept.made = p.stat_files || de->d_type != DT_REG;
    if (!kept.made) continue;
    EntryStats stats;
    StatEntry(fd, name, &stats);
    kept.found = stats.found;
    kept.link = stats.link;
    kept.target = 0;
    if (stats.target_found) {
      l.targets.push_back(stats.target);
      kept.target = uint32_t(l.targets.size());
    }
  }
  IndexNames(l);
  l.letter = p.letter;
  l.path = p.path;
  l.fd = own.fd;  // the walk may keep it open
  own.fd = -1;
  return true;
}

void CloseDescriptor(ReadAheadListing& l) {
  if (l.fd >= 0) close(l.fd);
  l.fd = -1;
}

void Read(Pool* c, unsigned me) {
  std::unique_lock<std::mutex> lock = Lock(c->mutex);
  for (;;) {
    if (c->pending.empty() || ReadyFull(c)) {
      ++c->idle;
      c->work.wait(lock);
      --c->idle;
      continue;
    }
    Pending& p = c->under_way[me];
    p = std::move(c->pending.front());
    c->pending.pop_front();
    std::unique_ptr<ReadAheadListing> l;
    if (!c->free_listings.empty()) {
      l = std::move(c->free_listings.back());
      c->free_listings.pop_back();
    } else {
      l = std::make_unique<ReadAheadListing>();
    }
    l->order = p.order;
    // Stamped under the lock: a change counted since the pending entry was queued dropped it.
    l->read_at = StampOnThread();
    lock.unlock();
    bool read = ReadOne(c, p, *l);
    Relock(lock);
    p = {};
    if (read && IsValidOnThread(l->read_at))
      c->ready.push_back(std::move(l));
    else {
      CloseDescriptor(*l);
      KeepRoom(c, std::move(l));
    }
    c->finished.fetch_add(1, std::memory_order_release);
    if (c->walk_waits) c->done.notify_one();
  }
}

// The kernel grows a process's descriptor table by doubling it, and while threads share it
// each growth waits for every processor to pass a quiescent state, a stall of milliseconds
// for every thread that opens meanwhile. A walk keeps up to thousands of directories open:
// the table is grown to that room once, before the threads start.
void RoomForDescriptors() {
  constexpr rlim_t kDescriptorRoom = 8192;
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 2) return;
  int probe = open("/", O_PATH | O_CLOEXEC);
  if (probe < 0) return;
  int top = fcntl(probe, F_DUPFD_CLOEXEC, int(std::min(limit.rlim_cur, kDescriptorRoom) - 1));
  if (top >= 0) close(top);
  close(probe);
}

bool StartPool() {
  if (ForkedChild()) return false;
  if (pool) return true;
  if (no_threads || ThreadsAllowed(kReaders) == 0) {
    no_threads = true;
    return false;
  }
  RoomForDescriptors();
  auto* c = new Pool;
  unsigned started = StartThreads(kReaders, [c](unsigned k) { Read(c, k); });
  // Threads that did start sleep for good if not all did: nothing is handed to them.
  if (started < kReaders) {
    no_threads = true;
    return false;
  }
  pool = c;
  return true;
}

// The pool is there and this process's own (a child of a fork has none of its threads).
bool PoolRunning() {
  return pool && !ForkedChild();
}

std::shared_ptr<Descriptor> RootOf(const Drive& drive) {
  const DirDescriptor* root = OpenDirectory(drive, {});
  if (!root) return nullptr;
  for (const Root& r : roots)
    if (r.letter == drive.letter && r.dev == root->dev && r.ino == root->ino)
      if (std::shared_ptr<Descriptor> open = r.fd.lock()) return open;
  int fd = fcntl(root->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  auto d = std::make_shared<Descriptor>(fd);
  std::erase_if(roots, [&](const Root& r) { return r.letter == drive.letter; });
  roots.push_back({drive.letter, root->dev, root->ino, d});
  return d;
}

bool Valid(const ReadAheadListing& l) {
  return IsValid(l.read_at);
}

// Its descriptor is closed and its room kept for a later reading (under the pool's lock).
void Recycle(std::unique_ptr<ReadAheadListing> l) {
  if (!l) return;
  CloseDescriptor(*l);
  KeepRoom(pool, std::move(l));
}

// Threads asleep are woken when there is something to read and few readings wait to be used.
bool WakeWanted() {
  return pool->idle > 0 && !pool->pending.empty() && pool->ready.size() <= kWakeReady &&
         ReadyEntries(pool) <= kMostReadyEntries / 2;
}

// What is read or waits to be read goes (under the pool's lock).
void DropQueued() {
  for (auto& l : pool->ready) Recycle(std::move(l));
  pool->ready.clear();
  pool->pending.clear();
}

// Whether the program walks. A person goes from directory to directory by keys and clicks,
// which the program reads between any two listings; a walk lists sub-directory after
// sub-directory with nothing in between but key checks.
// The rule: the third listing since the last key read or button press of a sub-directory that
// an earlier listing named starts a walk; the next key read or press ends it.
constexpr size_t kWalkListings = 3;
constexpr size_t kMostNamed = 4096;  // sub-directories kept to recognise, while none is listed
struct WalkJudgement {
  bool input = true;  // input came since the last listing
  bool on = false;
  size_t listings = 0;          // listings since the input of directories an earlier one named
  std::vector<uint64_t> named;  // the sub-directories the listings since then named, hashed
  size_t last_named = 0;        // where the names of the latest listing begin in named
};
WalkJudgement walk;

}  // namespace

bool ListingInWalk(char letter, const std::vector<std::string>& dir,
                   const std::vector<std::string_view>& sub_directories) {
  if (walk.input) {
    walk.input = false;
    // The listing before the input still counts as naming: a search of the list shown walks
    // into the directories that listing named without listing it again.
    walk.named.erase(walk.named.begin(), walk.named.begin() + walk.last_named);
    walk.last_named = 0;
    // What an earlier walk left to be read (it was stopped, or ended at its limit) goes
    // before it holds up this one.
    if (PoolRunning()) {
      std::unique_lock<std::mutex> lock = Lock(pool->mutex);
      DropQueued();
    }
  }
  if (walk.on) return true;
  static std::string path;  // its room serves every listing
  path.assign(1, letter);
  for (const std::string& name : dir) path.append("/").append(name);
  if (std::find(walk.named.begin(), walk.named.end(), TextHash(path)) != walk.named.end() &&
      ++walk.listings >= kWalkListings) {
    walk.on = true;
    walk.named = {};
    walk.last_named = 0;
    return true;
  }
  size_t base = path.size();
  walk.last_named = walk.named.size();
  for (std::string_view name : sub_directories) {
    if (walk.named.size() >= kMostNamed) break;
    path.resize(base);
    path.append("/").append(name);
    walk.named.push_back(TextHash(path));
  }
  return false;
}

void NoteProgramInput() {
  walk.input = true;
  walk.on = false;
  walk.listings = 0;
}

bool WalkUnderWay() {
  return walk.on;
}

void ReadAheadBelow(const Drive& drive, const DirDescriptor& parent,
                    const std::vector<std::string>& dir, const std::vector<std::string_view>& names,
                    bool stat_files) {
  if (names.empty() || AnyInjectedFaults() || !StartPool() || pool->cannot_open) return;
  std::shared_ptr<Descriptor> root = RootOf(drive);
  if (!root) return;
  std::string base;
  for (const std::string& name : dir) base.append(name).push_back('/');
  bool whole = ReadsWhole(parent);  // below it, as no mount is crossed
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock = Lock(pool->mutex);
    if (pool->pending.size() + names.size() > kMostPending) return;
    for (std::string_view name : names) {
      Pending& p = pool->pending.emplace_back();
      p = {drive.letter, root, base, next_order++, whole, stat_files};
      p.path.append(name);
    }
    wake = WakeWanted();
  }
  if (wake) pool->work.notify_all();
}

const ReadAheadListing* TakeReadAhead(const DirDescriptor& dir, const LinuxDir& linux_dir) {
  if (!PoolRunning()) return nullptr;
  auto is_it = [&](const Pending& p) {
    return p.root && p.letter == linux_dir.drive().letter && linux_dir.Is(p.path);
  };
  auto being_read = [&] {
    return std::any_of(std::begin(pool->under_way), std::end(pool->under_way), is_it);
  };
  std::unique_ptr<ReadAheadListing> found;
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock = Lock(pool->mutex);
    Recycle(std::move(current));
    // A directory is read in a fraction of the time it takes to wake a sleeping thread.
    auto spin = std::chrono::steady_clock::now() + kSpin;
    while (being_read() && std::chrono::steady_clock::now() < spin) {
      uint64_t finished = pool->finished.load(std::memory_order_acquire);
      lock.unlock();
      for (int i = 0; i < 64 && pool->finished.load(std::memory_order_acquire) == finished; ++i)
        SpinPause();
      Relock(lock);
    }
    if (being_read()) {
      pool->walk_waits = true;
      pool->done.wait_for(lock, kPatience, [&] { return !being_read(); });
      pool->walk_waits = false;
    }
    auto it = std::find_if(pool->ready.begin(), pool->ready.end(),
                           [&](const auto& l) { return l->dev == dir.dev && l->ino == dir.ino; });
    if (it != pool->ready.end()) {
      found = std::move(*it);
      pool->ready.erase(it);
      // What was read of the way before it, the walk went past.
      for (auto& l : pool->ready)
        if (l->order < found->order) Recycle(std::move(l));
      std::erase_if(pool->ready, [](const auto& l) { return !l; });
    } else {
      // The walk reads it itself: the threads go on past it, and past what came before it,
      // which is near the front.
      auto end = pool->pending.begin() + std::min(pool->pending.size(), kMostReady);
      auto p = std::find_if(pool->pending.begin(), end, is_it);
      if (p != end) pool->pending.erase(pool->pending.begin(), p + 1);
    }
    wake = WakeWanted();
    if (found && !Valid(*found)) Recycle(std::move(found));
  }
  if (wake) pool->work.notify_all();
  current = std::move(found);
  if (current) ++used;
  return current.get();
}

int AdoptReadAhead(const LinuxDir& linux_dir, struct statx* stat, CacheStamp* stat_at) {
  if (!PoolRunning()) return -1;
  std::unique_lock<std::mutex> lock = Lock(pool->mutex);
  for (auto& l : pool->ready)
    if (l->fd >= 0 && l->letter == linux_dir.drive().letter && linux_dir.Is(l->path) && Valid(*l)) {
      *stat = l->dir_stat;
      *stat_at = l->read_at;
      int fd = l->fd;
      l->fd = -1;
      return fd;
    }
  return -1;
}

bool ReadAheadStats(const DirDescriptor& dir, std::string_view name, EntryStats* out,
                    CacheStamp* made) {
  const ReadAheadListing* l = current.get();
  if (!l || l->dev != dir.dev || l->ino != dir.ino || !Valid(*l)) return false;
  uint32_t key = NameKey(name);
  size_t mask = l->by_name.size() - 1;
  for (size_t at = key & mask; l->by_name[at] != 0; at = (at + 1) & mask) {
    if (l->keys[at] != key) continue;
    size_t i = l->by_name[at] - 1;
    if (name == std::string_view(l->entries.data() + l->name_at[i])) {
      const ReadAheadListing::NameStat& kept = l->entry_stats[i];
      if (!kept.made) return false;
      out->found = kept.found;
      out->link = kept.link;
      out->target_found = kept.target != 0;
      if (kept.target) out->target = l->targets[kept.target - 1];
      *made = l->read_at;
      return true;
    }
  }
  return false;
}

bool ReadAheadHolds(const DirDescriptor& dir) {
  const ReadAheadListing* l = current.get();
  return l && l->every_stat && l->dev == dir.dev && l->ino == dir.ino && Valid(*l);
}

void DropReadAhead() {
  if (!PoolRunning()) return;
  std::unique_lock<std::mutex> lock = Lock(pool->mutex);
  DropQueued();
  Recycle(std::move(current));
}

// No reading outlives the run: the threads finish those under way, and what they read goes
// with its descriptor.
void AwaitReadings() {
  if (!PoolRunning()) return;
  std::unique_lock<std::mutex> lock = Lock(pool->mutex);
  auto busy = [] {
    return std::any_of(std::begin(pool->under_way), std::end(pool->under_way),
                       [](const Pending& p) { return p.root != nullptr; });
  };
  while (busy()) {
    pool->walk_waits = true;
    pool->done.wait(lock);
  }
  pool->walk_waits = false;
  DropQueued();
}

void ResetReadAhead() {
  DropReadAhead();
  AwaitReadings();
  roots.clear();
  used = 0;
  walk = {};
}

uint64_t ReadAheadUsed() {
  return used;
}

}  // namespace machine::disk
