// Reading a walk's files ahead. A text search walks a tree directory by directory: it lists a
// directory's files, then opens them one by one in the order listed, reads each in loads and
// closes it. Once the walk has opened a file of one listing, the files of the next listings are
// read ahead: a small pool of the machine's own threads opens each in that order, reads it
// whole into slots of a bounded cache and closes it again. The program's open of the file is
// then served from those bytes with no descriptor of its own, and its reads copy from them,
// part by part as the thread reads them. A file larger than a few slots is read a few slots at
// a time, as the walk gives back the parts it has read; a part of the cache is kept for the
// file the walk reads, so that it is never left waiting for room that files further on hold.
// Whatever the walk has passed over is let go at once.
//
// Each thread has a descriptor table of its own (its opens and closes contend with nobody's,
// and the program's thread keeps the cheap descriptor calls of a process with one thread): it
// reaches the listed directory through the program's descriptor of it in /proc and checks it
// is the directory listed.
//
// The one rule: nothing is served that the program's own calls would not have found. The open
// is served only while the thread's open of the name is valid (the freshness rule's period, as
// for every name the disk caches) and the stat the thread made before reading (device, inode,
// size, both time stamps) is either valid under the read cache's rule or found again by a stat
// of the name now; each later read checks again unless the last check is still valid, as the
// read cache does; whatever the machine changes on the disk makes everything read ahead stale
// at once. The threads open only the listed names of the listed directory, through no link and
// without blocking, read only regular files of local disks, take no signals and sleep when
// there is nothing to read or the cache is full.
#include "machine/disk/file_read_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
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
#include "machine/disk/machine_threads.h"
#include "machine/disk/spin_pause.h"

