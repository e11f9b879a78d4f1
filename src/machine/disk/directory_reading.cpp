// Reading a directory's names: the kernel's entries, a buffer at a time, the directory's stamps
// before each reading, and the file systems whose stamps can be trusted.
// The rule it keeps: a table's names are reused without a reading only while the directory's
// stamps are unchanged and old enough that a later change cannot carry the same ones.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <unordered_map>

#include "machine/disk/disk.h"
#include "machine/disk/name_tables.h"

namespace machine::disk {
namespace {

// The entries of an open directory as the kernel hands them out, a buffer at a time: a
// directory stream would fstat the descriptor and set its flags again first, three calls
// more for every directory read.
class EntryReader {
 public:
  // whole_reads: the file system hands out as many entries as the buffer holds, so a reading
  // that leaves room for the longest entry was the last.
  EntryReader(int fd, bool whole_reads) : fd_(fd), whole_reads_(whole_reads) {}
  // The entries of a whole reading made already.
  explicit EntryReader(const std::vector<char>& read)
      : data_(read.data()), ended_(true), filled_(read.size()) {}
  // The next entry; nullptr at the end, or when the reading fails.
  const dirent64* Next() {
    if (at_ >= filled_) {
      if (ended_) return nullptr;
      ssize_t n = getdents64(fd_, buffer_, sizeof buffer_);
      if (n <= 0) return nullptr;
      data_ = buffer_;
      filled_ = size_t(n);
      at_ = 0;
      ended_ = whole_reads_ && filled_ + kLongestEntry <= sizeof buffer_;
    }
    auto* entry = reinterpret_cast<const dirent64*>(data_ + at_);
    at_ += entry->d_reclen;
    return entry;
  }

