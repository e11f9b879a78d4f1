// The stats of a listing, made on the machine's own threads. A program that lists a
// directory asks for every entry's facts one by one, and each costs a stat that the kernel
// answers from its caches in a microsecond or two: for thousands of entries that is most of
// a listing's time. When a listing begins, a few threads stat its entries in chunks, a few
// chunks ahead of it and in its order; the listing takes each stat when it comes to it, or
// makes it itself when no thread has begun that chunk yet.
// The freshness rule is the one of every cache: a stat is stamped with the time the listing
// asked for its chunk (before any thread made it) and used only while that stamp is valid,
// so nothing is shown that a stat of the listing's own at that time would not have shown.
// The threads stat through a descriptor of their own of the very directory the listing opened,
// take no signals and sleep when no listing waits.
#include "machine/disk/listing_stats.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/disk/machine_threads.h"
#include "machine/disk/read_ahead.h"
#include "machine/disk/spin_pause.h"

namespace machine::disk {
namespace {

constexpr uint32_t kChunk = 32;  // entries one thread stats at a time
constexpr uint32_t kSlots = 8;   // chunks ahead of the listing (each ~17 KB of stats)
constexpr unsigned kMostThreads = 3;
// Below this many entries the threads' wake-ups cost about what they save.
constexpr size_t kFewest = 256;
// How long the listing waits awake for a chunk a thread is stating before it sleeps.
constexpr auto kSpin = std::chrono::microseconds(200);

enum State : int { kFree, kWaiting, kClaimed, kDone };

struct Chunk {
  std::atomic<int> state{kFree};  // changed under the lock; read without it while spinning
  uint64_t serial = 0;            // the listing's chunks are stated in this order
  uint32_t count = 0;
  uint32_t number[kChunk];   // each entry's number in the directory's table
  uint32_t name_at[kChunk];  // where its name is in names
  std::vector<char> names;   // copied: the table may be read afresh while a thread stats
  EntryStats stats[kChunk];
  CacheStamp made;  // when the listing asked for the chunk
};

struct Threads {
  std::mutex mutex;
  std::condition_variable work;  // the threads wait here for a chunk to stat
  std::condition_variable done;  // the listing waits here for a chunk being stated
  int idle = 0;
  int busy = 0;  // chunks the threads have claimed and not yet handed back
  bool listing_waits = false;
  std::atomic<uint64_t> generation{0};  // moves when a listing's stats go
  int fd = -1;  // the listing's directory, the threads' own descriptor of it
  Chunk chunks[kSlots];
};

Threads* threads = nullptr;  // made at the first large listing, kept for the process's life
bool no_threads = false;

// The listing whose stats are being made, on the program's thread.
struct Job {
  int listing = 0;  // 0: none
  dev_t dev = 0;
  ino_t ino = 0;
  NextToStat next = nullptr;
  uint32_t cursor = 0;
  bool fed_all = false;
  uint64_t filled = 0;  // chunks filled so far; chunk n is in slot n % kSlots
  uint64_t serial = 0;  // the chunk the listing is in, and its place there
  uint32_t at = 0;
} job;
uint64_t used = 0;

// Stats the chunk's entries while the generation stays (a listing that went needs none).
void StatChunk(Chunk& c, int fd, uint64_t generation) {
  for (uint32_t i = 0; i < c.count; ++i) {
    if (threads->generation.load(std::memory_order_relaxed) != generation) return;
    StatEntry(fd, c.names.data() + c.name_at[i], &c.stats[i]);
  }
}

Chunk* FirstWaiting(Threads* t) {
  Chunk* first = nullptr;
  for (Chunk& c : t->chunks)
    if (c.state.load(std::memory_order_relaxed) == kWaiting && (!first || c.serial < first->serial))
      first = &c;
  return first;
}

void Run(Threads* t) {
  std::unique_lock<std::mutex> lock(t->mutex);
  for (;;) {
    Chunk* c = FirstWaiting(t);
    if (!c) {
      ++t->idle;
      t->work.wait(lock);
      --t->idle;
      continue;
    }
    c->state.store(kClaimed, std::memory_order_relaxed);
    ++t->busy;
    uint64_t generation = t->generation.load(std::memory_order_relaxed);
    int fd = t->fd;
    lock.unlock();
    StatChunk(*c, fd, generation);
    lock.lock();
    --t->busy;
    c->state.store(kDone, std::memory_order_release);
    if (t->listing_waits) t->done.notify_all();
  }
}

bool StartStatThreads() {
  if (ForkedChild()) return false;
  if (threads) return true;
  unsigned wanted = no_threads ? 0 : ThreadsAllowed(kMostThreads);
  if (wanted == 0) {
    no_threads = true;
    return false;
  }
  auto* t = new Threads;
  unsigned started = StartThreads(wanted, [t](unsigned) { Run(t); });
  if (started == 0) {
    no_threads = true;
    return false;
  }
  threads = t;
  return true;
}

// The threads are there and this process's own (a child of a fork has none of them).
bool Running() {
  return threads && !ForkedChild();
}

// The listing's stats go: no thread stats for it any more once this returns.
void EndJob() {
  if (job.listing == 0 || !Running()) return;
  job.listing = 0;
  std::unique_lock<std::mutex> lock(threads->mutex);
  threads->generation.fetch_add(1, std::memory_order_relaxed);
  threads->listing_waits = true;
  threads->done.wait(lock, [] { return threads->busy == 0; });
  threads->listing_waits = false;
  for (Chunk& c : threads->chunks) c.state.store(kFree, std::memory_order_relaxed);
  if (threads->fd >= 0) close(threads->fd);
  threads->fd = -1;
}

// The next chunk of the listing's entries into its slot, for the threads; false at the end.
bool Fill() {
  if (job.fed_all) return false;
  Chunk& c = threads->chunks[job.filled % kSlots];
  c.count = 0;
  c.names.clear();
  uint32_t number = 0;
  std::string_view real;
  while (c.count < kChunk && job.next(job.listing, &job.cursor, &number, &real)) {
    c.number[c.count] = number;
    c.name_at[c.count] = uint32_t(c.names.size());
    c.names.insert(c.names.end(), real.begin(), real.end());
    c.names.push_back('\0');
    ++c.count;
  }
  if (c.count < kChunk) job.fed_all = true;
  if (c.count == 0) return false;
  c.made = StampNow();
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(threads->mutex);
    c.serial = job.filled++;
    c.state.store(kWaiting, std::memory_order_relaxed);
    wake = threads->idle > 0;
  }
  if (wake) threads->work.notify_one();
  return true;
}

// The listing is done with its chunk, or passed over it: the slot takes the next one, once no
// thread stats into it any more.
void NextChunk() {
  {
    Chunk& c = threads->chunks[job.serial % kSlots];
    std::unique_lock<std::mutex> lock(threads->mutex);
    threads->listing_waits = true;
    threads->done.wait(lock, [&] { return c.state.load(std::memory_order_relaxed) != kClaimed; });
    threads->listing_waits = false;
    c.state.store(kFree, std::memory_order_relaxed);
  }
  ++job.serial;
  Fill();
}

// The listing's own thread stats the chunk if no thread has begun it.
bool StatOwn(Chunk& c) {
  {
    std::lock_guard<std::mutex> lock(threads->mutex);
    if (c.state.load(std::memory_order_relaxed) != kWaiting) return false;
    c.state.store(kClaimed, std::memory_order_relaxed);
  }
  StatChunk(c, threads->fd, threads->generation.load(std::memory_order_relaxed));
  std::lock_guard<std::mutex> lock(threads->mutex);
  c.state.store(kDone, std::memory_order_relaxed);
  return true;
}

bool IsDone(const Chunk& c) {
  return c.state.load(std::memory_order_acquire) == kDone;
}

// The chunk's stats once made: by a thread, or by the listing itself if none began it. While
// a thread stats it, the listing stats the chunks after it that no thread has begun.
void Await(Chunk& c) {
  if (IsDone(c) || StatOwn(c)) return;
  while (!IsDone(c)) {
    Chunk* later = FirstWaiting(threads);
    if (!later || !StatOwn(*later)) break;
  }
  auto spin = std::chrono::steady_clock::now() + kSpin;
  while (!IsDone(c) && std::chrono::steady_clock::now() < spin)
    for (int i = 0; i < 64 && !IsDone(c); ++i) SpinPause();
  if (IsDone(c)) return;
  std::unique_lock<std::mutex> lock(threads->mutex);
  threads->listing_waits = true;
  threads->done.wait(lock, [&] { return c.state.load(std::memory_order_relaxed) == kDone; });
  threads->listing_waits = false;
}

}  // namespace

