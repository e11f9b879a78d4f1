// Reading a walk's files ahead. A text search walks a tree directory by directory: it lists a
// directory's files, then opens them one by one in the order listed, reads each in loads and
// closes it. Once the walk has opened a file of one listing, the files of the next listings are
// read ahead: a small pool of the machine's own threads opens them in that order and reads each
// whole into a cache of bounded size, a file larger than its share being left to the program,
// and the program's open of one takes it over, so that its own thread is left with the copying.
// Whatever the walk has passed is let go at once.
//
// A file read ahead is served under the read cache's rule: the stat the thread took before it
// read the file (device, inode, size, both time stamps) must be the one the program's open
// takes, each later read checks again unless the last check is still valid, and whatever the
// machine changes on the disk makes everything read ahead stale at once. The threads open only
// the listed names of the listed directory, through no link and without blocking, read only
// regular files of local disks, take no signals and sleep when there is nothing to read or the
// cache is full.
#include "machine/disk/file_read_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "machine/disk/disk.h"

namespace machine::disk {
namespace {

constexpr unsigned kMostThreads = 3;
constexpr size_t kShares = 8;           // a file read ahead takes at most this part of the cache
constexpr size_t kSmallestRoom = 4096;  // a file's room is a power of two from this size on
constexpr size_t kRoomSizes = 40;
constexpr size_t kNone = size_t(-1);
// How long the program waits for a file a thread is reading before it reads the file itself
// (a disk that stalls), and how much of that it waits awake: a file is read in far less time
// than a sleeping thread takes to wake.
constexpr auto kPatience = std::chrono::milliseconds(100);
constexpr auto kSpin = std::chrono::microseconds(300);

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

enum class State : uint8_t { Waiting, Reading, Read, Passed };

// A buffer of the cache.
struct Room {
  uint8_t* bytes = nullptr;
  size_t size = 0;
};

struct ListedFile {
  uint32_t name_at = 0;  // in Listing::names, ended by a NUL
  State state = State::Waiting;
  Room room;
  size_t length = 0;
  struct stat st = {};  // taken just before the file was read
  CacheStamp read_at;
};

struct Listing {
  uint64_t number = 0;  // 0: none
  dev_t dev = 0;
  ino_t ino = 0;
  std::shared_ptr<int> dir;  // the threads' own descriptor of the directory
  std::string names;
  std::vector<ListedFile> files;
  size_t next = 0;  // the first file the walk has not passed
};

struct Pool {
  std::mutex mutex;
  std::condition_variable work;  // the threads wait here for a listing or room
  size_t idle = 0;
  std::condition_variable done;  // the program waits here for a file being read
  bool program_waits = false;
  std::atomic<uint64_t> finished{0};  // files the threads are done with
  std::atomic<uint64_t> posted{0};    // moves with every listing and every room given back
  Listing listing;
  size_t cache_bytes = 0, share = 0;
  size_t in_use = 0;    // the room of files read, being read or taken over by handles
  size_t promised = 0;  // a share for every file being opened, until its room is known
  size_t spare_bytes = 0;
  std::vector<uint8_t*> spare[kRoomSizes];  // rooms given back, by size
  size_t peak = 0;
  size_t reading = 0;
  uint64_t read = 0, served = 0;
};

Pool* pool = nullptr;  // made at the first listing read ahead, kept for the life of the process
bool no_threads = false;
size_t cache_setting = 0;  // the run's cache size
bool forked = false;       // a child of a fork has no threads: it reads everything itself
uint64_t listings = 0;

// The walk as the program's thread follows it: the latest listing of files, and whether the
// walk opened a file of the listing before (it opens what it lists).
struct WalkOpens {
  dev_t dev = 0;
  ino_t ino = 0;
  bool listed_files = false;
  bool opened = false;
  bool reads_files = false;
} walk;

size_t SizeClass(size_t size) {
  size_t c = 0;
  while ((kSmallestRoom << c) < size) ++c;
  return c;
}

void Peak(Pool& p) {
  p.peak = std::max(p.peak, p.in_use + p.spare_bytes);
}

// Room for a file of this size, in place of the share the caller was promised; under the lock.
Room TakeRoom(Pool& p, size_t size, size_t promised) {
  p.promised -= promised;
  if (size == 0) return {};
  size_t c = SizeClass(size);
  Room room{nullptr, kSmallestRoom << c};
  if (!p.spare[c].empty()) {
    room.bytes = p.spare[c].back();
    p.spare[c].pop_back();
    p.spare_bytes -= room.size;
  } else {
    // Spare rooms of other sizes go first, the largest first, while the new one would not fit.
    for (size_t k = kRoomSizes;
         k-- > 0 && p.in_use + p.promised + p.spare_bytes + room.size > p.cache_bytes;)
      while (!p.spare[k].empty() &&
             p.in_use + p.promised + p.spare_bytes + room.size > p.cache_bytes) {
        std::free(p.spare[k].back());
        p.spare[k].pop_back();
        p.spare_bytes -= kSmallestRoom << k;
      }
    room.bytes = static_cast<uint8_t*>(std::aligned_alloc(kSmallestRoom, room.size));
    if (!room.bytes) return {};
  }
  p.in_use += room.size;
  Peak(p);
  return room;
}

// Under the lock; the threads hear of the room.
void GiveBack(Pool& p, Room& room) {
  if (!room.bytes) return;
  p.in_use -= room.size;
  if (p.in_use + p.spare_bytes + room.size <= p.cache_bytes) {
    p.spare[SizeClass(room.size)].push_back(room.bytes);
    p.spare_bytes += room.size;
  } else {
    std::free(room.bytes);
  }
  room = {};
  p.posted.fetch_add(1, std::memory_order_release);
}

void FreeSpares(Pool& p) {
  for (auto& list : p.spare) {
    for (uint8_t* bytes : list) std::free(bytes);
    list.clear();
  }
  p.spare_bytes = 0;
}

void Pass(Pool& p, ListedFile& f) {
  GiveBack(p, f.room);
  f.state = State::Passed;  // a thread reading it lets it go when done
}

// The next file for a thread to read, when there is room for one more share; under the lock.
size_t NextToRead(const Pool& p) {
  const Listing& l = p.listing;
  if (l.number == 0 || p.share == 0 || p.in_use + p.promised + p.share > p.cache_bytes)
    return kNone;
  for (size_t i = l.next; i < l.files.size(); ++i)
    if (l.files[i].state == State::Waiting) return i;
  return kNone;
}

// The cache's bound and the share of one file (a size of room, so that a file within its share
// fits the room promised for it); under the lock.
void SetCacheSize(Pool& p, size_t cache_bytes) {
  p.cache_bytes = cache_bytes;
  p.share = 0;
  for (size_t room = kSmallestRoom; room <= cache_bytes / kShares; room *= 2) p.share = room;
  if (p.in_use + p.spare_bytes > cache_bytes) FreeSpares(p);
  p.peak = p.in_use + p.spare_bytes;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Opens and reads one listed file whole into room of the cache; false when it is not a regular
// file, is larger than a share, or anything fails (the program then reads it itself).
bool ReadOne(Pool& p, int dir, const char* name, size_t share, ListedFile& out) {
  int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  bool room_taken = false;
  bool read = fd >= 0 && StatHandle(fd, &out.st) == 0 && S_ISREG(out.st.st_mode) &&
              out.st.st_size >= 0 && size_t(out.st.st_size) <= share;
  if (read) {
    std::lock_guard<std::mutex> lock(p.mutex);
    out.room = TakeRoom(p, size_t(out.st.st_size), share);
    room_taken = true;
    read = out.st.st_size == 0 || out.room.bytes;
  }
  size_t length = 0;
  while (read && length < size_t(out.st.st_size)) {
    ssize_t n = pread(fd, out.room.bytes + length, size_t(out.st.st_size) - length, off_t(length));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) read = false;  // shorter than its stat said: changed meanwhile
    if (n > 0) length += size_t(n);
  }
  out.length = length;
  if (fd >= 0) close(fd);
  if (!room_taken) {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.promised -= share;
  }
  return read;
}

void Work(Pool* p) {
  pthread_setname_np(pthread_self(), "file-ahead");
  std::unique_lock<std::mutex> lock(p->mutex);
  for (;;) {
    size_t i = NextToRead(*p);
    if (i == kNone) {
      // A while awake first: the walk's next listing comes soon after it passed the last file.
      uint64_t seen = p->posted.load(std::memory_order_acquire);
      lock.unlock();
      auto until = std::chrono::steady_clock::now() + kSpin;
      while (p->posted.load(std::memory_order_acquire) == seen &&
             std::chrono::steady_clock::now() < until)
        for (int k = 0; k < 64; ++k) Pause();
      lock.lock();
      if (p->posted.load(std::memory_order_acquire) != seen) continue;
      ++p->idle;
      p->work.wait(lock, [&] { return p->posted.load(std::memory_order_acquire) != seen; });
      --p->idle;
      continue;
    }
    Listing& l = p->listing;
    l.files[i].state = State::Reading;
    size_t share = p->share;
    p->promised += share;
    ++p->reading;
    uint64_t number = l.number;
    std::shared_ptr<int> dir = l.dir;
    std::string name(l.names.data() + l.files[i].name_at);
    ListedFile got;
    // Stamped under the lock: a change counted since the listing was made dropped it.
    got.read_at = StampOnThread();
    lock.unlock();
    bool read = ReadOne(*p, *dir, name.c_str(), share, got);
    lock.lock();
    --p->reading;
    if (read) ++p->read;
    ListedFile* f = l.number == number ? &l.files[i] : nullptr;
    if (f && f->state == State::Reading && read && IsValidOnThread(got.read_at)) {
      f->room = got.room;
      f->length = got.length;
      f->st = got.st;
      f->read_at = got.read_at;
      f->state = State::Read;
    } else {
      GiveBack(*p, got.room);
      if (f && f->state == State::Reading) f->state = State::Passed;
    }
    p->finished.fetch_add(1, std::memory_order_release);
    if (p->program_waits) p->done.notify_all();
  }
}

bool StartPool() {
  if (forked) return false;
  if (pool) return true;
  unsigned cores = std::thread::hardware_concurrency();
  if (no_threads || cores < 2) {
    no_threads = true;
    return false;
  }
  auto* p = new Pool;
  pthread_atfork(nullptr, nullptr, [] { forked = true; });
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);  // signals go to the program's own thread
  unsigned wanted = std::min(kMostThreads, cores - 1), started = 0;
  try {
    for (; started < wanted; ++started) std::thread(Work, p).detach();
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // Threads that did start sleep for good if none could: nothing is handed to them.
  if (started == 0) {
    no_threads = true;
    return false;
  }
  pool = p;
  SetCacheSize(*p, cache_setting);
  return true;
}

bool Ours() {
  return pool && !forked;
}

// Under the lock: every file of the listing is passed, and the listing goes.
void DropListing(Pool& p) {
  Listing& l = p.listing;
  for (ListedFile& f : l.files) Pass(p, f);
  l.number = 0;
  l.files.clear();
  l.names.clear();
  l.dir.reset();
  l.next = 0;
}

// The program waits, under the lock, for the file at i that a thread is reading: false when
// the thread takes longer than the program will wait.
bool WaitForFile(Pool& p, std::unique_lock<std::mutex>& lock, size_t i) {
  auto now = std::chrono::steady_clock::now();
  auto spin = now + kSpin, until = now + kPatience;
  auto reading = [&] { return p.listing.files[i].state == State::Reading; };
  while (reading() && std::chrono::steady_clock::now() < spin) {
    uint64_t finished = p.finished.load(std::memory_order_acquire);
    lock.unlock();
    for (int k = 0; k < 64 && p.finished.load(std::memory_order_acquire) == finished; ++k) Pause();
    lock.lock();
  }
  if (!reading()) return true;
  p.program_waits = true;
  bool ended = p.done.wait_until(lock, until, [&] { return !reading(); });
  p.program_waits = false;
  return ended;
}

}  // namespace

struct FileAhead {
  Room room;
  size_t length = 0;
  struct stat st = {};
  CacheStamp read_at;
  CacheStamp checked_at;  // the last stat that found the file unchanged
  bool open_stat = true;  // the open's stat serves the first read
};

void FileAheadRelease::operator()(FileAhead* file) const {
  bool wake = false;
  if (pool) {
    std::lock_guard<std::mutex> lock(pool->mutex);
    GiveBack(*pool, file->room);
    wake = pool->idle > 0;
  }
  if (wake) pool->work.notify_all();
  delete file;
}

void ListedFilesOfWalk(const DirDescriptor& dir, const std::vector<std::string_view>& names) {
  if (walk.listed_files) walk.reads_files = walk.opened;
  walk.dev = dir.dev;
  walk.ino = dir.ino;
  walk.listed_files = !names.empty();
  walk.opened = false;
  DropFileReadAhead();
  if (!walk.reads_files || names.empty() || cache_setting == 0 || AnyInjectedFaults() ||
      !StartPool())
    return;
  if (!OnLocalDisk(dir.fd, dir.dev) || OnKernelFileSystem(dir.fd, dir.dev)) return;
  int fd = fcntl(dir.fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return;
  std::shared_ptr<int> own(new int(fd), [](int* d) {
    close(*d);
    delete d;
  });
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    Listing& l = pool->listing;
    l.number = ++listings;
    l.dev = dir.dev;
    l.ino = dir.ino;
    l.dir = std::move(own);
    l.files.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      l.files[i] = {};
      l.files[i].name_at = uint32_t(l.names.size());
      l.names.append(names[i]).push_back('\0');
    }
    pool->posted.fetch_add(1, std::memory_order_release);
    wake = pool->idle > 0;
  }
  if (wake) pool->work.notify_all();
}

