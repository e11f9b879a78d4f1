// What DOS tells about a directory entry: its attribute byte, its packed time stamp and its
// size. Linux has no hidden or system bits, so they are drawn from what the entry is: names
// beginning with "." are hidden, and anything that is neither a file nor a directory (a pipe,
// a socket, a device) is hidden and system, so that listings leave it out as DOS programs
// leave out system files. A symbolic link tells what it points to; a dangling one is a hidden
// file. Stamps are local time, clamped to the years DOS can pack (1980 to 2107).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "machine/disk/disk.h"

namespace machine::disk {
namespace {

constexpr int kDosEpochYear = 1980;
constexpr int kDosLastYear = 2107;
constexpr uint32_t kFirstStamp = uint32_t((0 << 9) | (1 << 5) | 1) << 16;  // 1 Jan 1980 00:00:00
constexpr uint32_t kLastStamp = (uint32_t((127 << 9) | (12 << 5) | 31) << 16) |
                                uint32_t((23 << 11) | (59 << 5) | 29);  // 31 Dec 2107 23:59:58
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;

}  // namespace

// A mount shows as another device than the directory holding it, or (a bind mount of the
// same file system) as a mount root; a link is never one, it is a link.
bool IsMountPoint(int dir_fd, const char* real, const std::string& linux_path) {
  if (IsMountStandIn(linux_path)) return true;
  struct statx here;
  if (statx(dir_fd, real, AT_SYMLINK_NOFOLLOW, STATX_TYPE, &here) != 0) return false;
  if (!S_ISDIR(here.stx_mode)) return false;
  if (here.stx_attributes_mask & here.stx_attributes & STATX_ATTR_MOUNT_ROOT) return true;
  struct stat above;  // the device numbers come with any statx, whatever its mask
  if (fstat(dir_fd, &above) != 0) return false;
  return makedev(here.stx_dev_major, here.stx_dev_minor) != above.st_dev;
}

// Write permission as the mode bits grant it to this user (without the override that lets
// the superuser write anything, which would make every file look writable).
bool ModeGrantsWrite(mode_t mode, uid_t uid, gid_t gid) {
  static const uid_t euid = geteuid();
  if (uid == euid) return mode & S_IWUSR;
  static const std::vector<gid_t> groups = [] {
    int n = getgroups(0, nullptr);
    std::vector<gid_t> g(n > 0 ? size_t(n) : 0);
    if (n > 0 && getgroups(n, g.data()) != n) g.clear();
    g.push_back(getegid());
    return g;
  }();
  bool member = std::find(groups.begin(), groups.end(), gid) != groups.end();
  return mode & (member ? S_IWGRP : S_IWOTH);
}

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// The day of a time, counted from 1970-01-01 (rounded down before it).
int64_t DayOf(int64_t seconds) {
  return seconds >= 0 ? seconds / kSecondsPerDay : (seconds - kSecondsPerDay + 1) / kSecondsPerDay;
}

// Days since 1970-01-01 to the civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int* year, int* month, int* day) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t doe = days - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *day = int(doy - (153 * mp + 2) / 5 + 1);
  *month = int(mp < 10 ? mp + 3 : mp - 9);
  *year = int(yoe + era * 400 + (*month <= 2));
}

uint32_t PackDate(int year, int month, int day) {
  return uint32_t(((year - kDosEpochYear) << 9) | (month << 5) | day);
}

uint32_t PackTime(int hour, int minute, int second) {
  return uint32_t((hour << 11) | (minute << 5) | (second / 2));
}

uint32_t PackStamp(int year, int month, int day, uint32_t time) {
  if (year < kDosEpochYear) return kFirstStamp;
  if (year > kDosLastYear) return kLastStamp;
  return PackDate(year, month, day) << 16 | time;
}

// The local time's offset from UTC all through the UTC day (false when it changes that day,
// or the day cannot be told): a listing's stamps fall on a few thousand days, and the C
// library's conversion takes a lock and reads the zone for every one. The days of the years
// DOS stamps hold are cached in a table by their number.
constexpr int64_t kFirstDay = 3652;  // 1 Jan 1980
constexpr int64_t kLastDay = 50402;  // 31 Dec 2107
constexpr int32_t kUnknown = INT32_MIN;
constexpr int32_t kChanging = INT32_MIN + 1;

int32_t LookUpDay(int64_t day) {
  time_t first = time_t(day * kSecondsPerDay), last = time_t(first + kSecondsPerDay - 1);
  struct tm a, b;
  bool steady = localtime_r(&first, &a) && localtime_r(&last, &b) && a.tm_gmtoff == b.tm_gmtoff;
  return steady ? int32_t(a.tm_gmtoff) : kChanging;
}

bool DayOffset(int64_t day, long* offset) {
  static std::vector<int32_t> days;
  if (day < kFirstDay || day > kLastDay) return false;
  if (days.empty()) days.assign(size_t(kLastDay - kFirstDay + 1), kUnknown);
  int32_t& known = days[size_t(day - kFirstDay)];
  if (known == kUnknown) known = LookUpDay(day);
  *offset = known;
  return known != kChanging;
}

}  // namespace