void BeginListingStats(int listing, const DirDescriptor& dir, size_t count, NextToStat next) {
  EndJob();
  if (count < kFewest || (WalkUnderWay() && ReadAheadHolds(dir)) || !StartStatThreads()) return;
  int fd = fcntl(dir.fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return;
  {
    std::lock_guard<std::mutex> lock(threads->mutex);
    threads->fd = fd;
  }
  job = {};
  job.listing = listing;
  job.dev = dir.dev;
  job.ino = dir.ino;
  job.next = next;
  for (uint32_t i = 0; i < kSlots && Fill(); ++i) {
  }
  if (job.filled == 0) EndJob();
}

bool ListingStats(int listing, const DirDescriptor& dir, uint32_t number, EntryStats* out,
                  CacheStamp* made) {
  if (job.listing == 0 || job.listing != listing || dir.dev != job.dev || dir.ino != job.ino ||
      !Running())
    return false;
  while (job.serial < job.filled) {
    Chunk& c = threads->chunks[job.serial % kSlots];
    while (job.at < c.count && c.number[job.at] < number) ++job.at;
    if (job.at == c.count) {
      job.at = 0;
      NextChunk();
      continue;
    }
    if (c.number[job.at] != number) return false;
    Await(c);
    bool valid = IsValid(c.made);
    if (valid) {
      *out = c.stats[job.at];
      *made = c.made;
      ++used;
    }
    ++job.at;
    // The listing's last stat: the threads let its directory go.
    if (job.at == c.count && job.fed_all && job.serial + 1 == job.filled) EndJob();
    return valid;
  }
  return false;
}

void EndListingStats(int listing) {
  if (listing == job.listing) EndJob();
}

void ResetListingStats() {
  EndJob();
  used = 0;
}

uint64_t ListingStatsUsed() {
  return used;
}

}  // namespace machine::disk
