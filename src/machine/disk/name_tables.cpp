// The names tables, one per directory by identity (device and inode), so that every route to
// a directory, through links or not, sees the same aliases.
// The rule they keep: a table is given up only when no service in progress uses it, and the
// names it gave aliases to keep them: all of them where the directory's names changed since
// its first reading, else those a path passes through (a fresh reading of an unchanged
// directory gives the others the same aliases again).
#include "machine/disk/name_tables.h"

#include <dirent.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "machine/disk/disk.h"
#include "machine/disk/recent_slots.h"

namespace machine::disk {
namespace {

// The bytes the tables of all directories may take while those of directories not in use are
// there to give up, whatever the tree a walk goes through: enough for a tree of some million
// entries to be searched again without a reading. Over it, the tables used longest ago are
// given up first, to their names and aliases (every alias given out stays known, so giving up
// saves the indexes and little more, and costs a walk over the tables each time).
constexpr size_t kNamesBudget = size_t(64) << 20;
size_t names_budget = kNamesBudget;

struct IdentityHash {
  size_t operator()(const std::pair<dev_t, ino_t>& id) const {
    return MixHash(uint64_t(id.second) ^ std::rotl(uint64_t(id.first), 32));
  }
};
// Never freed: the tables of a large tree take a while to free, and the process ends anyway.
using DirectoryTables =
    std::unordered_map<std::pair<dev_t, ino_t>, std::shared_ptr<DirectoryNames>, IdentityHash>;
DirectoryTables& directories = *new DirectoryTables;
// By the low bits of the inode; a reset clears them with the map.
RecentSlots<DirectoryTables>& recent_tables = *new RecentSlots<DirectoryTables>;
uint64_t tables_erased = 0;
// The bytes of all tables in directories, kept as they grow and are given up: summing them at
// every reading of a directory would cost a walk over all the tables each time.
size_t bytes_in_tables = 0;
size_t bytes_in_names = 0;  // of them, in tables of remembered names only

void Uncount(const DirectoryNames& d) {
  bytes_in_tables -= d.counted_bytes;
  if (d.counted_as_names) bytes_in_names -= d.counted_bytes;
}
uint64_t use_clock = 0;
uint64_t service_start = 0;  // tables used since this tick belong to the service in progress

void IndexRemembered(DirectoryNames& d) {
  d.by_remembered_alias.Clear();
  for (size_t i = 0; i < d.remembered.size(); ++i)
    d.by_remembered_alias.Add(NameHash(d.remembered[i].alias()), uint32_t(i));
}

// Whether a path can pass through the entry (a directory, a link to one, or of unknown type).
bool OnAPath(const NameEntry& e) {
  return e.kind == DT_DIR || e.kind == DT_LNK || e.kind == DT_UNKNOWN;
}

// A table given up: only the names and their aliases are kept, for the next reading (with
// paths_only, those a path can pass through, of a table a fresh reading gives again).
std::shared_ptr<DirectoryNames> Remember(const DirectoryNames& d, bool paths_only) {
  auto kept = std::make_shared<DirectoryNames>();
  if (!paths_only) kept->next_tail = d.next_tail;  // a fresh reading numbers from the start
  kept->paths_only = paths_only;
  if (paths_only) kept->given_up_stamp = d.stamp;
  if (!paths_only) kept->remembered.reserve(d.entries.size() + d.remembered.size());
  uint32_t position = 0;
  for (const NameEntry& e : d.entries) {
    if (paths_only && !OnAPath(e)) continue;
    RememberedName r;
    r.hash = TextHash(e.real);
    r.position = position++;
    std::string_view alias = e.alias;
    std::memcpy(r.alias_text, alias.data(), std::min(alias.size(), sizeof r.alias_text));
    kept->remembered.push_back(r);
  }
  for (RememberedName r : d.remembered) {
    r.position += position;
    kept->remembered.push_back(r);
  }
  std::sort(kept->remembered.begin(), kept->remembered.end(),
            [](const RememberedName& a, const RememberedName& b) { return a.hash < b.hash; });
  kept->last_use = d.last_use;
  kept->reproducible = d.reproducible;
  IndexRemembered(*kept);
  CountTableBytes(*kept);
  return kept;
}

// Gives up the tables of directories nobody uses while the tables are over the limit: down to
// a quarter below it, so that a walk through a large tree, which passes the limit again and
// again, goes over all the tables once in many directories rather than at each one. With
// erase, a table whose aliases a fresh reading of the same names gives again keeps only the
// names a path passes through (nothing at all when it has none); the others keep all their
// names and aliases, for a directory whose names have changed. The names kept are few, and
// the limit leaves them out.
void GiveUpIdleTables(const DirectoryNames* keep, size_t limit, bool erase) {
  if (bytes_in_tables - bytes_in_names <= limit) return;
  limit -= limit / 4;
  std::vector<std::pair<dev_t, ino_t>> current;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (Drive* drive = FindDrive(letter))
      if (const DirDescriptor* cwd = OpenDirectory(*drive, drive->cwd))
        current.push_back({cwd->dev, cwd->ino});
  std::vector<std::pair<uint64_t, std::pair<dev_t, ino_t>>> idle;
  for (const auto& [key, d] : directories)
    if (d.get() != keep && (!d->entries.empty() || (erase && d->remembered.empty())) &&
        d->last_use < service_start &&
        std::find(current.begin(), current.end(), key) == current.end())
      idle.push_back({d->last_use, key});
  std::sort(idle.begin(), idle.end());
  for (const auto& [use, key] : idle) {
    if (bytes_in_tables - bytes_in_names <= limit) break;
    auto it = directories.find(key);
    std::shared_ptr<DirectoryNames>& d = it->second;
    // Every alias given out stays known: a path the program keeps names the file it was
    // given for, or nothing, whatever another program adds or removes meanwhile. Only a
    // table of nothing but directories and links has all it gave out in the names it keeps.
    bool paths_only =
        erase && d->reproducible && std::all_of(d->entries.begin(), d->entries.end(), OnAPath);
    if (d->entries.empty()) {
      Uncount(*d);
      directories.erase(it);  // a search still reading the table keeps it alive
      ++tables_erased;
      continue;
    }
    Uncount(*d);
    d = Remember(*d, paths_only);
  }
}

}  // namespace

std::shared_ptr<DirectoryNames>* TableSlot(dev_t dev, ino_t ino) {
  auto it = recent_tables.Find(directories, {dev, ino}, ino, tables_erased);
  return it == directories.end() ? nullptr : &it->second;
}

std::shared_ptr<DirectoryNames>& MadeTableSlot(dev_t dev, ino_t ino) {
  return recent_tables.FindOrMake(directories, {dev, ino}, ino, tables_erased)->second;
}

DirectoryNames& TouchTable(DirectoryNames& d) {
  d.last_use = ++use_clock;
  return d;
}

void TextBlock::Append(std::string_view text) {
  if (size_ + text.size() + 1 > capacity_) {
    size_t capacity = std::max(capacity_ * 2, std::max(size_ + text.size() + 1, size_t(4096)));
    char* grown = static_cast<char*>(std::realloc(data_, capacity));
    if (!grown) throw std::bad_alloc();
    data_ = grown;
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, text.data(), text.size());
  data_[size_ + text.size()] = 0;
  size_ += text.size() + 1;
}

void TextBlock::Pad(size_t least, size_t length) {
  if (length < least) Append(std::string(least - length - 1, '\0'));
}

const char* TextBlock::GiveTo(DirectoryNames& d) {
  if (char* fitted = static_cast<char*>(std::realloc(data_, size_ ? size_ : 1))) data_ = fitted;
  d.text_bytes += size_;
  const char* block = d.texts.emplace_back(data_).get();
  data_ = nullptr;
  size_ = capacity_ = 0;
  return block;
}

NameEntry& PlaceEntry(DirectoryNames& d, NameText real, uint8_t kind) {
  NameEntry& e = d.entries.emplace_back();
  e.real = real;
  e.kind = kind;
  e.present = true;
  return e;
}

const RememberedName* RecallName(const DirectoryNames& d, uint64_t hash) {
  if (d.remembered.empty()) return nullptr;
  auto it = std::lower_bound(d.remembered.begin(), d.remembered.end(), hash,
                             [](const RememberedName& r, uint64_t h) { return r.hash < h; });
  return it != d.remembered.end() && it->hash == hash ? &*it : nullptr;
}

NameEntry* FindReal(DirectoryNames& d, std::string_view real, uint32_t hash) {
  // A first reading asks for none, and most tables are read once: the index is made late.
  if (d.real_indexed < d.entries.size()) {
    d.by_real.Reserve(d.entries.size() - d.real_indexed);
    for (; d.real_indexed < d.entries.size(); ++d.real_indexed)
      d.by_real.Add(NameHash(d.entries[d.real_indexed].real), d.real_indexed);
  }
  NameEntry* found = nullptr;
  d.by_real.Each(hash, [&](uint32_t i) {
    if (!found && d.entries[i].real == real) found = &d.entries[i];
  });
  return found;
}

void ForgetRemembered(DirectoryNames& d, const std::vector<uint64_t>& back) {
  if (back.empty()) return;
  std::erase_if(d.remembered, [&](const RememberedName& r) {
    return std::binary_search(back.begin(), back.end(), r.hash);
  });
  IndexRemembered(d);
}

DirectoryNames* CachedDirectory(const DirDescriptor& dir) {
  std::shared_ptr<DirectoryNames>* slot = TableSlot(dir.dev, dir.ino);
  if (!slot || (*slot)->entries.empty()) return nullptr;
  return &TouchTable(**slot);
}

std::shared_ptr<DirectoryNames> SharedDirectory(const DirDescriptor& dir) {
  std::shared_ptr<DirectoryNames>* slot = TableSlot(dir.dev, dir.ino);
  return slot ? *slot : nullptr;
}

void CountTableBytes(DirectoryNames& d) {
  size_t bytes = sizeof d + d.entries.size() * sizeof(NameEntry) + d.text_bytes +
                 d.by_real.Bytes() + d.by_alias.Bytes() + d.by_long_upper.Bytes() +
                 d.next_tail.Bytes() + d.remembered.capacity() * sizeof(RememberedName) +
                 d.by_remembered_alias.Bytes();
  Uncount(d);
  d.counted_bytes = bytes;
  d.counted_as_names = d.entries.empty() && !d.remembered.empty();
  bytes_in_tables += bytes;
  if (d.counted_as_names) bytes_in_names += bytes;
}

void KeepNamesWithinBudget(const DirectoryNames* keep) {
  GiveUpIdleTables(keep, names_budget, true);
}

void SetNamesBudget(size_t bytes) {
  names_budget = bytes;
}

size_t NamesTableBytes() {
  return bytes_in_tables;
}

size_t NamesBudgetedBytes() {
  return bytes_in_tables - bytes_in_names;
}

void LetGoOfIdleNames() {
  service_start = use_clock + 1;
  GiveUpIdleTables(nullptr, 0, false);
}

void ResetNames() {
  ResetReadAhead();
  directories.clear();
  recent_tables.Clear();
  ResetDirectoryReading();
  bytes_in_tables = bytes_in_names = 0;
  names_budget = kNamesBudget;
  use_clock = service_start = 0;
}

void NoteNamesService() {
  service_start = use_clock + 1;
}

NameEntry* DirectoryNames::FindReal(std::string_view real) {
  return disk::FindReal(*this, real, NameHash(real));
}

}  // namespace machine::disk