uint32_t DosStamp(time_t seconds) {
  long offset = 0;
  if (!DayOffset(DayOf(seconds), &offset)) {
    struct tm tm;
    if (!localtime_r(&seconds, &tm)) return seconds < 0 ? kFirstStamp : kLastStamp;
    return PackStamp(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     PackTime(tm.tm_hour, tm.tm_min, tm.tm_sec));
  }
  int64_t local = int64_t(seconds) + offset;
  int64_t local_day = DayOf(local);
  int64_t rest = local - local_day * kSecondsPerDay;
  uint32_t time = PackTime(int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
  int year = 0, month = 0, mday = 0;
  // The DOS date of each local day a listing meets, cached (0: not yet worked out).
  static std::vector<uint16_t> dates;
  constexpr int64_t kFirstLocal = kFirstDay - 1, kLastLocal = kLastDay + 1;
  if (local_day < kFirstLocal || local_day > kLastLocal) {
    CivilFromDays(local_day, &year, &month, &mday);
    return PackStamp(year, month, mday, time);
  }
  if (dates.empty()) dates.assign(size_t(kLastLocal - kFirstLocal + 1), 0);
  uint16_t& date = dates[size_t(local_day - kFirstLocal)];
  if (date == 0) {
    CivilFromDays(local_day, &year, &month, &mday);
    if (year < kDosEpochYear || year > kDosLastYear) return PackStamp(year, month, mday, time);
    date = uint16_t(PackDate(year, month, mday));
  }
  return uint32_t(date) << 16 | time;
}

uint64_t FileTime(const struct timespec& t) {
  int64_t seconds = int64_t(t.tv_sec) + kSecondsFrom1601To1970;
  if (seconds < 0) return 0;
  return uint64_t(seconds) * kFileTimeUnitsPerSecond + uint64_t(t.tv_nsec / 100);
}

namespace {

// The facts of an entry whose status (links followed) is st.
EntryFacts FactsFrom(const struct statx& st, int dir_fd, const char* real, std::string_view name,
                     const DirDescriptor* listing) {
  EntryFacts f;
  f.is_dir = S_ISDIR(st.stx_mode);
  f.is_regular = S_ISREG(st.stx_mode);
  if (f.is_dir)
    f.attr = kAttrDirectory;
  else if (f.is_regular)
    f.attr = kAttrArchive;
  else
    f.attr = kAttrHidden | kAttrSystem;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") f.attr |= kAttrHidden;
  // The mode decides; a writable mode still fails on a read-only mount or an immutable file.
  // A listing knows its directory's mount; anything else (or a mount point) asks the kernel.
  // The listed directory itself (its ".") lies on the very mount the listing knows.
  bool writable = ModeGrantsWrite(st.stx_mode, st.stx_uid, st.stx_gid) &&
                  !(st.stx_attributes & STATX_ATTR_IMMUTABLE);
  dev_t dev = makedev(st.stx_dev_major, st.stx_dev_minor);
  bool itself = std::strcmp(real, ".") == 0;
  if (writable && listing && dev == listing->dev && (st.stx_ino != listing->ino || itself))
    writable = !listing->read_only_mount;
  else if (writable)
    writable = faccessat(dir_fd, real, W_OK, 0) == 0;
  if (!writable) f.attr |= kAttrReadOnly;
  f.size = f.is_regular ? uint64_t(st.stx_size) : 0;
  f.mtime = {time_t(st.stx_mtime.tv_sec), long(st.stx_mtime.tv_nsec)};
  f.stamp = DosStamp(f.mtime.tv_sec);
  return f;
}

}  // namespace

void StatEntry(int dir_fd, const char* real, EntryStats* out) {
  constexpr unsigned kWanted =
      STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_SIZE | STATX_MTIME | STATX_INO |
      STATX_CTIME;  // the last two for the opens that take a listing's stat
  out->found = statx(dir_fd, real, AT_SYMLINK_NOFOLLOW, kWanted, &out->link) == 0;
  out->target_found = out->found && S_ISLNK(out->link.stx_mode) &&
                      statx(dir_fd, real, 0, kWanted, &out->target) == 0;
}

std::optional<EntryFacts> FactsFromStats(const EntryStats& stats, int dir_fd, const char* real,
                                         std::string_view name, const DirDescriptor* listing) {
  if (!stats.found) return std::nullopt;
  const struct statx& link = stats.link;
  bool is_link = S_ISLNK(link.stx_mode);
  if (is_link && !stats.target_found) {
    EntryFacts f;
    f.is_link = true;
    f.attr = kAttrHidden | kAttrArchive;  // dangling: only the link itself is there
    f.mtime = {time_t(link.stx_mtime.tv_sec), long(link.stx_mtime.tv_nsec)};
    f.stamp = DosStamp(f.mtime.tv_sec);
    return f;
  }
  EntryFacts f = FactsFrom(is_link ? stats.target : link, dir_fd, real, name, listing);
  f.is_link = is_link;
  return f;
}

std::optional<EntryFacts> FactsOf(int dir_fd, const char* real, std::string_view name,
                                  const DirDescriptor* listing) {
  EntryStats stats;
  StatEntry(dir_fd, real, &stats);
  return FactsFromStats(stats, dir_fd, real, name, listing);
}

std::optional<EntryFacts> DirectoryFacts(const DirDescriptor& dir, std::string_view name) {
  if (const struct statx* sx = CachedDirStat(dir)) return FactsFrom(*sx, dir.fd, ".", name, &dir);
  return FactsOf(dir.fd, ".", name, &dir);
}

}  // namespace machine::disk