 private:
  static constexpr size_t kLongestEntry = sizeof(dirent64) + 8;  // a 255-byte name, aligned
  int fd_ = -1;
  bool whole_reads_ = false;
  const char* data_ = nullptr;
  bool ended_ = false;
  size_t filled_ = 0, at_ = 0;
  alignas(dirent64) char buffer_[32768];
};

// The room for new names a reading keeps for the next: what a large directory needed goes back.
constexpr size_t kKeptReadNames = 4096;

// A change of names made later than this after the last one still gets stamps of its own,
// even where the file system keeps them to the tick of the clock or to two seconds (FAT).
constexpr int64_t kStampGrainNanos = 3000000000;
int64_t stamp_grain_nanos = kStampGrainNanos;

int64_t Nanos(const struct timespec& t) {
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The file system of each device, as fstatfs names it (the kernel's own file systems and
// network ones are not among the known ones below: they are read afresh every time).
std::unordered_map<dev_t, int64_t> file_system_types;  // by device: one file system each

int64_t FileSystemType(int fd, dev_t dev) {
  auto known = file_system_types.find(dev);
  if (known != file_system_types.end()) return known->second;
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return 0;
  return file_system_types[dev] = int64_t(fs.f_type);
}

// The local file systems known to stamp a directory at every change of its names, and whether
// their reading of a directory fills the buffer it is given while entries remain (network
// ones may hand out less and come back for more).
struct KnownFileSystem {
  int64_t type;
  bool reads_whole;
};
constexpr KnownFileSystem kKnownFileSystems[] = {
    {0xEF53, true},       // ext2, ext3, ext4
    {0x58465342, true},   // xfs
    {0x9123683E, true},   // btrfs
    {0x01021994, true},   // tmpfs
    {0xF2F52010, false},  // f2fs
    {0x794C7630, false},  // overlay
    {0x2FC12FC1, false},  // zfs
    {0x4D44, false},      // msdos, vfat
    {0x2011BAB0, false},  // exfat
};

const KnownFileSystem* KnownFileSystemOf(int fd, dev_t dev) {
  int64_t type = FileSystemType(fd, dev);
  for (const KnownFileSystem& known : kKnownFileSystems)
    if (known.type == type) return &known;
  return nullptr;
}

bool ReadsWhole(int fd, dev_t dev) {
  const KnownFileSystem* known = KnownFileSystemOf(fd, dev);
  return known && known->reads_whole;
}

bool KeepsDirectoryStamps(int fd, dev_t dev) {
  return KnownFileSystemOf(fd, dev) != nullptr;
}

// Stamps read at the real time `now` are trusted when old enough that a later change cannot
// carry the same ones.
DirectoryStamp Trusted(DirectoryStamp stamp, const struct timespec& now) {
  int64_t newest = std::max(Nanos(stamp.mtime), Nanos(stamp.ctime));
  stamp.trusted = Nanos(now) - newest > stamp_grain_nanos;
  return stamp;
}

// The directory's stamps now, read before a reading of its names.
// A stat the machine has cached (still valid) serves: a change since then stamps the directory
// later than the reading, and the next reading sees that.
DirectoryStamp StampOf(const DirDescriptor& dir) {
  DirectoryStamp stamp;
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return stamp;
  if (const struct statx* sx = CachedDirStat(dir)) {
    stamp.mtime = {time_t(sx->stx_mtime.tv_sec), long(sx->stx_mtime.tv_nsec)};
    stamp.ctime = {time_t(sx->stx_ctime.tv_sec), long(sx->stx_ctime.tv_nsec)};
  } else {
    struct stat st;
    if (fstat(dir.fd, &st) != 0) return stamp;
    stamp.mtime = st.st_mtim;
    stamp.ctime = st.st_ctim;
  }
  return Trusted(stamp, now);
}

// The stamps of a reading made ahead, read just before it.
DirectoryStamp StampOf(const ReadAheadListing& ahead) {
  return Trusted(ahead.stamp, ahead.stamped_at);
}

// The table of the directory when its names are still all it holds: read before, under
// stamps that are unchanged (and no kernel file system mounted in it to be left out).
DirectoryNames* UnchangedTable(const DirDescriptor& dir, const DirectoryStamp& now,
                               const LinuxDir& linux_dir) {
  if (!now.trusted) return nullptr;
  std::shared_ptr<DirectoryNames>* slot = TableSlot(dir.dev, dir.ino);
  if (!slot || !(*slot)->stamp.trusted) return nullptr;
  DirectoryNames& d = **slot;
  if (!SameTime(d.stamp.mtime, now.mtime) || !SameTime(d.stamp.ctime, now.ctime)) return nullptr;
  if (d.stamps_kept < 0) d.stamps_kept = KeepsDirectoryStamps(dir.fd, dir.dev);
  if (!d.stamps_kept || linux_dir.HoldsKernelMounts()) return nullptr;
  return &TouchTable(d);
}

}  // namespace

bool NamesValid(DirectoryNames& d, const DirDescriptor& dir, const LinuxDir& linux_dir) {
  return UnchangedTable(dir, StampOf(dir), linux_dir) == &d;
}

std::string JoinPath(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (dir != "/") path += '/';
  path += name;
  return path;
}

bool IsKernelFileSystemType(int64_t magic) {
  // statfs magic numbers: proc, sysfs, debugfs, tracefs, securityfs, cgroup, cgroup2,
  // configfs, devpts, pstore, bpf, efivarfs, fusectl, mqueue, hugetlbfs, binfmt_misc, autofs,
  // selinuxfs, smackfs, nsfs, rpc_pipefs.
  constexpr uint32_t kKernelTypes[] = {
      0x9FA0,     0x62656572, 0x64626720, 0x74726163, 0x73636673, 0x0027E0EB, 0x63677270,
      0x62656570, 0x1CD1,     0x6165676C, 0xCAFE4A11, 0xDE5E81E4, 0x65735543, 0x19800202,
      0x958458F6, 0x42494E4D, 0x0187,     0xF97CFF8C, 0x43415D53, 0x6E736673, 0x67596969};
  for (uint32_t type : kKernelTypes)
    if (uint32_t(magic) == type) return true;
  return false;
}

bool OnKernelFileSystem(int fd, dev_t dev) {
  return IsKernelFileSystemType(FileSystemType(fd, dev));
}

bool OnLocalDisk(int fd, dev_t dev) {
  return KeepsDirectoryStamps(fd, dev);
}

bool ReadsWhole(const DirDescriptor& dir) {
  return ReadsWhole(dir.fd, dir.dev);
}

DirectoryNames* ScanDirectory(const DirDescriptor& dir, const LinuxDir& linux_dir,
                              uint16_t* error) {
  uint16_t ignored = 0;
  if (!error) error = &ignored;
  *error = AnyInjectedFaults() ? InjectedFault(DiskOperation::List, linux_dir.Text()) : 0;
  if (*error) return nullptr;
  // The read-ahead of a walk may have read it already, stamps first.
  const ReadAheadListing* ahead = TakeReadAhead(dir, linux_dir);
  DirectoryStamp stamp = ahead ? StampOf(*ahead) : StampOf(dir);
  if (DirectoryNames* unchanged = UnchangedTable(dir, stamp, linux_dir)) return unchanged;
  bool own = false;
  int fd = -1;
  if (!ahead) {
    fd = ListingDescriptor(dir, &own);
    if (fd < 0) {
      *error = errno == EACCES || errno == EPERM ? kErrAccessDenied : kErrPathNotFound;
      return nullptr;
    }
  }
  EntryReader reader =
      ahead ? EntryReader(ahead->entries) : EntryReader(fd, ReadsWhole(fd, dir.dev));
  std::shared_ptr<DirectoryNames>& slot = MadeTableSlot(dir.dev, dir.ino);
  if (!slot) slot = std::make_shared<DirectoryNames>();
  DirectoryNames& d = TouchTable(*slot);
  for (NameEntry& e : d.entries) e.present = false;
  // Names of an old table that come back take their old places before the new names.
  // The room of the new ones serves every reading (a reading reads nothing else meanwhile).
  static std::vector<ReadName> added;
  added.clear();
  TextBlock added_texts;
  // A table that knows no names yet (most are read once) has no use for their hashes.
  bool knows_names = !d.entries.empty() || !d.remembered.empty();
  size_t found_again = 0;
  // A table given up while reproducible: all names are read afresh, those it keeps take their
  // aliases again.
  bool fresh = d.read_fresh;
  std::vector<Pin> pins;
  std::vector<std::pair<uint32_t, std::string>> known;  // by place in d.remembered
  std::vector<uint8_t> known_kinds;
  bool kernel_mounts = linux_dir.HoldsKernelMounts();
  while (const dirent64* de = reader.Next()) {
    const char* name = de->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    if (kernel_mounts && IsKernelMount(JoinPath(linux_dir.Text(), name))) continue;
    std::string_view real = name;
    if (knows_names) {
      uint64_t hash = TextHash(real);
      if (NameEntry* e = FindReal(d, real, IndexHash(hash))) {
        e->present = true;
        ++found_again;
        e->kind = de->d_type;
        continue;
      }
      if (const RememberedName* r = RecallName(d, hash); r && fresh) {
        uint32_t at = added_texts.size();
        pins.push_back({at, r});
        uint8_t flags = AppendName(added_texts, real) | kPinned;
        added.push_back({at, uint16_t(real.size()), de->d_type, flags});
        continue;
      } else if (r) {
        known.push_back({uint32_t(r - d.remembered.data()), name});
        known_kinds.push_back(de->d_type);
        continue;
      }
    }
    uint32_t at = added_texts.size();
    added.push_back({at, uint16_t(real.size()), de->d_type, AppendName(added_texts, real)});
  }
  if (own) close(fd);
  // Read afresh from names only, the table is what a fresh one would be while the directory's
  // stamps are those of its last reading.
  const DirectoryStamp& before = d.given_up_stamp;
  bool unchanged = fresh && stamp.trusted && before.trusted &&
                   SameTime(stamp.mtime, before.mtime) && SameTime(stamp.ctime, before.ctime);
  d.stamp = stamp;
  if (!known.empty()) {
    std::vector<uint64_t> back;
    for (const auto& [at, name] : known) back.push_back(d.remembered[at].hash());
    std::sort(back.begin(), back.end());
    AddRemembered(d, known, known_kinds);
    ForgetRemembered(d, back);
  }
  // Names that came or went since an earlier reading: aliases a fresh table would not give.
  if (fresh)
    d.reproducible = unchanged;
  else if (knows_names && (found_again != d.entries.size() || !known.empty() || !added.empty()))
    d.reproducible = false;
  if (!added.empty()) NameNewEntries(d, added, added_texts.GiveTo(d), pins);
  if (fresh) {
    std::vector<uint64_t> back;
    for (const Pin& pin : pins) back.push_back(pin.remembered->hash());
    std::sort(back.begin(), back.end());
    ForgetRemembered(d, back);
    if (!d.remembered.empty()) d.reproducible = false;  // a directory of them has gone
    d.read_fresh = false;
  }
  CountTableBytes(d);
  KeepNamesWithinBudget(&d);
  return &d;
}

void ReleaseReadNames(std::vector<ReadName>& names) {
  if (names.capacity() > kKeptReadNames) std::vector<ReadName>().swap(names);
}

void SetStampGrain(int64_t nanos) {
  stamp_grain_nanos = nanos;
}

void ResetDirectoryReading() {
  file_system_types.clear();
  stamp_grain_nanos = kStampGrainNanos;
}

}  // namespace machine::disk
