// Injected disk faults: a small table of (operation, Linux path, DOS code) that the services
// consult before they touch the disk. Empty on every machine start.
#include "machine/disk/disk_faults.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <set>
#include <utility>

#include "machine/disk/disk.h"

namespace machine {
namespace disk {
namespace {

std::map<std::pair<DiskOperation, std::string>, uint16_t> faults;
std::set<std::string> mount_stand_ins;
std::map<std::pair<dev_t, ino_t>, ReadWait> blocking_files;
std::atomic<int> blocked_reads{0};
constexpr time_t kLongestBlockSeconds = 10;

}  // namespace

uint16_t InjectedFault(DiskOperation operation, const std::string& linux_path) {
  if (faults.empty()) return 0;
  auto it = faults.find({operation, linux_path});
  return it == faults.end() ? 0 : it->second;
}

bool AnyInjectedFaults() {
  return !faults.empty();
}

bool IsMountStandIn(const std::string& linux_path) {
  return !mount_stand_ins.empty() && mount_stand_ins.count(linux_path) > 0;
}

bool ReadsBlock(const struct stat& file) {
  return !blocking_files.empty() && blocking_files.count({file.st_dev, file.st_ino}) > 0;
}

// A read of a timer that has not expired waits in the kernel as a hung file's read does:
// restarted after a signal whose handler asks for it, cut short with EINTR otherwise (or
// begun again at once, when made to).
ssize_t BlockedRead(const struct stat& file) {
  ReadWait wait = blocking_files[{file.st_dev, file.st_ino}];
  sigset_t all, before;
  sigfillset(&all);
  if (wait == ReadWait::NoHandlers) pthread_sigmask(SIG_BLOCK, &all, &before);
  int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  if (timer < 0) return -1;
  itimerspec at = {};
  at.it_value.tv_sec = kLongestBlockSeconds;
  timerfd_settime(timer, 0, &at, nullptr);
  blocked_reads.fetch_add(1);
  uint64_t expired = 0;
  ssize_t n;
  do {
    n = read(timer, &expired, sizeof expired);
  } while (n < 0 && errno == EINTR && wait == ReadWait::Resumed);
  int saved = errno;
  if (wait == ReadWait::NoHandlers) pthread_sigmask(SIG_SETMASK, &before, nullptr);
  close(timer);
  errno = n < 0 ? saved : EIO;
  return -1;
}

void ResetFaults() {
  faults.clear();
  mount_stand_ins.clear();
  blocking_files.clear();
  blocked_reads.store(0);
}

}  // namespace disk

void FailDiskOperation(DiskOperation operation, const std::string& linux_path, uint16_t code) {
  disk::faults[{operation, linux_path}] = code;
}

void BlockDiskReads(const std::string& linux_path, ReadWait wait) {
  struct stat st;
  if (stat(linux_path.c_str(), &st) == 0) disk::blocking_files[{st.st_dev, st.st_ino}] = wait;
}

int BlockedDiskReads() {
  return disk::blocked_reads.load();
}

void StandInMountPoint(const std::string& linux_path) {
  disk::mount_stand_ins.insert(linux_path);
}

}  // namespace machine
