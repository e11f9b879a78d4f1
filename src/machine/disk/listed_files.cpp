// The stats the latest directory listing made of its regular files. A program that lists a
// directory and then opens its files one by one (a search through their contents) would have
// each open make a stat of its own of what the listing has just stated; while the listing's
// stat is valid, the open takes it instead. The bytes are read after the open
// either way, so the stat only tells the handle the file's type and the size and stamps to
// compare later stats with: one older by less than the validity period makes the handle's
// next check come sooner, never later.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "machine/disk/disk.h"

namespace machine::disk {
namespace {

// Beyond this many files in one directory the rest are opened with a stat of their own: the
// first ones are kept, as a search opens them in the listing's order, and a listing of a large
// directory (20,000 files, for one Enter) costs no more than this many of these records.
constexpr size_t kMostListed = 4096;

// A file by its entry in the directory's names table (the listing and the open find the same
// one), and the text of its name there, which moves whenever the table is read afresh.
// Only what an open asks of the stat is kept: a fifth of a whole struct stat.
struct ListedFile {
  const NameEntry* entry = nullptr;
  const char* text = nullptr;
  uint32_t length = 0;
  mode_t mode = 0;
  uint64_t size = 0;
  ino_t ino = 0;
  dev_t dev = 0;
  struct timespec mtime = {}, ctime = {};
  CacheStamp made;
};

struct {
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<ListedFile> files;
  std::vector<uint32_t> slots;  // open addressing by the entry: number + 1, 0 free
} listed;

size_t Hash(const NameEntry* entry) {
  return size_t((uintptr_t(entry) >> 3) * 0x9E3779B97F4A7C15ull >> 20);
}

// The slot of entry: its own, or the free one where it would go.
uint32_t& SlotOf(const NameEntry* entry) {
  size_t mask = listed.slots.size() - 1;
  size_t at = Hash(entry) & mask;
  while (listed.slots[at] != 0 && listed.files[listed.slots[at] - 1].entry != entry)
    at = (at + 1) & mask;
  return listed.slots[at];
}

void Clear(dev_t dev, ino_t ino) {
  listed.dev = dev;
  listed.ino = ino;
  listed.files.clear();
  listed.slots.assign(std::max<size_t>(listed.slots.size(), 1024), 0);
}

}  // namespace

void NoteListedFile(dev_t dir_dev, ino_t dir_ino, const NameEntry& entry, const struct statx& sx,
                    const CacheStamp& made) {
  constexpr unsigned kNeeded = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_INO;
  if ((sx.stx_mask & kNeeded) != kNeeded || !S_ISREG(sx.stx_mode)) return;
  if (listed.dev != dir_dev || listed.ino != dir_ino || listed.slots.empty())
    Clear(dir_dev, dir_ino);
  else if (listed.files.size() >= kMostListed)
    return;
  if ((listed.files.size() + 1) * 2 > listed.slots.size()) {  // at most half full
    listed.slots.assign(listed.slots.size() * 2, 0);
    for (size_t i = 0; i < listed.files.size(); ++i)
      SlotOf(listed.files[i].entry) = uint32_t(i + 1);
  }
  uint32_t& slot = SlotOf(&entry);
  if (slot == 0) {
    listed.files.emplace_back();
    slot = uint32_t(listed.files.size());
  }
  ListedFile& f = listed.files[slot - 1];
  f.entry = &entry;
  f.text = entry.real.text;
  f.length = entry.real.length;
  f.mode = sx.stx_mode;
  f.size = sx.stx_size;
  f.ino = sx.stx_ino;
  f.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  f.mtime = {time_t(sx.stx_mtime.tv_sec), long(sx.stx_mtime.tv_nsec)};
  f.ctime = {time_t(sx.stx_ctime.tv_sec), long(sx.stx_ctime.tv_nsec)};
  f.made = made;
}

bool ListedFileStat(dev_t dir_dev, ino_t dir_ino, const NameEntry& entry, struct stat* out,
                    CacheStamp* made) {
  if (listed.slots.empty() || listed.dev != dir_dev || listed.ino != dir_ino) return false;
  uint32_t slot = SlotOf(&entry);
  if (slot == 0) return false;
  const ListedFile& f = listed.files[slot - 1];
  if (f.text != entry.real.text || f.length != entry.real.length || !IsValid(f.made)) return false;
  *out = {};
  out->st_mode = f.mode;
  out->st_size = off_t(f.size);
  out->st_ino = f.ino;
  out->st_dev = f.dev;
  out->st_mtim = f.mtime;
  out->st_ctim = f.ctime;
  *made = f.made;
  return true;
}

void ForgetListedFiles() {
  listed.files.clear();
  listed.slots.clear();
}

}  // namespace machine::disk
