// The read cache of the file handles: a handle reads its file in large page-aligned blocks and
// serves each read of the program with a copy. The rule it keeps: cached bytes are served only
// while the file's size and both time stamps are those of a stat made before the block was
// read (one stat per read of the program, or per the back end's validity period), so a file
// that shrank, grew or was written since is read again; a block that ended short is read on
// when a read reaches its end.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "machine/disk/disk.h"
#include "machine/host.h"
#include "machine/services.h"
#include "machine/waiting_calls.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace machine::disk {
namespace {

// The C library copies a few kilobytes with the processor's string move, which runs at a
// fraction of its speed when the destination is not aligned as the source is (as every load
// after the first is, past the program's carry); plain vector moves do not mind, and stores
// kept on 32-byte boundaries never straddle two cache lines.
#if defined(__x86_64__)
__attribute__((target("avx2"))) void CopyWide(uint8_t* out, const uint8_t* in, size_t count) {
  auto move32 = [](uint8_t * to, const uint8_t* from) __attribute__((target("avx2"))) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
  };
  if (count < 32) return void(std::memcpy(out, in, count));
  // The first and the last 32 bytes unaligned; in between, from the first boundary on.
  move32(out, in);
  size_t i = 32 - (reinterpret_cast<uintptr_t>(out) & 31);
  for (; i + 128 <= count; i += 128) {
    const __m256i* from = reinterpret_cast<const __m256i*>(in + i);
    __m256i a = _mm256_loadu_si256(from), b = _mm256_loadu_si256(from + 1);
    __m256i c = _mm256_loadu_si256(from + 2), d = _mm256_loadu_si256(from + 3);
    __m256i* to = reinterpret_cast<__m256i*>(out + i);
    _mm256_store_si256(to, a);
    _mm256_store_si256(to + 1, b);
    _mm256_store_si256(to + 2, c);
    _mm256_store_si256(to + 3, d);
  }
  for (; i + 32 <= count; i += 32) move32(out + i, in + i);
  if (i < count) move32(out + count - 32, in + count - 32);
}
#endif

}  // namespace

void CopyOut(uint8_t* out, const uint8_t* in, size_t count) {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return CopyWide(out, in, count);
#endif
  std::memcpy(out, in, count);
}

