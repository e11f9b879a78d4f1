// Reading ahead in a walk. A program that walks a tree for every entry's size or time lists
// directory after directory, many in a moment as nobody browsing does, and goes into the
// sub-directories of each later, in the order they were listed. The machine then has two
// threads of its own open those sub-directories in turn, a little ahead of the walk, read
// their names and take the status of every entry. When the walk comes to one of them, the
// machine takes that reading in place of its own: the descriptor it was opened with and the
// look at it, the names as they were read, under the stamps taken just before (so that a
// change made since is seen at the next reading, as after any other), and the entries' status
// for the finds in it.
//
// What was read ahead is only ever a reading made a little earlier than the walk's own: it is
// taken while valid by the freshness rule, for the very directory (device and inode) the walk
// opened, and only where every name was read. The threads open nothing outside the drive,
// through no link and across no mount; they work on descriptors and texts of their own, take
// no signals, and sleep when there is nothing to read or enough is read and not yet taken.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "machine/disk/disk.h"

namespace machine::disk {
namespace {

constexpr unsigned kReaders = 2;
constexpr size_t kMostReady = 64;        // directories read and not yet taken
constexpr size_t kMostPending = 200000;  // directories waiting to be read
constexpr size_t kMostEntries = 8192;    // a larger directory is left to the walk itself
constexpr size_t kReadBytes = 32768;     // one reading of the kernel's
// How long the walk waits for a directory a thread is reading before it reads it itself, and
// how much of that it waits awake.
constexpr auto kPatience = std::chrono::milliseconds(20);
constexpr auto kSpin = std::chrono::microseconds(500);

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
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
};

uint32_t NameKey(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
  return h | 1;  // 0 marks a free slot
}

struct Crew {
  std::mutex mutex;
  std::condition_variable work;  // the threads wait here for something to read
  int idle = 0;
  std::condition_variable done;  // the walk waits here for a directory being read
  bool walk_waits = false;
  std::atomic<uint64_t> finished{0};  // directories the threads are done with
  Pending under_way[kReaders];        // what each thread reads now
  std::deque<Pending> pending;
  std::deque<std::unique_ptr<ReadAheadListing>> ready;
  std::vector<std::unique_ptr<ReadAheadListing>> spare;  // their room serves later readings
  std::atomic<bool> cannot_open{false};  // the kernel has no openat2 (or refuses it)
};

Crew* crew = nullptr;  // made at the first walk, kept for the life of the process
bool no_threads = false;
// A child of a fork has no threads (they stayed with the parent): it reads everything itself.
bool forked = false;
uint64_t next_order = 1;
std::unique_ptr<ReadAheadListing> current;  // the one the walk took last
uint64_t taken = 0;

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
bool ReadOne(Crew* c, const Pending& p, ReadAheadListing& l) {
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
  for (size_t i = 0; i < l.name_at.size(); ++i)
    StatEntry(fd, l.entries.data() + l.name_at[i], &l.entry_stats[i]);
  IndexNames(l);
  l.letter = p.letter;
  l.path = p.path;
  l.fd = own.fd;  // the walk may hold it
  own.fd = -1;
  return true;
}

void CloseDescriptor(ReadAheadListing& l) {
  if (l.fd >= 0) close(l.fd);
  l.fd = -1;
}

void Read(Crew* c, unsigned me) {
  std::unique_lock<std::mutex> lock(c->mutex);
  for (;;) {
    if (c->pending.empty() || c->ready.size() >= kMostReady) {
      ++c->idle;
      c->work.wait(lock);
      --c->idle;
      continue;
    }
    Pending& p = c->under_way[me];
    p = std::move(c->pending.front());
    c->pending.pop_front();
    std::unique_ptr<ReadAheadListing> l;
    if (!c->spare.empty()) {
      l = std::move(c->spare.back());
      c->spare.pop_back();
    } else {
      l = std::make_unique<ReadAheadListing>();
    }
    l->order = p.order;
    // Stamped under the lock: a change counted since the pending entry was queued dropped it.
    l->read_at = StampOnThread();
    lock.unlock();
    bool read = ReadOne(c, p, *l);
    lock.lock();
    p = {};
    if (read && IsValidOnThread(l->read_at))
      c->ready.push_back(std::move(l));
    else {
      CloseDescriptor(*l);
      c->spare.push_back(std::move(l));
    }
    c->finished.fetch_add(1, std::memory_order_release);
    if (c->walk_waits) c->done.notify_one();
  }
}

bool StartCrew() {
  if (forked) return false;
  if (crew) return true;
  if (no_threads || std::thread::hardware_concurrency() < 2) {
    no_threads = true;
    return false;
  }
  auto* c = new Crew;
  pthread_atfork(nullptr, nullptr, [] { forked = true; });
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);  // signals go to the program's own thread
  unsigned started = 0;
  try {
    for (; started < kReaders; ++started) std::thread(Read, c, started).detach();
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // Threads that did start sleep for good if not all did: nothing is handed to them.
  if (started < kReaders) {
    no_threads = true;
    return false;
  }
  crew = c;
  return true;
}

bool Ours() {
  return crew && !forked;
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

bool Usable(const ReadAheadListing& l) {
  return IsValid(l.read_at);
}

void Spare(std::unique_ptr<ReadAheadListing> l) {
  if (!l) return;
  CloseDescriptor(*l);
  crew->spare.push_back(std::move(l));
}

}  // namespace

void ReadAheadBelow(const Drive& drive, const DirDescriptor& held,
                    const std::vector<std::string>& dir,
                    const std::vector<std::string_view>& names) {
  if (names.empty() || AnyInjectedFaults() || !StartCrew() || crew->cannot_open) return;
  std::shared_ptr<Descriptor> root = RootOf(drive);
  if (!root) return;
  std::string base;
  for (const std::string& name : dir) base.append(name).push_back('/');
  bool whole = ReadsWhole(held);  // below it, as no mount is crossed
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(crew->mutex);
    if (crew->pending.size() + names.size() > kMostPending) return;
    for (std::string_view name : names) {
      Pending& p = crew->pending.emplace_back();
      p = {drive.letter, root, base, next_order++, whole};
      p.path.append(name);
    }
    wake = crew->idle > 0 && crew->ready.size() < kMostReady;
  }
  if (wake) crew->work.notify_all();
}

