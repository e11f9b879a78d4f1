// Reading a walk's files ahead. A text search walks a tree directory by directory: it lists a
// directory's files, then opens them one by one in the order listed, reads each in loads and
// closes it. Once the walk has opened a file of one listing, the files of the next listings are
// read ahead: a small pool of the machine's own threads opens them in that order and reads them
// in chunks of at most a share of a bounded cache (the first chunk short, so that the walk
// waits little for the start of a large file); the program's open takes the thread's descriptor
// over and its reads copy from the chunks, which go back to the cache as soon as they are read
// past. Whatever the walk has passed over is let go at once.
//
// The one rule: nothing is served that the program's own calls would not have found. The open
// is taken over only while the thread's open of the name is valid (the freshness rule's period,
// as for every name the disk caches) and the open's stat of the descriptor finds the file as the
// thread found it before reading (device, inode, size, both time stamps); each later read checks
// again unless the last check is still valid, as the read cache does; whatever the machine
// changes on the disk makes everything read ahead stale at once. The threads open only the
// listed names of the listed directory, through no link and without blocking, read only regular
// files of local disks, take no signals and sleep when there is nothing to read or the cache is
// full.
#include "machine/disk/file_read_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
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
#include "machine/disk/spin_pause.h"

namespace machine::disk {
namespace {

constexpr unsigned kMostThreads = 3;
constexpr size_t kShares = 32;           // a chunk takes at most this part of the cache
constexpr size_t kSmallestShare = 4096;  // a page
constexpr size_t kFirstChunk = 32768;    // four of the program's loads
constexpr size_t kNone = size_t(-1);
// How long the program waits for a file a thread is reading before it reads the file itself
// (a disk that stalls), and how much of that it waits awake: a file is read in far less time
// than a sleeping thread takes to wake.
constexpr auto kPatience = std::chrono::milliseconds(100);
constexpr auto kSpin = std::chrono::microseconds(300);

enum class State : uint8_t { Waiting, Reading, Read, Passed };

// A buffer of the cache.
struct Room {
  uint8_t* bytes = nullptr;
  size_t size = 0;
};

// A part of a file, at most a share, read on its own (a larger file is read in several).
struct Chunk {
  State state = State::Waiting;
  Room room;
  size_t length = 0;
};

struct ListedFile {
  uint32_t name_at = 0;          // in Listing::names, ended by a NUL
  State state = State::Waiting;  // Reading: being opened; Read: open, its chunks made
  struct stat st = {};           // taken when it was opened, before any chunk was read
  CacheStamp read_at;
  std::shared_ptr<int> fd;  // the threads' descriptor of it, until the program takes it over
  std::vector<Chunk> chunks;
};

struct Listing {
  uint64_t number = 0;  // 0: none
  dev_t dev = 0;
  ino_t ino = 0;
  std::shared_ptr<int> dir;  // the threads' own descriptor of the directory
  size_t chunk = 0;          // the size of a chunk (a share)
  std::string names;
  std::vector<ListedFile> files;
  size_t next = 0;         // the first file the walk has not passed
  size_t scan = 0;         // the threads' work lies from here on
  size_t reading = kNone;  // the file a handle reads (before next)
};

struct Pool {
  std::mutex mutex;
  std::condition_variable work;  // the threads wait here for a listing or room
  size_t idle = 0;
  std::condition_variable done;  // the program waits here for a file being read
  bool program_waits = false;
  std::atomic<uint64_t> finished{0};  // pieces of work the threads are done with
  std::atomic<uint64_t> posted{0};    // moves with every listing, and room given back
  bool out_of_room = false;           // to threads that found none
  Listing listing;
  size_t cache_bytes = 0, share = 0;
  size_t in_use = 0;         // the room of chunks read, being read or read by handles
  size_t promised = 0;       // a share for every piece of work begun, until its room is known
  uint8_t* arena = nullptr;  // the cache: slots of a share each
  size_t arena_bytes = 0;
  std::vector<uint32_t> free_slots;
  size_t peak = 0;
  size_t reading = 0;
  uint64_t read = 0, served = 0;
};

Pool* pool = nullptr;  // made at the first listing read ahead, kept for the life of the process
bool no_threads = false;
size_t cache_setting = 0;  // the run's cache size
bool forked = false;       // a child of a fork has no threads: it reads everything itself
uint64_t listings = 0;
uint64_t live_listing = 0;  // the program's thread's word on the listing read ahead (0: none)

// The walk as the program's thread follows it: the latest listing of files, and whether the
// walk opened a file of the listing before (it opens what it lists).
struct WalkOpens {
  dev_t dev = 0;
  ino_t ino = 0;
  bool listed_files = false;
  bool opened = false;
  bool reads_files = false;
} walk;

// Room for a chunk of this size (a slot of the arena), in place of the share the caller was
// promised; under the lock.
Room TakeRoom(Pool& p, size_t size, size_t promised) {
  p.promised -= promised;
  if (size == 0 || p.free_slots.empty()) return {};
  if (!p.arena) {
    // Mapped once for the run, its pages touched only as chunks fill them: a file of a kilobyte
    // costs a page, and the same pages serve chunk after chunk.
    void* arena = mmap(nullptr, p.cache_bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (arena == MAP_FAILED) return {};
    p.arena = static_cast<uint8_t*>(arena);
    p.arena_bytes = p.cache_bytes;
    p.peak = std::max(p.peak, p.arena_bytes);
  }
  size_t slot = p.free_slots.back();
  p.free_slots.pop_back();
  p.in_use += p.share;
  return {p.arena + slot * p.share, p.share};
}

// Under the lock; the threads hear of the room.
void GiveBack(Pool& p, Room& room) {
  if (!room.bytes) return;
  p.in_use -= room.size;
  p.free_slots.push_back(uint32_t(size_t(room.bytes - p.arena) / room.size));
  room = {};
  if (p.out_of_room) {
    p.out_of_room = false;
    p.posted.fetch_add(1, std::memory_order_release);
  }
}

// The arena is unmapped once nothing is in it; its slots are those of the cache's size.
void SetSlots(Pool& p) {
  if (p.in_use != 0) return;
  if (p.arena) munmap(p.arena, p.arena_bytes);
  p.arena = nullptr;
  p.arena_bytes = 0;
  p.free_slots.clear();
  for (size_t i = 0; p.share > 0 && i < p.cache_bytes / p.share; ++i)
    p.free_slots.push_back(uint32_t(i));
}

void Pass(Pool& p, ListedFile& f) {
  for (Chunk& c : f.chunks) {
    GiveBack(p, c.room);
    c.state = State::Passed;  // a thread reading it lets it go when done
  }
  f.state = State::Passed;
  f.fd.reset();
}

// A descriptor closed when the last holder lets it go (-1 in it: it was taken over).
std::shared_ptr<int> Owned(int fd) {
  if (fd < 0) return nullptr;
  return std::shared_ptr<int>(new int(fd), [](int* d) {
    if (*d >= 0) close(*d);
    delete d;
  });
}

// A piece of work: the open of a file (and the read of its first chunk), or another chunk.
struct Task {
  size_t file = kNone;
  size_t chunk = 0;  // 0: the open
};

// The next piece of work for a thread, when there is room for one more share; under the lock.
Task NextTask(Pool& p) {
  Listing& l = p.listing;
  if (l.number == 0 || l.chunk == 0) return {};
  if (p.in_use + p.promised + l.chunk > p.cache_bytes) {
    p.out_of_room = true;  // the room given back next is news for the threads
    return {};
  }
  if (l.reading != kNone && l.files[l.reading].state == State::Read) {
    ListedFile& f = l.files[l.reading];
    for (size_t c = 1; c < f.chunks.size(); ++c)
      if (f.chunks[c].state == State::Waiting) return {l.reading, c};
  }
  l.scan = std::max(l.scan, l.next);
  bool behind = true;  // everything before i is done with
  for (size_t i = l.scan; i < l.files.size(); ++i) {
    ListedFile& f = l.files[i];
    if (f.state == State::Waiting) return {i, 0};
    if (f.state == State::Read)
      for (size_t c = 1; c < f.chunks.size(); ++c)
        if (f.chunks[c].state == State::Waiting) return {i, c};
    if (behind && f.state != State::Reading)
      l.scan = i + 1;
    else
      behind = false;
  }
  return {};
}

// Where chunk c of a file begins: the first is short, so that the walk waits little for the
// beginning of a large file, the others a share each.
uint64_t ChunkStart(size_t c, size_t share) {
  return c == 0 ? 0 : std::min<uint64_t>(kFirstChunk, share) + uint64_t(c - 1) * share;
}

size_t ChunkOf(uint64_t at, size_t share) {
  uint64_t first = std::min<uint64_t>(kFirstChunk, share);
  return at < first ? 0 : 1 + size_t((at - first) / share);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reads length bytes at `at` into room taken for them; false when anything fails or the file
// ends short (it changed meanwhile).
bool ReadChunk(Pool& p, int fd, uint64_t at, size_t length, size_t promised, Chunk& out) {
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    out.room = TakeRoom(p, length, promised);
  }
  if (length > 0 && !out.room.bytes) return false;
  size_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd, out.room.bytes + done, length - done, off_t(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  out.length = done;
  return true;
}

// Opens a listed file: false when it is not a regular file or cannot be opened (the program
// then opens it itself).
bool OpenListed(int dir, const char* name, struct stat* st, int* fd) {
  *fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (*fd < 0) return false;
  if (StatHandle(*fd, st) == 0 && S_ISREG(st->st_mode) && st->st_size >= 0) return true;
  close(*fd);
  *fd = -1;
  return false;
}

// Does one piece of work; under the lock on entry and on return.
void Do(Pool& p, std::unique_lock<std::mutex>& lock, Task t) {
  Listing& l = p.listing;
  uint64_t number = l.number;
  size_t share = l.chunk;
  p.promised += share;
  ++p.reading;
  ListedFile* f = &l.files[t.file];
  Chunk got;
  bool read = false;
  if (t.chunk == 0) {
    f->state = State::Reading;
    std::shared_ptr<int> dir = l.dir;
    std::string name(l.names.data() + f->name_at);
    // Stamped under the lock: a change counted since the listing was made dropped it.
    CacheStamp read_at = StampOnThread();
    lock.unlock();
    struct stat st;
    int fd = -1;
    bool opened = OpenListed(*dir, name.c_str(), &st, &fd);
    size_t first =
        opened ? size_t(std::min<uint64_t>(uint64_t(st.st_size), ChunkStart(1, share))) : 0;
    if (opened) read = ReadChunk(p, fd, 0, first, share, got);
    if (!opened) {
      std::lock_guard<std::mutex> relock(p.mutex);
      p.promised -= share;
    }
    std::shared_ptr<int> own = Owned(fd);  // the other chunks are read through it
    lock.lock();
    f = l.number == number ? &l.files[t.file] : nullptr;
    if (f && f->state == State::Reading && read && IsValidOnThread(read_at)) {
      ++p.read;
      f->st = st;
      f->read_at = read_at;
      size_t count = st.st_size == 0 ? 1 : ChunkOf(uint64_t(st.st_size) - 1, share) + 1;
      f->chunks.assign(std::max<size_t>(count, 1), Chunk());
      f->chunks[0] = got;
      f->chunks[0].state = State::Read;
      f->fd = std::move(own);
      f->state = State::Read;
      got = {};
    } else if (f && f->state == State::Reading) {
      f->state = State::Passed;
    }
  } else {
    Chunk& c = f->chunks[t.chunk];
    c.state = State::Reading;
    std::shared_ptr<int> fd = f->fd;
    uint64_t at = ChunkStart(t.chunk, share);
    size_t length =
        size_t(std::min<uint64_t>(uint64_t(f->st.st_size), ChunkStart(t.chunk + 1, share)) - at);
    lock.unlock();
    read = ReadChunk(p, *fd, at, length, share, got);
    fd.reset();
    lock.lock();
    f = l.number == number ? &l.files[t.file] : nullptr;
    Chunk* to = f && f->state == State::Read ? &f->chunks[t.chunk] : nullptr;
    if (to && to->state == State::Reading) {
      to->state = read ? State::Read : State::Passed;
      if (read) {
        to->room = got.room;
        to->length = got.length;
        got = {};
      }
    }
  }
  GiveBack(p, got.room);
  --p.reading;
  p.finished.fetch_add(1, std::memory_order_release);
  if (p.program_waits) p.done.notify_all();
}

void Work(Pool* p) {
  pthread_setname_np(pthread_self(), "file-ahead");
  std::unique_lock<std::mutex> lock(p->mutex);
  for (;;) {
    Task t = NextTask(*p);
    if (t.file != kNone) {
      Do(*p, lock, t);
      continue;
    }
    // A while awake first: the walk's next listing comes soon after it passed the last file.
    uint64_t seen = p->posted.load(std::memory_order_acquire);
    lock.unlock();
    auto until = std::chrono::steady_clock::now() + kSpin;
    while (p->posted.load(std::memory_order_acquire) == seen &&
           std::chrono::steady_clock::now() < until)
      for (int k = 0; k < 64; ++k) SpinPause();
    lock.lock();
    if (p->posted.load(std::memory_order_acquire) != seen) continue;
    ++p->idle;
    p->work.wait(lock, [&] { return p->posted.load(std::memory_order_acquire) != seen; });
    --p->idle;
  }
}

// The cache's bound and the size of a chunk, whole pages; under the lock.
void SetCacheSize(Pool& p, size_t cache_bytes) {
  p.cache_bytes = cache_bytes;
  p.share = cache_bytes / kShares / kSmallestShare * kSmallestShare;
  SetSlots(p);
  p.peak = p.arena_bytes;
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
  live_listing = 0;
  for (ListedFile& f : l.files) Pass(p, f);
  l.number = 0;
  l.files.clear();
  l.names.clear();
  l.dir.reset();
  l.next = l.scan = 0;
  l.reading = kNone;
}

// The program waits, under the lock, while a thread reads what it needs (still() says so):
// false when the thread takes longer than the program will wait.
template <class Still>
bool WaitWhile(Pool& p, std::unique_lock<std::mutex>& lock, Still still) {
  auto now = std::chrono::steady_clock::now();
  auto spin = now + kSpin, until = now + kPatience;
  while (still() && std::chrono::steady_clock::now() < spin) {
    uint64_t finished = p.finished.load(std::memory_order_acquire);
    lock.unlock();
    for (int k = 0; k < 64 && p.finished.load(std::memory_order_acquire) == finished; ++k)
      SpinPause();
    lock.lock();
  }
  if (!still()) return true;
  p.program_waits = true;
  bool ended = p.done.wait_until(lock, until, [&] { return !still(); });
  p.program_waits = false;
  return ended;
}

}  // namespace

struct FileAhead {
  uint64_t listing = 0;
  size_t file = 0;
  size_t chunk = 0;  // the size of its chunks
  struct stat st = {};
  CacheStamp read_at;
  CacheStamp checked_at;         // the last stat that found the file unchanged
  bool open_stat = true;         // the open's stat serves the first read
  size_t current_chunk = kNone;  // the chunk it reads from now, bytes covering from..to of the file
  size_t passed = 0;             // the chunks before this one it went past
  const uint8_t* bytes = nullptr;
  uint64_t from = 0, to = 0;
};

void FileAheadRelease::operator()(FileAhead* file) const {
  bool wake = false;
  if (pool) {
    std::lock_guard<std::mutex> lock(pool->mutex);
    uint64_t posted = pool->posted.load(std::memory_order_relaxed);
    Listing& l = pool->listing;
    if (l.number == file->listing) {
      Pass(*pool, l.files[file->file]);
      if (l.reading == file->file) l.reading = kNone;
    }
    wake = pool->idle > 0 && pool->posted.load(std::memory_order_relaxed) != posted;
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
  std::shared_ptr<int> own = Owned(fd);
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    Listing& l = pool->listing;
    l.number = live_listing = ++listings;
    l.dev = dir.dev;
    l.ino = dir.ino;
    l.dir = std::move(own);
    l.chunk = pool->share;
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

FileAheadPtr TakeFileAhead(const DirDescriptor& dir, std::string_view name, int* fd,
                           struct stat* opened) {
  if (dir.dev == walk.dev && dir.ino == walk.ino) walk.opened = true;
  if (!Ours()) return nullptr;
  FileAheadPtr taken;
  int own = -1;
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock(pool->mutex);
    uint64_t posted = pool->posted.load(std::memory_order_relaxed);
    Listing& l = pool->listing;
    if (l.number == 0 || l.dev != dir.dev || l.ino != dir.ino) return nullptr;
    size_t i = l.next;
    while (i < l.files.size() && name != std::string_view(l.names.data() + l.files[i].name_at)) ++i;
    if (i == l.files.size()) return nullptr;  // not a file the walk comes to
    for (size_t k = l.next; k < i; ++k)
      if (k != l.reading) Pass(*pool, l.files[k]);
    l.next = i + 1;
    ListedFile& f = l.files[i];
    if (f.state == State::Reading)
      WaitWhile(*pool, lock, [&] { return f.state == State::Reading; });
    // The name led to the file when the thread opened it, within the validity period.
    if (f.state == State::Read && f.fd && f.st.st_dev == dir.dev && IsValid(f.read_at)) {
      if (f.fd.use_count() == 1) {
        own = *f.fd;
        *f.fd = -1;
      } else {
        own = fcntl(*f.fd, F_DUPFD_CLOEXEC, 0);  // a thread reads a chunk through it
      }
      if (own >= 0) {
        taken.reset(new FileAhead{l.number, i, l.chunk, f.st, f.read_at, StampNow(), true});
        l.reading = i;
      }
    }
    if (!taken) Pass(*pool, f);
    wake = pool->idle > 0 && pool->posted.load(std::memory_order_relaxed) != posted;
  }
  if (wake) pool->work.notify_all();
  if (!taken) return nullptr;
  // The open's own stat, of the descriptor taken over: the file is still the one read.
  if (StatHandle(own, opened) != 0 || !SameFile(*opened, taken->st)) {
    close(own);
    return nullptr;  // the handle is let go with it
  }
  *fd = own;
  std::lock_guard<std::mutex> lock(pool->mutex);
  ++pool->served;
  return taken;
}

namespace {

// The chunk of the file that holds `at`, as the handle's own from now on (the one it held goes
// back to the cache); false when it was not read ahead (the handle reads that part itself).
bool HoldChunk(FileAhead& a, uint64_t at) {
  std::unique_lock<std::mutex> lock(pool->mutex);
  uint64_t posted = pool->posted.load(std::memory_order_relaxed);
  ListedFile& f = pool->listing.files[a.file];
  if (a.current_chunk != kNone) {
    GiveBack(*pool, f.chunks[a.current_chunk].room);
    f.chunks[a.current_chunk].state = State::Passed;
  }
  a.current_chunk = kNone;
  size_t c = ChunkOf(at, a.chunk);
  if (f.state == State::Read && c < f.chunks.size()) {
    // The chunks the program went past are let go (one being read when it is read), and the
    // threads read on from here.
    for (size_t k = a.passed; k < c; ++k) {
      GiveBack(*pool, f.chunks[k].room);
      f.chunks[k].state = State::Passed;
    }
    a.passed = std::max(a.passed, c);
    if (f.chunks[c].state == State::Reading)
      WaitWhile(*pool, lock, [&] { return f.chunks[c].state == State::Reading; });
    Chunk& k = f.chunks[c];
    if (k.state == State::Read) {
      a.current_chunk = c;
      a.bytes = k.room.bytes;
      a.from = ChunkStart(c, a.chunk);
      a.to = a.from + k.length;
    } else if (k.state == State::Waiting) {
      k.state = State::Passed;  // the program reads it itself
    }
  }
  bool wake = pool->idle > 0 && pool->posted.load(std::memory_order_relaxed) != posted;
  lock.unlock();
  if (wake) pool->work.notify_all();
  return a.current_chunk != kNone;
}

}  // namespace

ssize_t ReadFromAhead(FileAheadPtr& ahead, int fd, uint64_t position, uint8_t* out, size_t count,
                      bool* at_end) {
  FileAhead& a = *ahead;
  *at_end = false;
  // The walk went on, or the machine changed the disk: the listing was let go.
  if (a.listing != live_listing || !IsValidOnThread(a.read_at)) {
    ahead.reset();
    return -1;
  }
  if (!a.open_stat && !IsValid(a.checked_at, FileStatValidMicros())) {
    CacheStamp now = StampNow();
    struct stat st;
    if (StatHandle(fd, &st) != 0 || !SameFile(st, a.st)) {
      ahead.reset();
      return -1;
    }
    a.checked_at = now;
  }
  a.open_stat = false;
  uint64_t size = uint64_t(a.st.st_size);
  size_t done = 0;
  while (done < count) {
    uint64_t at = position + done;
    if (at >= size) {  // the end of the file, as it still is
      *at_end = true;
      break;
    }
    // Only the program's thread lets a chunk go: the one held stays while it is copied from.
    if ((a.current_chunk == kNone || at < a.from || at >= a.to) && !HoldChunk(a, at)) break;
    size_t n = size_t(std::min<uint64_t>(count - done, a.to - at));
    CopyOut(out + done, a.bytes + (at - a.from), n);
    done += n;
  }
  return ssize_t(done);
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
  SetSlots(*pool);
}

FileReadAheadCounts FileReadAheadCounters() {
  FileReadAheadCounts counts;
  if (!pool) return counts;
  std::lock_guard<std::mutex> lock(pool->mutex);
  counts.served = pool->served;
  counts.read = pool->read;
  counts.held_bytes = pool->arena_bytes;
  counts.peak_bytes = pool->peak;
  counts.reading = pool->reading;
  counts.cache_bytes = pool->cache_bytes;
  return counts;
}

void WaitForFileReadAhead() {
  if (!Ours()) return;
  std::unique_lock<std::mutex> lock(pool->mutex);
  pool->program_waits = true;
  pool->done.wait(lock, [] { return pool->reading == 0 && NextTask(*pool).file == kNone; });
  pool->program_waits = false;
}

}  // namespace machine::disk