FileAheadPtr TakeFileAhead(const DirDescriptor& dir, std::string_view name,
                           const struct stat& opened) {
  if (dir.dev == walk.dev && dir.ino == walk.ino) walk.opened = true;
  if (!Ours()) return nullptr;
  FileAheadPtr taken;
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock(pool->mutex);
    Listing& l = pool->listing;
    if (l.number == 0 || l.dev != dir.dev || l.ino != dir.ino) return nullptr;
    size_t i = l.next;
    while (i < l.files.size() && name != std::string_view(l.names.data() + l.files[i].name_at)) ++i;
    if (i == l.files.size()) return nullptr;  // not a file the walk comes to
    for (size_t k = l.next; k < i; ++k) Pass(*pool, l.files[k]);
    l.next = i + 1;
    ListedFile& f = l.files[i];
    if (f.state == State::Reading) WaitForFile(*pool, lock, i);
    if (f.state == State::Read && SameFile(f.st, opened) && IsValidOnThread(f.read_at)) {
      taken.reset(new FileAhead);
      taken->room = f.room;
      taken->length = f.length;
      taken->st = f.st;
      taken->read_at = f.read_at;
      taken->checked_at = StampNow();
      f.room = {};
      ++pool->served;
    }
    Pass(*pool, f);
    wake = pool->idle > 0;
  }
  if (wake) pool->work.notify_all();
  return taken;
}