const ReadAheadListing* TakeReadAhead(const DirDescriptor& dir, const LinuxDir& linux_dir) {
  if (!Ours()) return nullptr;
  auto is_it = [&](const Pending& p) {
    return p.root && p.letter == linux_dir.drive().letter && linux_dir.Is(p.path);
  };
  auto being_read = [&] {
    return std::any_of(std::begin(crew->under_way), std::end(crew->under_way), is_it);
  };
  std::unique_ptr<ReadAheadListing> found;
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock(crew->mutex);
    Spare(std::move(current));
    // A directory is read in a fraction of the time it takes to wake a sleeping thread.
    auto spin = std::chrono::steady_clock::now() + kSpin;
    while (being_read() && std::chrono::steady_clock::now() < spin) {
      uint64_t finished = crew->finished.load(std::memory_order_acquire);
      lock.unlock();
      for (int i = 0; i < 64 && crew->finished.load(std::memory_order_acquire) == finished; ++i)
        Pause();
      lock.lock();
    }
    if (being_read()) {
      crew->walk_waits = true;
      crew->done.wait_for(lock, kPatience, [&] { return !being_read(); });
      crew->walk_waits = false;
    }
    auto it = std::find_if(crew->ready.begin(), crew->ready.end(),
                           [&](const auto& l) { return l->dev == dir.dev && l->ino == dir.ino; });
    if (it != crew->ready.end()) {
      found = std::move(*it);
      crew->ready.erase(it);
      // What was read of the way before it, the walk went past.
      for (auto& l : crew->ready)
        if (l->order < found->order) Spare(std::move(l));
      std::erase_if(crew->ready, [](const auto& l) { return !l; });
    } else {
      // The walk reads it itself: the threads go on past it, and past what came before it,
      // which is near the front.
      auto end = crew->pending.begin() + std::min(crew->pending.size(), kMostReady);
      auto p = std::find_if(crew->pending.begin(), end, is_it);
      if (p != end) crew->pending.erase(crew->pending.begin(), p + 1);
    }
    wake = crew->idle > 0 && !crew->pending.empty() && crew->ready.size() < kMostReady;
    if (found && !Usable(*found)) Spare(std::move(found));
  }
  if (wake) crew->work.notify_all();
  current = std::move(found);
  if (current) ++taken;
  return current.get();
}

int AdoptReadAhead(const LinuxDir& linux_dir, struct statx* look, CacheStamp* looked_at) {
  if (!Ours()) return -1;
  std::lock_guard<std::mutex> lock(crew->mutex);
  for (auto& l : crew->ready)
    if (l->fd >= 0 && l->letter == linux_dir.drive().letter && linux_dir.Is(l->path) &&
        Usable(*l)) {
      *look = l->dir_stat;
      *looked_at = l->read_at;
      int fd = l->fd;
      l->fd = -1;
      return fd;
    }
  return -1;
}

bool ReadAheadStats(const DirDescriptor& dir, std::string_view name, EntryStats* out) {
  const ReadAheadListing* l = current.get();
  if (!l || l->dev != dir.dev || l->ino != dir.ino || !Usable(*l)) return false;
  uint32_t key = NameKey(name);
  size_t mask = l->by_name.size() - 1;
  for (size_t at = key & mask; l->by_name[at] != 0; at = (at + 1) & mask) {
    if (l->keys[at] != key) continue;
    size_t i = l->by_name[at] - 1;
    if (name == std::string_view(l->entries.data() + l->name_at[i])) {
      *out = l->entry_stats[i];
      return true;
    }
  }
  return false;
}

void DropReadAhead() {
  if (!Ours()) return;
  std::lock_guard<std::mutex> lock(crew->mutex);
  for (auto& l : crew->ready) Spare(std::move(l));
  crew->ready.clear();
  crew->pending.clear();
  Spare(std::move(current));
}

void ResetReadAhead() {
  DropReadAhead();
  roots.clear();
  taken = 0;
}

uint64_t ReadAheadUsed() {
  return taken;
}

}  // namespace machine::disk