namespace {

// The blocks of closed handles wait here for the next handle: a fresh block of this size is a
// mapping of its own, and its pages fault in again, for every file opened.
constexpr size_t kSpareBlocks = 8;
uint8_t* spare_blocks[kSpareBlocks];
size_t spare_count = 0;

uint8_t* TakeBlock() {
  if (spare_count == 0)
    return static_cast<uint8_t*>(std::aligned_alloc(kReadAlignment, kReadBlock));
  return spare_blocks[--spare_count];
}

// The stamp of a stat about to be made (none where stats are not cached, to spare the clock).
CacheStamp StatStamp(int64_t valid) {
  return valid > 0 ? StampNow() : CacheStamp{};
}

bool SameStamp(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Unchanged(const ReadCache& cache, const struct stat& st) {
  return st.st_size == cache.size && SameStamp(st.st_mtim, cache.mtime) &&
         SameStamp(st.st_ctim, cache.ctime);
}

bool StillRegular(ReadCache& cache, int fd) {
  struct stat st;
  if (StatHandle(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = EACCES;
    return false;
  }
  cache.type_unchecked = false;
  errno = EAGAIN;
  return true;
}

// Reads the block that holds position; false on a read error (errno set).
bool Load(ReadCache& cache, int fd, uint64_t position) {
  if (!cache.block) {
    cache.block.reset(TakeBlock());
    if (!cache.block) {
      errno = ENOMEM;
      return false;
    }
  }
  cache.valid = false;
  struct stat st;
  CacheStamp stat_at = cache.stat_stamp;
  if (cache.open_stat_valid) {
    st = cache.open_stat;
    cache.open_stat_valid = false;
  } else {
    stat_at = StatStamp(FileStatValidMicros());
    if (StatHandle(fd, &st) != 0) return false;  // first: a change during the read shows next time
  }
  uint64_t start = position - position % kReadBlock;
  size_t length = 0;
  bool blocks = ReadsBlock(st);
  if (WatcherWanted() && (blocks || !OnLocalDisk(fd, st.st_dev))) StartWatcher();
  while (length < kReadBlock) {
    if (BreakPending()) {  // the program is to end: no read that could wait is begun
      errno = EINTR;
      return false;
    }
    CallMayWait();
    ssize_t n =
        blocks ? BlockedRead(st)
               : pread(fd, cache.block.get() + length, kReadBlock - length, off_t(start + length));
    CallDone();
    // A regular file's read does not ask to wait: a handle that never stated its file finds
    // out what it opened before it waits for it.
    if (n < 0 && errno == EAGAIN && cache.type_unchecked && !StillRegular(cache, fd)) return false;
    // A key that came while the read waited is the program's to act on (a search stops at
    // it): the read gives way to it instead of waiting on.
    if (n < 0 && Retry(fd, true)) continue;
    if (n < 0) return false;
    if (n == 0) break;
    length += size_t(n);
    // Up to the size just seen: a read to learn that the file ends there would add nothing (a
    // file grown since is read on at the block's end, as any block that ended short).
    if (start + length >= uint64_t(st.st_size)) break;
  }
  cache.start = start;
  cache.length = length;
  cache.size = st.st_size;
  cache.mtime = st.st_mtim;
  cache.ctime = st.st_ctim;
  cache.stat_stamp = stat_at;
  cache.valid = true;
  return true;
}

}  // namespace

void ReadCache::Free::operator()(uint8_t* p) const {
  if (spare_count < kSpareBlocks)
    spare_blocks[spare_count++] = p;
  else
    std::free(p);
}

ssize_t CachedRead(ReadCache& cache, int fd, uint64_t position, uint8_t* out, size_t count) {
  size_t done = 0;
  bool checked = false;  // the file was compared with the cache (or read) in this call
  int64_t valid = FileStatValidMicros();
  if (cache.valid && valid > 0) checked = IsValid(cache.stat_stamp, valid);
  while (done < count) {
    uint64_t at = position + done;
    bool inside = cache.valid && at >= cache.start && at < cache.start + cache.length;
    if (inside && !checked) {
      struct stat st;
      CacheStamp now = StatStamp(valid);
      if (StatHandle(fd, &st) != 0) return -1;
      checked = true;
      if (!Unchanged(cache, st)) {
        cache.valid = false;
        continue;
      }
      cache.stat_stamp = now;
    }
    if (!inside) {
      // Past a block that ended short: the file ended there then, and may have grown since.
      if (checked && cache.valid && cache.length < kReadBlock && at == cache.start + cache.length)
        break;
      if (!Load(cache, fd, at)) return -1;
      checked = true;
      if (at >= cache.start + cache.length) break;  // the end of the file
      continue;
    }
    size_t n = std::min<uint64_t>(count - done, cache.start + cache.length - at);
    CopyOut(out + done, cache.block.get() + (at - cache.start), n);
    done += n;
  }
  return ssize_t(done);
}

// The kernel's own fstat where it has one, which skips the empty path that the C library's
// fstat hands to fstatat.
int StatHandle(int fd, struct stat* st) {
#if defined(SYS_fstat)
  return int(syscall(SYS_fstat, fd, st));
#else
  return fstat(fd, st);
#endif
}

bool Retry(int fd, bool give_way_to_keys) {
  if (errno == EINTR) {
    // Keys that came while the call waited go into the keyboard buffer, as the keyboard's
    // interrupt puts them there during any disk call on a PC; Ctrl+Break among them ends it.
    bool input = TakeInputInterrupt();
    if (input) LookForInput(Host::PumpReason::KeyCheck);
    bool again = !BreakPending() && !(input && give_way_to_keys && KeyWaiting());
    errno = EINTR;
    return again;
  }
  return errno == EAGAIN && BlockFromNowOn(fd);
}

bool BlockFromNowOn(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

void DropReadCache(ReadCache& cache) {
  cache.valid = false;
  cache.open_stat_valid = false;
}

void NoteOpenedFile(ReadCache& cache, const struct stat& opened, const CacheStamp* listed) {
  cache.open_stat = opened;
  cache.open_stat_valid = true;
  cache.type_unchecked = listed != nullptr;
  // The listing's stamp as it was made; the handle's own just after its stat (valid a little
  // longer).
  cache.stat_stamp = listed ? *listed : StatStamp(FileStatValidMicros());
}

}  // namespace machine::disk