ssize_t ReadFromAhead(FileAheadPtr& ahead, int fd, uint64_t position, uint8_t* out, size_t count) {
  FileAhead& f = *ahead;
  bool checked = f.open_stat || IsValid(f.checked_at, FileStatValidMicros());
  f.open_stat = false;
  if (!IsValidOnThread(f.read_at)) checked = false;  // the machine changed the disk since
  if (!checked) {
    CacheStamp now = StampNow();
    struct stat st;
    if (!IsValidOnThread(f.read_at) || StatHandle(fd, &st) != 0 || !SameFile(st, f.st)) {
      ahead.reset();
      return -1;
    }
    f.checked_at = now;
  }
  if (position >= f.length) return 0;  // the end of the file, as it still is
  size_t n = size_t(std::min<uint64_t>(count, f.length - position));
  CopyOut(out, f.room.bytes + position, n);
  return ssize_t(n);
}

void DropFileReadAhead() {
  if (!Ours()) return;
  std::lock_guard<std::mutex> lock(pool->mutex);
  if (pool->listing.number != 0) DropListing(*pool);
}

void ResetFileReadAhead(size_t cache_bytes) {
  walk = {};
  cache_setting = cache_bytes;
  if (!Ours()) return;
  std::lock_guard<std::mutex> lock(pool->mutex);
  DropListing(*pool);
  SetCacheSize(*pool, cache_bytes);
}

void EndFileReadAhead() {
  walk = {};
  if (!Ours()) return;
  std::unique_lock<std::mutex> lock(pool->mutex);
  DropListing(*pool);
  pool->program_waits = true;
  pool->done.wait(lock, [] { return pool->reading == 0; });
  pool->program_waits = false;
  FreeSpares(*pool);
}

FileReadAheadCounts FileReadAheadCounters() {
  FileReadAheadCounts counts;
  if (!pool) return counts;
  std::lock_guard<std::mutex> lock(pool->mutex);
  counts.served = pool->served;
  counts.read = pool->read;
  counts.held_bytes = pool->in_use + pool->spare_bytes;
  counts.peak_bytes = pool->peak;
  counts.reading = pool->reading;
  counts.cache_bytes = pool->cache_bytes;
  return counts;
}

void WaitForFileReadAhead() {
  if (!Ours()) return;
  std::unique_lock<std::mutex> lock(pool->mutex);
  pool->program_waits = true;
  pool->done.wait(lock, [] { return pool->reading == 0 && NextToRead(*pool) == kNone; });
  pool->program_waits = false;
}

}  // namespace machine::disk