namespace machine::disk {
namespace {

constexpr unsigned kMostThreads = 4;
constexpr size_t kShares = 32;           // a slot is at most this part of the cache
constexpr size_t kSmallestShare = 4096;  // a page
constexpr size_t kLargestShare = 16384;  // two of the program's loads: a small file takes little
// The threads read no further ahead of the walk than this many files: what they read is
// served without a stat while the stat they made is valid.
constexpr size_t kMostAhead = 64;
constexpr size_t kNone = size_t(-1);
constexpr uint32_t kNoSlot = UINT32_MAX;  // a part of a file not in the cache (yet, or now)
// A file read in parts reads at most this many slots at a time.
constexpr size_t kMostSlots = 16;
// How long the program waits for a file a thread is reading before it reads the file itself
// (a disk that stalls), and how much of that it waits awake: a file is read in far less time
// than a sleeping thread takes to wake.
constexpr auto kPatience = std::chrono::milliseconds(100);
constexpr auto kSpin = std::chrono::microseconds(300);

// Waiting: nobody has begun it; Opening: a thread opens it; Reading: its bytes come into the
// cache; Read: they are all there; Passed: the program reads it itself (or not at all); Taken:
// a handle serves it.
enum class State : uint8_t { Waiting, Opening, Reading, Read, Passed, Taken };

// A file's bytes as a thread reads them into the cache, in order: served from as they come.
// The thread reading and the listing or handle that has it share it; whichever of them lets
// go of it last gives its slots back.
struct FileBytes {
  struct stat st = {};              // made by the thread after its open, before it read
  CacheStamp read_at;               // just before the thread opened it
  std::vector<uint32_t> slots;      // room for the whole file, a slot after another
  std::atomic<size_t> ready{0};     // the bytes read so far
  std::atomic<bool> reading{true};  // the thread reads on (false: ready is all there will be)
  std::atomic<bool> let_go{false};  // set under the lock: nobody serves it, the thread frees it
  std::atomic<bool> served{false};  // set under the lock: a handle serves it
};

// A file's state: the threads change it under the lock, the program's thread takes a file read
// without it.
struct AtomicState {
  std::atomic<State> value{State::Waiting};
  AtomicState() = default;
  AtomicState(const AtomicState& other) : value(State(other)) {}
  AtomicState& operator=(const AtomicState& other) { return *this = State(other); }
  AtomicState& operator=(State s) {
    value.store(s, std::memory_order_release);
    return *this;
  }
  operator State() const { return value.load(std::memory_order_acquire); }
};

struct ListedFile {
  uint32_t name_at = 0;  // in Listing::names, ended by a NUL
  AtomicState state;
  FileBytes* bytes = nullptr;  // Reading and Read
  size_t slots_needed = 1;     // as far as known before it is opened
};

struct Listing {
  uint64_t number = 0;  // 0: none
  dev_t dev = 0;
  ino_t ino = 0;
  int program_fd = -1;  // the program's descriptor of the directory, reached through /proc
  std::string names;
  std::vector<ListedFile> files;
  std::atomic<size_t> next{0};  // the first file the walk has not passed
  std::atomic<size_t> scan{0};  // the threads' work lies from here on
};

// The pool's lock: held for a few hundred nanoseconds at a time, by the program's thread at
// every open and by each thread at every file, so that a sleep on it (a wake-up of tens of
// microseconds) would cost more than the wait; a holder that does not come back soon is
// given the processor.
class SpinLock {
 public:
  void lock() {
    int tries = 0;
    while (held_.exchange(true, std::memory_order_acquire))
      while (held_.load(std::memory_order_relaxed))
        if (++tries % 1024 == 0)
          sched_yield();
        else
          SpinPause();
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

struct Pool {
  SpinLock mutex;
  std::condition_variable_any work;  // the threads wait here for a listing or room
  size_t idle = 0;
  std::condition_variable_any done;  // the program waits here for a file being read
  std::atomic<bool> program_waits{false};
  std::atomic<uint64_t> finished{0};     // opens and parts of files the threads are done with
  std::atomic<uint64_t> posted{0};       // moves with every listing, and room given back
  std::atomic<bool> out_of_room{false};  // to threads that found none
  std::atomic<bool> far_ahead{false};    // to threads as far ahead of the walk as they read
  Listing listing;
  size_t cache_bytes = 0, share = 0;
  // Slots only the file the walk reads may take (where the cache has room for files read in
  // parts): its thread always finds room as the walk gives back what it passed.
  size_t reserve = 0;
  size_t in_use = 0;         // the room of slots being read, read, or served by handles
  uint8_t* arena = nullptr;  // the cache: slots of a share each
  size_t arena_bytes = 0;
  std::vector<uint32_t> free_slots;
  size_t peak = 0;
  size_t reading = 0;
  uint64_t read = 0;
  std::atomic<uint64_t> served{0};
  pid_t program_thread = 0;
};

Pool* pool = nullptr;  // made at the first listing read ahead, kept for the life of the process
bool no_threads = false;
size_t cache_setting = 0;  // the run's cache size
uint64_t listings = 0;
uint64_t live_listing = 0;  // the program's thread's word on the listing read ahead (0: none)
// The slots of files the program closed, given back at its next call that takes the lock.
std::vector<uint32_t> closed_slots;

// The walk as the program's thread follows it: the latest listing of files, and whether the
// walk opened a file of the listing before (it opens what it lists).
struct WalkOpens {
  dev_t dev = 0;
  ino_t ino = 0;
  bool listed_files = false;
  bool opened = false;
  bool reads_files = false;
} walk;

// Slots for a file of this size, mapping the arena at its first use; false when the cache has
// not that many free now. Under the lock.
bool TakeSlots(Pool& p, size_t size, std::vector<uint32_t>* slots) {
  size_t count = (size + p.share - 1) / p.share;
  if (count > p.free_slots.size()) return false;
  if (count > 0 && !p.arena) {
    // Mapped once for the run, its pages touched only as files fill them: a file of a
    // kilobyte costs a page, and the same pages serve file after file.
    void* arena = mmap(nullptr, p.cache_bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (arena == MAP_FAILED) return false;
    p.arena = static_cast<uint8_t*>(arena);
    p.arena_bytes = p.cache_bytes;
    p.peak = std::max(p.peak, p.arena_bytes);
  }
  for (size_t i = 0; i < count; ++i) {
    slots->push_back(p.free_slots.back());
    p.free_slots.pop_back();
  }
  p.in_use += count * p.share;
  return true;
}

// Under the lock; the threads hear of the room.
void GiveBack(Pool& p, std::vector<uint32_t>& slots) {
  if (slots.empty()) return;
  for (uint32_t slot : slots)
    if (slot != kNoSlot) {
      p.in_use -= p.share;
      p.free_slots.push_back(slot);
    }
  slots.clear();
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
    p.free_slots.push_back(uint32_t(p.cache_bytes / p.share - 1 - i));
}

// Nobody serves the bytes from now on; under the lock.
void LetGo(Pool& p, FileBytes* b) {
  if (b->reading.load(std::memory_order_acquire)) {
    b->let_go = true;  // the thread reading it frees it when done (woken if it waits for room)
    p.posted.fetch_add(1, std::memory_order_release);
    return;
  }
  GiveBack(p, b->slots);
  delete b;
}

void Pass(Pool& p, ListedFile& f) {
  if (f.bytes) LetGo(p, f.bytes);
  f.bytes = nullptr;
  f.state = State::Passed;  // a thread opening it lets it go when done
}

// The next file for a thread, when there is room for one more; under the lock.
size_t NextFile(Pool& p) {
  Listing& l = p.listing;
  if (l.number == 0 || p.share == 0) return kNone;
  if (p.free_slots.empty()) {
    p.out_of_room = true;  // the room given back next is news for the threads
    return kNone;
  }
  size_t scan =
      std::max(l.scan.load(std::memory_order_relaxed), l.next.load(std::memory_order_relaxed));
  while (scan < l.files.size() && l.files[scan].state != State::Waiting) ++scan;
  l.scan.store(scan, std::memory_order_relaxed);
  if (scan == l.files.size()) return kNone;
  if (scan >= l.next.load(std::memory_order_relaxed) + kMostAhead) {
    p.far_ahead = true;  // the walk's next open is news for the threads
    return kNone;
  }
  if (l.files[scan].slots_needed > p.free_slots.size()) {
    p.out_of_room = true;
    return kNone;
  }
  return scan;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The program waits for bytes (or an open) of the threads: they tell it of each they read.
void TellProgram(Pool& p) {
  p.finished.fetch_add(1, std::memory_order_release);
  if (!p.program_waits.load(std::memory_order_acquire)) return;
  p.mutex.lock();  // the program is now either asleep or yet to look again
  p.mutex.unlock();
  p.done.notify_all();
}

// Reads a file of at most one slot into it; false when anything fails or the file ends short.
bool ReadSmall(const Pool& p, int fd, size_t size, const std::vector<uint32_t>& slots) {
  if (size == 0) return true;
  uint8_t* to = p.arena + size_t(slots[0]) * p.share;
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, to + done, size - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Room for the parts first..first+count of a file read in parts: the file the walk reads may
// take the reserve, the others wait while only the reserve is free. false: nobody wants the
// file now.
bool RoomFor(Pool& p, FileBytes& b, size_t first, size_t count) {
  std::unique_lock<SpinLock> lock(p.mutex);
  for (;;) {
    if (b.let_go.load(std::memory_order_relaxed)) return false;
    size_t keep = b.served.load(std::memory_order_relaxed) ? 0 : p.reserve;
    if (p.free_slots.size() >= keep + count) break;
    p.out_of_room = true;
    uint64_t seen = p.posted.load(std::memory_order_acquire);
    // A while awake first: the walk gives room back as it reads on.
    lock.unlock();
    auto until = std::chrono::steady_clock::now() + kSpin;
    while (p.posted.load(std::memory_order_acquire) == seen &&
           std::chrono::steady_clock::now() < until)
      for (int k = 0; k < 64; ++k) SpinPause();
    lock.lock();
    if (p.posted.load(std::memory_order_acquire) != seen) continue;
    ++p.idle;
    p.work.wait(lock, [&] {
      return p.posted.load(std::memory_order_acquire) != seen ||
             b.let_go.load(std::memory_order_relaxed);
    });
    --p.idle;
  }
  std::vector<uint32_t> taken;
  TakeSlots(p, count * p.share, &taken);
  for (size_t k = 0; k < count; ++k)
    if (b.slots[first + k] == kNoSlot) {
      b.slots[first + k] = taken.back();
      taken.pop_back();
    }
  GiveBack(p, taken);
  return true;
}

// Reads the whole file into its slots, a few at a time (the first read short, so that the walk
// waits little for the start of a large file), each part served as soon as it is there; false
// when anything fails or the file ends short (it changed meanwhile), or nobody wants it now.
bool ReadWhole(Pool& p, int fd, FileBytes& b) {
  size_t size = size_t(b.st.st_size), done = 0, group = 2;
  iovec parts[kMostSlots];
  while (done < size) {
    if (b.let_go.load(std::memory_order_relaxed)) return false;
    size_t first = done / p.share, count = std::min({group, kMostSlots, b.slots.size() - first});
    if (b.slots[first + count - 1] == kNoSlot && !RoomFor(p, b, first, count)) return false;
    for (size_t k = 0; k < count; ++k)
      parts[k] = {p.arena + size_t(b.slots[first + k]) * p.share,
                  std::min(p.share, size - (first + k) * p.share)};
    size_t want = 0;
    for (size_t k = 0; k < count; ++k) want += parts[k].iov_len;
    size_t got = 0;
    while (got < want) {
      // Past what an earlier call of this group read: the parts from there on.
      size_t skip = got, k = 0;
      iovec rest[kMostSlots];
      size_t n_rest = 0;
      for (; k < count; ++k) {
        if (skip >= parts[k].iov_len) {
          skip -= parts[k].iov_len;
          continue;
        }
        rest[n_rest++] = {static_cast<uint8_t*>(parts[k].iov_base) + skip, parts[k].iov_len - skip};
        skip = 0;
      }
      ssize_t n = preadv(fd, rest, int(n_rest), off_t(done + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += size_t(n);
    }
    done += want;
    b.ready.store(done, std::memory_order_release);
    TellProgram(p);
    group *= 2;
  }
  return true;
}

// A thread's own view of the listed directory: a descriptor of its own table, reopened
// through the program's descriptor and checked to be the directory listed.
struct ThreadDir {
  uint64_t listing = 0;
  int fd = -1;
  int process = -1;  // this process, whose program's descriptors the thread may copy
};

bool ReachDirectory(ThreadDir& d, uint64_t listing, pid_t program, int program_fd, dev_t dev,
                    ino_t ino) {
  if (d.listing == listing) return d.fd >= 0;
  if (d.fd >= 0) close(d.fd);
  d.listing = listing;
  // A copy of the program's descriptor in one call where the kernel gives one; else the
  // directory opened again through the program thread's descriptors in /proc.
  d.fd = d.process >= 0 ? int(syscall(SYS_pidfd_getfd, d.process, program_fd, 0)) : -1;
  if (d.fd < 0) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/fd/%d", int(program), program_fd);
    d.fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  struct stat st;
  if (d.fd >= 0 && (StatHandle(d.fd, &st) != 0 || st.st_dev != dev || st.st_ino != ino)) {
    close(d.fd);
    d.fd = -1;
  }
  return d.fd >= 0;
}

// Opens, reads and closes file i of the listing; under the lock on entry and on return.
void Do(Pool& p, std::unique_lock<SpinLock>& lock, ThreadDir& dir, size_t i) {
  Listing& l = p.listing;
  uint64_t number = l.number;
  ListedFile* f = &l.files[i];
  f->state = State::Opening;
  ++p.reading;
  std::string name(l.names.data() + f->name_at);
  pid_t program = p.program_thread;
  int program_fd = l.program_fd;
  dev_t dev = l.dev;
  ino_t ino = l.ino;
  // Stamped under the lock: a change counted since the listing was made dropped it.
  CacheStamp read_at = StampOnThread();
  // A slot taken at once, which holds most files whole (NextFile found one free).
  std::vector<uint32_t> slots;
  TakeSlots(p, 1, &slots);
  lock.unlock();
  struct stat st;
  int fd = -1;
  if (ReachDirectory(dir, number, program, program_fd, dev, ino))
    fd = openat(dir.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  bool regular = fd >= 0 && StatHandle(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
                 st.st_dev == dev;
  size_t needed = regular ? size_t((uint64_t(st.st_size) + p.share - 1) / p.share) : 0;
  // A file larger than a read of parts is read in parts as the walk gives room back, where
  // the cache has room for that; elsewhere a file larger than the cache is the program's.
  bool in_parts = p.reserve > 0 && needed > kMostSlots;
  regular = regular && (in_parts || uint64_t(st.st_size) <= p.cache_bytes);
  // A file that fits in the slot taken is read and closed before it is told of, at one take of
  // the lock; a larger one is told of as soon as it is open and served from as it is read.
  bool small = regular && !in_parts && needed <= slots.size();
  bool small_read = small && ReadSmall(p, fd, size_t(st.st_size), slots);
  if (small) {
    close(fd);
    fd = -1;
  }
  FileBytes* b = nullptr;
  lock.lock();
  f = l.number == number ? &l.files[i] : nullptr;
  if (f && f->state == State::Opening && small) {
    if (small_read && IsValidOnThread(read_at)) {
      std::vector<uint32_t> spare(slots.begin() + ptrdiff_t(needed), slots.end());
      slots.resize(needed);
      GiveBack(p, spare);  // the slot an empty file does not need
      b = new FileBytes;
      b->st = st;
      b->read_at = read_at;
      b->slots = std::move(slots);
      b->ready.store(size_t(st.st_size), std::memory_order_relaxed);
      b->reading.store(false, std::memory_order_relaxed);
      f->bytes = b;
      f->state = State::Read;
      ++p.read;
    } else {
      f->state = State::Passed;
    }
  } else if (f && f->state == State::Opening && regular && IsValidOnThread(read_at)) {
    bool room = in_parts || needed <= slots.size() ||
                TakeSlots(p, size_t(st.st_size) - slots.size() * p.share, &slots);
    if (room) {
      std::vector<uint32_t> spare(slots.begin() + ptrdiff_t(std::min(needed, slots.size())),
                                  slots.end());
      slots.resize(needed, kNoSlot);
      GiveBack(p, spare);  // the slot an empty file does not need
      b = new FileBytes;
      b->st = st;
      b->read_at = read_at;
      b->slots = std::move(slots);
      f->bytes = b;
      f->state = State::Reading;
    } else {
      // No room for the whole file now: it waits for the room the walk gives back.
      f->state = State::Waiting;
      f->slots_needed = needed;
      p.out_of_room = true;
    }
  } else if (f && f->state == State::Opening) {
    f->state = State::Passed;
  }
  GiveBack(p, slots);
  if (small) {
    --p.reading;
    lock.unlock();
    TellProgram(p);
    lock.lock();
    return;
  }
  lock.unlock();
  if (b || f) TellProgram(p);  // the open is done: a program waiting for it goes on
  bool read = b && ReadWhole(p, fd, *b);
  if (fd >= 0) close(fd);
  lock.lock();
  if (b) {
    // Whoever has the bytes frees them once the thread is done: it looks first, since a handle
    // that finds the thread done may free them at once.
    bool let_go = b->let_go;
    b->reading.store(false, std::memory_order_release);
    if (let_go) {
      GiveBack(p, b->slots);
      delete b;
    } else if (f = l.number == number ? &l.files[i] : nullptr; f && f->bytes == b) {
      if (read)
        f->state = State::Read;
      else
        Pass(p, *f);
    }
    if (read) ++p.read;
  }
  --p.reading;
  lock.unlock();
  TellProgram(p);
  lock.lock();
}

// A thread's descriptor table of its own, with none of the program's files: false where the kernel
// cannot give one (the thread then shares the program's, which works as well, only slower).
bool OwnDescriptorTable() {
#if defined(__SANITIZE_THREAD__)
  return false;  // the race detector follows descriptors by number, one table a process
#elif defined(SYS_close_range)
  if (syscall(SYS_close_range, ~0U, ~0U, 0) != 0) return false;  // none closed: is it there?
  if (unshare(CLONE_FILES) != 0) return false;
  // The standard three stay, for whatever reports a fault from this thread.
  return syscall(SYS_close_range, 3U, ~0U, 0) == 0;
#else
  return false;
#endif
}

void Work(Pool* p) {
  pthread_setname_np(pthread_self(), "file-ahead");
  OwnDescriptorTable();
  ThreadDir dir;
  dir.process = int(syscall(SYS_pidfd_open, getpid(), 0));
  std::unique_lock<SpinLock> lock(p->mutex);
  for (;;) {
    size_t i = NextFile(*p);
    if (i != kNone) {
      Do(*p, lock, dir, i);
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

// The cache's bound and the size of a slot, whole pages; under the lock.
void SetCacheSize(Pool& p, size_t cache_bytes) {
  if (p.in_use != 0) return;  // a handle still serves a file of the last run's slots
  p.cache_bytes = cache_bytes;
  p.share = std::min(kLargestShare, cache_bytes / kShares / kSmallestShare * kSmallestShare);
  size_t slots = p.share > 0 ? cache_bytes / p.share : 0;
  p.reserve = slots >= 4 * kMostSlots ? slots / 4 : 0;
  SetSlots(p);
  p.peak = p.arena_bytes;
}

bool StartPool() {
  if (ForkedChild()) return false;
  if (pool) return true;
  unsigned wanted = no_threads ? 0 : ThreadsAllowed(kMostThreads);
  if (wanted == 0) {
    no_threads = true;
    return false;
  }
  auto* p = new Pool;
  p->program_thread = pid_t(syscall(SYS_gettid));
  unsigned started = StartThreads(wanted, [p](unsigned) { Work(p); });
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
  return pool && !ForkedChild();
}

// Under the lock: every file of the listing is passed, and the listing goes.
void DropListing(Pool& p) {
  GiveBack(p, closed_slots);
  Listing& l = p.listing;
  live_listing = 0;
  for (ListedFile& f : l.files) Pass(p, f);
  l.number = 0;
  l.files.clear();
  l.names.clear();
  l.program_fd = -1;
  l.next = 0;
  l.scan = 0;
}

// The program waits, under the lock, while a thread reads what it needs (still() says so):
// false when the thread takes longer than the program will wait.
template <class Still>
bool WaitWhile(Pool& p, std::unique_lock<SpinLock>& lock, Still still) {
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
  FileBytes* bytes = nullptr;
  CacheStamp checked_at;  // the last stat that found the file unchanged
  size_t kept_from = 0;   // the parts before this one went back to the cache as the walk passed
};

namespace {

// The parts of a file before part `to` go back to the cache: at once where a thread waits
// for room, else with the program's next call that takes the lock.
void PassParts(FileAhead& a, size_t to) {
  std::vector<uint32_t>& slots = a.bytes->slots;
  for (; a.kept_from < to; ++a.kept_from) {
    if (slots[a.kept_from] != kNoSlot) closed_slots.push_back(slots[a.kept_from]);
    slots[a.kept_from] = kNoSlot;
  }
  if (!pool->out_of_room.load(std::memory_order_relaxed) || closed_slots.empty()) return;
  bool wake = false;
  {
    std::lock_guard<SpinLock> lock(pool->mutex);
    uint64_t posted = pool->posted.load(std::memory_order_relaxed);
    GiveBack(*pool, closed_slots);
    wake = pool->idle > 0 && pool->posted.load(std::memory_order_relaxed) != posted;
  }
  if (wake) pool->work.notify_all();
}

}  // namespace

void FileAheadRelease::operator()(FileAhead* file) const {
  FileBytes* b = file->bytes;
  delete file;
  if (!b->reading.load(std::memory_order_acquire)) {
    // Given back at the program's next call that takes the lock anyway.
    closed_slots.insert(closed_slots.end(), b->slots.begin(), b->slots.end());
    delete b;
    return;
  }
  {
    std::lock_guard<SpinLock> lock(pool->mutex);
    LetGo(*pool, b);
  }
  pool->work.notify_all();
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
  bool wake = false;
  {
    std::lock_guard<SpinLock> lock(pool->mutex);
    Listing& l = pool->listing;
    l.number = live_listing = ++listings;
    l.dev = dir.dev;
    l.ino = dir.ino;
    l.program_fd = dir.fd;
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

namespace {

// The walk's next file, where a thread has read it whole and nothing else waits for the lock
// (room to give back, threads to wake): taken without the lock. nullptr: the caller takes it.
FileAheadPtr TakeReadFile(const DirDescriptor& dir, std::string_view name) {
  Listing& l = pool->listing;  // only the program's thread changes which files it lists
  if (l.number == 0 || l.dev != dir.dev || l.ino != dir.ino) return nullptr;
  size_t i = l.next.load(std::memory_order_relaxed);
  if (i >= l.files.size() || name != std::string_view(l.names.data() + l.files[i].name_at) ||
      closed_slots.size() >= kMostSlots || pool->out_of_room.load(std::memory_order_relaxed) ||
      pool->far_ahead.load(std::memory_order_relaxed))
    return nullptr;
  ListedFile& f = l.files[i];
  if (f.state != State::Read || !IsValid(f.bytes->read_at)) return nullptr;
  // No thread touches a file read: it is the program's alone.
  FileAheadPtr taken(new FileAhead{f.bytes, f.bytes->read_at});
  f.bytes->served = true;
  f.bytes = nullptr;
  f.state = State::Taken;
  l.next.store(i + 1, std::memory_order_relaxed);
  return taken;
}

}  // namespace

FileAheadPtr TakeFileAhead(const DirDescriptor& dir, std::string_view name, struct stat* opened) {
  if (dir.dev == walk.dev && dir.ino == walk.ino) walk.opened = true;
  if (!Ours()) return nullptr;
  FileAheadPtr taken = TakeReadFile(dir, name);
  bool wake = false;
  if (!taken) {
    std::unique_lock<SpinLock> lock(pool->mutex);
    uint64_t posted = pool->posted.load(std::memory_order_relaxed);
    GiveBack(*pool, closed_slots);
    Listing& l = pool->listing;
    if (l.number == 0 || l.dev != dir.dev || l.ino != dir.ino) return nullptr;
    size_t i = l.next;
    while (i < l.files.size() && name != std::string_view(l.names.data() + l.files[i].name_at)) ++i;
    if (i == l.files.size()) return nullptr;  // not a file the walk comes to
    for (size_t k = l.next; k < i; ++k) Pass(*pool, l.files[k]);
    l.next = i + 1;
    if (pool->far_ahead && l.scan < i + 1 + kMostAhead / 2) {
      pool->far_ahead = false;
      pool->posted.fetch_add(1, std::memory_order_release);
    }
    ListedFile& f = l.files[i];
    if (f.state == State::Opening)
      WaitWhile(*pool, lock, [&] { return f.state == State::Opening; });
    // The name led to the file when the thread opened it, within the validity period; its
    // bytes are served as the thread reads them.
    if ((f.state == State::Reading || f.state == State::Read) && IsValid(f.bytes->read_at)) {
      taken.reset(new FileAhead{f.bytes, f.bytes->read_at});
      f.bytes->served = true;
      f.bytes = nullptr;
      f.state = State::Taken;
    } else {
      Pass(*pool, f);
    }
    wake = pool->idle > 0 && pool->posted.load(std::memory_order_relaxed) != posted;
  }
  if (wake) pool->work.notify_all();
  if (!taken) return nullptr;
  // The thread's stat, made before it read, is valid still, or a stat of the name now finds
  // the file as the thread found it.
  const FileBytes& b = *taken->bytes;
  if (!IsValid(b.read_at, FileStatValidMicros())) {
    CacheStamp now = StampNow();
    struct stat st;
    std::string path(name);
    if (fstatat(dir.fd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(st, b.st))
      return nullptr;  // the slots go back with it
    taken->checked_at = now;
  }
  *opened = b.st;
  pool->served.fetch_add(1, std::memory_order_relaxed);
  return taken;
}

ssize_t ReadFromAhead(FileAheadPtr& ahead, const std::string& path, uint64_t position, uint8_t* out,
                      size_t count, bool* at_end) {
  FileAhead& a = *ahead;
  FileBytes& b = *a.bytes;
  *at_end = false;
  // The machine changed the disk since the thread read it.
  if (!IsValidOnThread(b.read_at)) {
    ahead.reset();
    return -1;
  }
  if (!IsValid(a.checked_at, FileStatValidMicros())) {
    CacheStamp now = StampNow();
    struct stat st;
    if (fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(st, b.st)) {
      ahead.reset();
      return -1;
    }
    a.checked_at = now;
  }
  uint64_t size = uint64_t(b.st.st_size);
  size_t share = pool->share;
  size_t done = 0;
  while (done < count) {
    uint64_t at = position + done;
    if (at >= size) {  // the end of the file, as it still is
      *at_end = true;
      break;
    }
    size_t ready = b.ready.load(std::memory_order_acquire);
    if (at >= ready && b.reading.load(std::memory_order_acquire)) {
      std::unique_lock<SpinLock> lock(pool->mutex);
      WaitWhile(*pool, lock, [&] {
        return b.reading.load(std::memory_order_acquire) &&
               b.ready.load(std::memory_order_acquire) <= at;
      });
      ready = b.ready.load(std::memory_order_acquire);
    }
    // The thread gave up short of the end (the file changed, or it stalls): the handle reads
    // the rest itself.
    if (at >= ready) {
      if (done > 0) break;
      ahead.reset();
      return -1;
    }
    size_t slot = size_t(at / share), within = size_t(at % share);
    if (slot < a.kept_from) {  // back to a part given back: the handle reads it itself
      if (done > 0) break;
      ahead.reset();
      return -1;
    }
    if (slot > a.kept_from) PassParts(a, slot);
    size_t n = size_t(std::min<uint64_t>({count - done, share - within, ready - at}));
    CopyOut(out + done, pool->arena + size_t(b.slots[slot]) * share + within, n);
    done += n;
  }
  return ssize_t(done);
}

void DropFileReadAhead() {
  if (!Ours()) return;
  bool wake = false;
  {
    std::lock_guard<SpinLock> lock(pool->mutex);
    uint64_t posted = pool->posted.load(std::memory_order_relaxed);
    GiveBack(*pool, closed_slots);
    if (pool->listing.number != 0) DropListing(*pool);
    wake = pool->idle > 0 && pool->posted.load(std::memory_order_relaxed) != posted;
  }
  if (wake) pool->work.notify_all();
}

namespace {

// The listing goes and the threads finish what they read; under the lock on return.
void AwaitThreads(std::unique_lock<SpinLock>& lock) {
  DropListing(*pool);
  pool->work.notify_all();  // a thread waiting for room lets its file go
  pool->program_waits = true;
  pool->done.wait(lock, [] { return pool->reading == 0; });
  pool->program_waits = false;
}

}  // namespace

void ResetFileReadAhead(size_t cache_bytes) {
  walk = {};
  cache_setting = cache_bytes;
  if (!Ours()) return;
  std::unique_lock<SpinLock> lock(pool->mutex);
  AwaitThreads(lock);
  SetCacheSize(*pool, cache_bytes);
}

void EndFileReadAhead() {
  walk = {};
  if (!Ours()) return;
  std::unique_lock<SpinLock> lock(pool->mutex);
  AwaitThreads(lock);
  SetSlots(*pool);
}

FileReadAheadCounts FileReadAheadCounters() {
  FileReadAheadCounts counts;
  if (!pool) return counts;
  std::lock_guard<SpinLock> lock(pool->mutex);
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
  std::unique_lock<SpinLock> lock(pool->mutex);
  pool->program_waits = true;
  pool->done.wait(lock, [] { return pool->reading == 0 && NextFile(*pool) == kNone; });
  pool->program_waits = false;
}

}  // namespace machine::disk
