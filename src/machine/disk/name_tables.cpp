// The names tables, one per directory by identity (device and inode), so that every route to
// a directory, through links or not, sees the same aliases.
// The rule they keep: a table is given up only when no service in progress uses it, and every
// alias it handed out stays its name's, kept as the name's hash and the alias's number.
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
// there to give up, whatever the tree a walk goes through: enough for a tree of some 80,000
// entries to be searched again without a reading. Over it, the tables used longest ago are
// given up first, to the hashes and alias numbers of the names whose aliases were handed out
// (12 bytes a name, outside the budget); a larger tree is read again at the next search, at
// the cost of its first.
constexpr size_t kNamesBudget = size_t(6) << 20;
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

// The indexes of the remembered names are made again when next asked.
void DropRememberedIndexes(DirectoryNames& d) {
  d.by_remembered.Clear();
  d.by_remembered_alias.Clear();
}

// Whether a path can pass through the entry (a directory, a link to one, or of unknown type).
bool OnAPath(const NameEntry& e) {
  return e.kind == DT_DIR || e.kind == DT_LNK || e.kind == DT_UNKNOWN;
}

// Whether a table given up keeps the entry's name and alias: the program was given the alias
// (or named the entry by it), a path may pass through it, or its long name as shown is its
// alias (a look-alike of another in code page 437; rare).
bool KeptWhenGivenUp(const NameEntry& e) {
  return e.alias.given || OnAPath(e) || e.has_shown;
}

// A table given up: the names it keeps and their aliases' numbers, for the next reading, and
// the names that had gone already. With read_fresh the next reading gives the other names
// their aliases anew; else they come after those kept, as names new to the directory.
// With all, every name is kept: a search still reading the table may hand out more aliases.
std::shared_ptr<DirectoryNames> Remember(const DirectoryNames& d, bool read_fresh, bool all) {
  auto kept = std::make_shared<DirectoryNames>();
  kept->read_fresh = read_fresh;
  if (read_fresh) kept->given_up_stamp = d.stamp;
  // Numbering starts again from 1, each alias checked free.
  size_t kept_names = d.remembered.size();
  for (const NameEntry& e : d.entries) kept_names += all || KeptWhenGivenUp(e);
  kept->remembered.reserve(kept_names);
  for (const NameEntry& e : d.entries)
    if (all || KeptWhenGivenUp(e)) kept->remembered.push_back(RememberName(e));
  kept->remembered.insert(kept->remembered.end(), d.remembered.begin(), d.remembered.end());
  kept->last_use = d.last_use;
  kept->reproducible = d.reproducible;
  CountTableBytes(*kept);
  return kept;
}

// Gives up the tables of directories nobody uses while the tables are over the limit: down to
// a quarter below it, so that a walk through a large tree, which passes the limit again and
// again, goes over all the tables once in many directories rather than at each one. With
// erase, a table whose aliases a fresh reading of the same names gives again is read afresh
// next time, and goes altogether when it keeps no name; the others are read as a directory
// whose names have changed. The names kept are outside the limit.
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
    Uncount(*d);
    // Every alias given out stays known: a path the program keeps names the file it was
    // given for, or nothing, whatever another program adds or removes meanwhile.
    bool read_fresh = erase && d->reproducible;
    if (!d->entries.empty()) d = Remember(*d, read_fresh, d.use_count() > 1);
    if (read_fresh && d->remembered.empty()) {
      Uncount(*d);
      directories.erase(it);  // a search still reading the table keeps it alive
      ++tables_erased;
    }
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

const RememberedName* RecallName(DirectoryNames& d, uint64_t hash) {
  if (d.remembered.empty()) return nullptr;
  if (d.by_remembered.Empty()) {
    d.by_remembered.Reserve(d.remembered.size());
    for (size_t i = 0; i < d.remembered.size(); ++i)
      d.by_remembered.Add(IndexHash(d.remembered[i].hash()), uint32_t(i));
  }
  const RememberedName* found = nullptr;
  d.by_remembered.Each(IndexHash(hash), [&](uint32_t i) {
    if (d.remembered[i].hash() == RememberedName::Kept(hash)) found = &d.remembered[i];
  });
  return found;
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
    return std::binary_search(back.begin(), back.end(), r.hash());
  });
  d.remembered.shrink_to_fit();
  DropRememberedIndexes(d);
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
                 d.by_remembered.Bytes() + d.by_remembered_alias.Bytes();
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
