// The freshness rule of the disk's caches: one change count and the host's clock.
#include "machine/disk/freshness.h"

#include <atomic>

#include "machine/disk/disk.h"
#include "machine/host.h"

namespace machine::disk {
namespace {

// Atomic for the reading threads, which stamp what they read with the count and the time.
std::atomic<uint64_t> change_count{1};
std::atomic<int64_t> last_now{0};
bool changing = false;  // the service in progress changes the disk
bool in_service = false;
int64_t service_now = 0;  // the clock when the service in progress began

}  // namespace

int64_t FileStatValidMicros() {
  return ActiveHost().FileStatIntervalMicros();
}

int64_t NowMicros() {
  if (in_service) return service_now;
  int64_t now = ActiveHost().MonotonicMicros();
  last_now.store(now, std::memory_order_relaxed);
  return now;
}

void BeginFreshService() {
  in_service = false;
  service_now = NowMicros();
  in_service = true;
}

CacheStamp StampNow() {
  return {NowMicros(), change_count.load(std::memory_order_relaxed)};
}

bool IsValid(const CacheStamp& stamp, int64_t period) {
  if (stamp.change != change_count.load(std::memory_order_relaxed)) return false;
  return NowMicros() - stamp.at < period;  // the clock never goes back within a run
}

CacheStamp StampOnThread() {
  // The count first: a change counted after it makes the reading stale, whatever it read.
  uint64_t change = change_count.load(std::memory_order_acquire);
  return {last_now.load(std::memory_order_relaxed), change};
}

bool IsValidOnThread(const CacheStamp& stamp) {
  return stamp.change == change_count.load(std::memory_order_acquire);
}

void NoteDiskChange() {
  change_count.fetch_add(1, std::memory_order_release);
  changing = true;
  DropReadAhead();
  DropFileReadAhead();
}

void EndDiskService() {
  in_service = false;
  if (!changing) return;
  changing = false;
  change_count.fetch_add(1, std::memory_order_release);
}

void ResetFreshness() {
  changing = in_service = false;
  change_count.fetch_add(1, std::memory_order_release);
}

}  // namespace machine::disk
