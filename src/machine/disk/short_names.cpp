// 8.3 aliases, made the way Windows 95 made them for its long names: a name that already is
// a valid upper-case 8.3 name is its own alias, a lower- or mixed-case one takes its upper-case
// form while nothing else holds it, and anything else becomes up to six characters of its base,
// "~", the first free number and up to three characters of its last extension. Aliases are
// handed out once per directory and kept for the whole run, so a path the program stored keeps
// naming the same file even when new files appear beside it, and names nothing once that file
// has gone (never another whose name differs only in case).
//
// Names are shown in code page 437; a character it lacks becomes "_", and the alias (never the
// lossy long name) is what tells such files apart.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <unordered_map>

#include "machine/code_page.h"
#include "machine/disk/disk.h"

namespace machine::disk {
namespace {

constexpr size_t kBaseLength = 8;
constexpr size_t kExtensionLength = 3;
constexpr size_t kTailBaseLength = 6;  // characters of the base kept before "~n"
constexpr char kSpecials[] = "!#$%&'()-@^_`{}~";

// Names kept in tables of directories not in use: enough for a walk through a tree of some
// 200,000 entries to read each directory once, for a few megabytes.
constexpr size_t kIdleNames = 200000;

// Directories by identity (device and inode), so that every route to one, through links or
// not, sees the same aliases.
struct IdentityHash {
  size_t operator()(const std::pair<dev_t, ino_t>& id) const {
    return std::hash<uint64_t>()(uint64_t(id.second) * 0x9E3779B97F4A7C15ull ^ uint64_t(id.first));
  }
};
// Never freed: the tables of a large tree take a while to free, and the process ends anyway.
using DirectoryTables =
    std::unordered_map<std::pair<dev_t, ino_t>, std::shared_ptr<DirectoryNames>, IdentityHash>;
DirectoryTables& directories = *new DirectoryTables;
// The entries of all tables in directories, kept as they grow and are let go: summing them at
// every read of a directory would cost a walk over all the tables each time.
size_t names_in_tables = 0;
uint64_t use_clock = 0;
uint64_t service_start = 0;  // tables used since this tick belong to the service in progress

// The tables looked up lately, by the low bits of the inode: a service comes back to the same
// few directories (the current one, the way to it) again and again. Each points at the map's
// own value, which stays in place (a table let go is replaced in it) until the map is cleared.
struct RecentTable {
  dev_t dev = 0;
  ino_t ino = 0;
  std::shared_ptr<DirectoryNames>* slot = nullptr;
};
constexpr size_t kRecentTables = 64;
RecentTable recent_tables[kRecentTables];

std::shared_ptr<DirectoryNames>* RememberSlot(dev_t dev, ino_t ino,
                                              std::shared_ptr<DirectoryNames>* slot) {
  recent_tables[ino % kRecentTables] = {dev, ino, slot};
  return slot;
}

std::shared_ptr<DirectoryNames>* RecentSlot(dev_t dev, ino_t ino) {
  const RecentTable& r = recent_tables[ino % kRecentTables];
  return r.slot && r.ino == ino && r.dev == dev ? r.slot : nullptr;
}

// The map's value for the directory (nullptr when it has none).
std::shared_ptr<DirectoryNames>* TableSlot(dev_t dev, ino_t ino) {
  if (std::shared_ptr<DirectoryNames>* slot = RecentSlot(dev, ino)) return slot;
  auto it = directories.find({dev, ino});
  return it == directories.end() ? nullptr : RememberSlot(dev, ino, &it->second);
}

// The same, made when missing.
std::shared_ptr<DirectoryNames>& MadeTableSlot(dev_t dev, ino_t ino) {
  if (std::shared_ptr<DirectoryNames>* slot = RecentSlot(dev, ino)) return *slot;
  return *RememberSlot(dev, ino, &directories.try_emplace({dev, ino}).first->second);
}

uint64_t Mix(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The last text.size() % 8 bytes of the text, as one little-endian word: without reading
// past the text, and without a loop over its bytes.
uint64_t TailWord(std::string_view text) {
  size_t n = text.size() % 8;
  const char* p = text.data() + text.size() - n;
  auto load = [](const char* at, size_t size) {
    uint64_t word = 0;
    std::memcpy(&word, at, size);
    return word;
  };
  if (n == 0) return 0;
  if (text.size() >= 8) return load(text.data() + text.size() - 8, 8) >> (8 * (8 - n));
  if (n >= 4) return load(p, 4) | load(p + n - 4, 4) << (8 * (n - 4));
  return uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n / 2])) << (8 * (n / 2)) |
         uint64_t(uint8_t(p[n - 1])) << (8 * (n - 1));
}

// A to Z of a word's bytes where all are ASCII, else the code page's pairs byte by byte.
uint64_t UpperWord(uint64_t word) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  if ((word & kHigh) == 0) {
    uint64_t from_a = word + 0x1F1F1F1F1F1F1F1Full;  // high bit where the byte is 'a' or above
    uint64_t past_z = word + 0x0505050505050505ull;  // high bit where it is above 'z'
    return word ^ ((from_a & ~past_z & kHigh) >> 2);
  }
  uint64_t upper = 0;
  for (int shift = 0; shift < 64; shift += 8)
    upper |= uint64_t(uint8_t(UpperDosChar(char(word >> shift)))) << shift;
  return upper;
}

// Eight bytes at a time: stable for the run (never stored), cheap, well spread. With upper,
// the hash of the text in upper case (UpperDos), without a copy of it.
template <bool upper>
uint64_t HashText(std::string_view text) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    h = Mix(h ^ (upper ? UpperWord(word) : word));
  }
  uint64_t rest = TailWord(text);
  return Mix(h ^ (upper ? UpperWord(rest) : rest));
}

uint64_t LongHash(std::string_view text) {
  return HashText<false>(text);
}

// The index's hash of a text, from its LongHash.
uint32_t IndexHash(uint64_t long_hash) {
  return uint32_t(long_hash >> 32) | 1;  // never 0, whatever the text
}

// NameHash(UpperDos(text)).
uint32_t UpperHash(std::string_view text) {
  return IndexHash(HashText<true>(text));
}

// UpperDos(text) == upper, without the copy.
bool UpperEquals(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (UpperDosChar(text[i]) != upper[i]) return false;
  return true;
}

// Printable ASCII is the same in code page 437: most names are shown as they are.
// Eight bytes at a time: none below a blank, none from DEL up, no backslash.
bool PlainName(std::string_view real) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= real.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, real.data() + i, 8);
    uint64_t below_blank = (w - 0x20 * kOnes) & ~w;
    uint64_t from_del = (w + kOnes) | w;
    uint64_t backslash = ((w ^ '\\' * kOnes) - kOnes) & ~(w ^ '\\' * kOnes);
    if ((below_blank | from_del | backslash) & kHigh) return false;
  }
  for (; i < real.size(); ++i)
    if (real[i] < 0x20 || real[i] >= 0x7F || real[i] == '\\') return false;
  return true;
}

DirectoryNames& Touch(DirectoryNames& d) {
  d.last_use = ++use_clock;
  return d;
}

std::string Join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (dir != "/") path += '/';
  path += name;
  return path;
}

// The characters an 8.3 name may hold, as one table.
constexpr std::array<bool, 256> kDosCharacters = [] {
  std::array<bool, 256> t{};
  for (size_t c = 0; c < t.size(); ++c)
    t[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80;
  for (const char* c = kSpecials; *c; ++c) t[uint8_t(*c)] = true;
  return t;
}();

bool IsDosCharacter(uint8_t c) {
  return kDosCharacters[c];
}

// hash: NameHash(alias), which every index of aliases and upper-case names uses.
bool Taken(const DirectoryNames& d, std::string_view alias, uint32_t hash) {
  bool taken = false;
  d.by_alias.Each(hash, [&](uint32_t i) { taken = taken || d.entries[i].alias == alias; });
  if (taken || d.remembered.empty()) return taken;
  // The aliases of names that have gone stay theirs, for when they come back.
  d.by_remembered_alias.Each(hash,
                             [&](uint32_t i) { taken = taken || alias == d.remembered[i].alias; });
  return taken;
}

// The long name as first shown, upper case (a later look-alike goes by its alias instead).
std::string UpperKey(const NameEntry& e) {
  return e.shown_text ? UpperDos(ShownName(e.real, nullptr)) : UpperDos(e.real);
}

bool HasUpperKey(const NameEntry& e, std::string_view upper) {
  return e.shown_text ? UpperKey(e) == upper : UpperEquals(e.real, upper);
}

bool Free(const DirectoryNames& d, std::string_view alias, uint32_t hash, size_t self) {
  if (Taken(d, alias, hash)) return false;
  // An alias never spells another entry's long name, so neither name space can mislead.
  bool other = false;
  d.by_upper.Each(
      hash, [&](uint32_t i) { other = other || (i != self && HasUpperKey(d.entries[i], alias)); });
  return !other;
}

void SetAlias(DirectoryNames& d, size_t index, std::string_view alias, uint32_t hash) {
  d.entries[index].alias = alias;
  d.by_alias.Add(hash, uint32_t(index));
}

void SetAlias(DirectoryNames& d, size_t index, std::string_view alias) {
  SetAlias(d, index, alias, NameHash(alias));
}

void GiveNumberedAlias(DirectoryNames& d, size_t index, std::string_view shown) {
  // The name in upper case without its spaces and leading dots: up to six characters of what
  // comes before its last dot, and three of what follows it.
  std::string_view name = shown;
  size_t lead = 0;
  while (lead < name.size() && (name[lead] == '.' || name[lead] == ' ')) ++lead;
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot < lead) dot = std::string_view::npos;
  auto dos = [](char c) { return IsDosCharacter(uint8_t(c)) ? c : '_'; };
  char base[kBaseLength + 1] = {};
  size_t base_length = 0;
  for (size_t i = lead; i < std::min(dot, name.size()) && base_length < kTailBaseLength; ++i)
    if (name[i] != '.' && name[i] != ' ') base[base_length++] = dos(UpperDosChar(name[i]));
  char ext[kExtensionLength + 1] = {};
  size_t ext_length = 0;
  if (dot != std::string_view::npos)
    for (size_t i = dot + 1; i < name.size() && ext_length < kExtensionLength; ++i)
      if (name[i] != ' ') ext[ext_length++] = dos(UpperDosChar(name[i]));
  if (base_length == 0) base[base_length++] = '_';
  // Whole buffers are copied and the lengths cut them: copies of a fixed size cost no call.
  char key[kBaseLength + 1 + sizeof ext];
  std::memcpy(key, base, kBaseLength);
  key[base_length] = '.';
  std::memcpy(key + base_length + 1, ext, sizeof ext);
  int& n = d.next_tail.At(LongHash(std::string_view(key, base_length + 1 + ext_length)) | 1);
  if (n == 0) n = 1;
  for (;; ++n) {
    char digits[12];
    size_t digit_count = 0;
    for (int v = n; v > 0; v /= 10) digits[digit_count++] = char('0' + v % 10);
    char alias[kBaseLength + 1 + kExtensionLength + sizeof digits];
    size_t length = std::min(base_length, kBaseLength - 1 - digit_count);
    std::memcpy(alias, base, kBaseLength);
    alias[length++] = '~';
    while (digit_count > 0) alias[length++] = digits[--digit_count];
    if (ext_length) {
      alias[length++] = '.';
      std::memcpy(alias + length, ext, sizeof ext);
      length += ext_length;
    }
    std::string_view candidate(alias, length);
    uint32_t hash = NameHash(candidate);
    if (Free(d, candidate, hash, index)) {
      ++n;
      SetAlias(d, index, candidate, hash);
      return;
    }
  }
}

// What a new name's alias depends on besides the names around it, worked out once.
struct NewName {
  size_t index;
  bool lossy;  // code page 437 lost something of the name
  bool fits;   // the name as shown is an 8.3 name
  bool upper;  // and in upper case already
};

void GiveAlias(DirectoryNames& d, const NewName& n) {
  std::string_view shown = d.entries[n.index].shown();
  // A name that spells its own alias only needs the alias to be unclaimed; any other name is
  // numbered without asking.
  if (n.fits) {
    ShortAlias upper;  // 8.3: never longer than 12
    upper = shown;
    for (char* c = upper.text; *c; ++c) *c = UpperDosChar(*c);
    std::string_view alias = upper;
    uint32_t hash = NameHash(alias);
    if (n.upper ? !Taken(d, alias, hash) : Free(d, alias, hash, n.index)) {
      SetAlias(d, n.index, alias, hash);
      return;
    }
  }
  GiveNumberedAlias(d, n.index, shown);
}

// Indexes the entry at the index by its real and upper-case names (real_hash: LongHash of the
// real name); whether code page 437 lost something of the name.
bool IndexEntry(DirectoryNames& d, size_t index, uint64_t real_hash) {
  NameEntry& e = d.entries[index];
  bool lossy = false;
  if (!PlainName(e.real)) {
    std::string shown = ShownName(e.real, &lossy);
    if (shown != e.real) e.shown_text = std::make_unique<std::string>(shown);
  }
  d.by_real.Add(IndexHash(real_hash), uint32_t(index));
  d.by_upper.Add(UpperHash(e.shown()), uint32_t(index));
  return lossy;
}

// Room for this many bytes of names in the table's own store of texts.
char* TextRoom(DirectoryNames& d, size_t bytes) {
  return d.texts.emplace_back(std::make_unique_for_overwrite<char[]>(bytes)).get();
}

NameEntry& Place(DirectoryNames& d, NameText real, uint8_t kind) {
  NameEntry& e = d.entries.emplace_back();
  ++names_in_tables;
  e.real = real;
  e.kind = kind;
  e.present = true;
  return e;
}

// The first entry (lowest number, below `before`) shown as the text, or -1.
int64_t FirstShown(const DirectoryNames& d, std::string_view text, size_t before = SIZE_MAX) {
  int64_t first = -1;
  d.by_upper.Each(UpperHash(text), [&](uint32_t i) {
    if (i < before && d.entries[i].shown() == text && (first < 0 || i < first)) first = i;
  });
  return first;
}

// Two long names that code page 437 shows alike: the later ones go by their aliases.
void IndexShown(DirectoryNames& d, size_t index, bool lossy) {
  NameEntry& e = d.entries[index];
  if (lossy && FirstShown(d, e.shown(), index) >= 0)
    e.shown_text = std::make_unique<std::string>(std::string_view(e.alias));
}

// A name read from the directory that the table does not know yet, kept with the others of
// its reading in one text (each followed by a NUL), which becomes the table's block of them.
struct ReadName {
  uint32_t at;  // where it begins in the text of the reading
  uint32_t length;
  uint64_t hash;  // LongHash of the name
  uint8_t kind;
};

// Places the names new to the table and gives them their aliases, in the order of their
// names, so the same names always get the same aliases. texts: the names, as ReadName says.
void NameNewEntries(DirectoryNames& d, const std::vector<ReadName>& names, std::string_view texts) {
  char* block = TextRoom(d, texts.size());
  std::memcpy(block, texts.data(), texts.size());
  auto real_of = [&](const ReadName& n) { return NameText{block + n.at, n.length}; };
  static std::vector<std::pair<uint64_t, uint32_t>> order;  // their room serves every reading
  static std::vector<NewName> added;
  // By the first eight bytes as one number first (as the byte order of the names compares
  // them), the whole names only where those are the same.
  order.resize(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    std::string_view real = real_of(names[i]);
    uint64_t head = 0;
    if (real.size() >= 8)
      std::memcpy(&head, real.data(), 8);
    else
      head = TailWord(real);  // the whole name, zeros after it
    order[i] = {__builtin_bswap64(head), uint32_t(i)};
  }
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first
                              : std::string_view(real_of(names[a.second])) <
                                    std::string_view(real_of(names[b.second]));
  });
  d.by_real.Reserve(names.size());
  d.by_upper.Reserve(names.size());
  d.by_alias.Reserve(names.size());
  d.next_tail.Reserve(names.size());
  added.clear();
  for (auto [head, at] : order) {
    const ReadName& name = names[at];
    size_t index = d.entries.size();
    const NameEntry& e = Place(d, real_of(name), name.kind);
    NewName n = {index, IndexEntry(d, index, name.hash), false, false};
    std::string_view shown = e.shown();
    n.fits = !n.lossy && IsValidShortName(shown);
    n.upper = n.fits && UpperEquals(shown, shown);
    added.push_back(n);
  }
  // Names that already are upper-case 8.3 names claim themselves before anything is numbered.
  for (const NewName& n : added)
    if (n.upper) GiveAlias(d, n);
  for (const NewName& n : added)
    if (!n.upper) GiveAlias(d, n);
  for (const NewName& n : added)
    if (n.lossy) IndexShown(d, n.index, n.lossy);
}

// Names a dropped table knew come back with their aliases, in their old order.
void AddRemembered(DirectoryNames& d, std::vector<std::pair<RememberedName, std::string>>& known,
                   const std::vector<uint8_t>& kinds) {
  std::vector<size_t> order(known.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return known[a].first.position < known[b].first.position; });
  size_t bytes = 0;
  for (const auto& [r, name] : known) bytes += name.size() + 1;
  char* block = TextRoom(d, bytes);
  std::vector<std::pair<size_t, bool>> added;
  for (size_t k : order) {
    size_t index = d.entries.size();
    const std::string& name = known[k].second;
    std::memcpy(block, name.c_str(), name.size() + 1);
    Place(d, NameText{block, uint32_t(name.size())}, kinds[k]);
    block += name.size() + 1;
    bool lossy = IndexEntry(d, index, known[k].first.hash);
    SetAlias(d, index, known[k].first.alias);
    added.push_back({index, lossy});
  }
  for (auto [index, lossy] : added) IndexShown(d, index, lossy);
}

void IndexRemembered(DirectoryNames& d);

// A table let go: only the names and their aliases are kept, for the next reading.
std::shared_ptr<DirectoryNames> Remember(const DirectoryNames& d) {
  auto kept = std::make_shared<DirectoryNames>();
  kept->next_tail = d.next_tail;
  uint32_t position = 0;
  for (const NameEntry& e : d.entries) {
    RememberedName r;
    r.hash = LongHash(e.real);
    r.position = position++;
    std::string_view alias = e.alias;
    std::memcpy(r.alias, alias.data(), std::min(alias.size(), sizeof r.alias - 1));
    kept->remembered.push_back(r);
  }
  for (RememberedName r : d.remembered) {
    r.position += position;
    kept->remembered.push_back(r);
  }
  std::sort(kept->remembered.begin(), kept->remembered.end(),
            [](const RememberedName& a, const RememberedName& b) { return a.hash < b.hash; });
  kept->last_use = d.last_use;
  IndexRemembered(*kept);
  return kept;
}

// Lets go of the tables of directories nobody uses while their names are too many: down to a
// quarter below the limit, so that a walk through a large tree, which passes the limit again
// and again, looks over all the tables once in many directories rather than at each one.
void LetGoOfIdleTables(const DirectoryNames* keep, size_t limit) {
  size_t total = names_in_tables;
  if (total <= limit) return;
  limit -= limit / 4;
  std::vector<std::pair<dev_t, ino_t>> current;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (Drive* drive = FindDrive(letter))
      if (const DirDescriptor* h = OpenDirectory(*drive, drive->cwd))
        current.push_back({h->dev, h->ino});
  std::vector<std::pair<uint64_t, std::pair<dev_t, ino_t>>> idle;
  for (const auto& [key, d] : directories)
    if (d.get() != keep && !d->entries.empty() && d->last_use < service_start &&
        std::find(current.begin(), current.end(), key) == current.end())
      idle.push_back({d->last_use, key});
  std::sort(idle.begin(), idle.end());
  for (const auto& [use, key] : idle) {
    if (total <= limit) break;
    auto& d = directories[key];
    total -= d->entries.size();
    names_in_tables -= d->entries.size();
    d = Remember(*d);  // a search still reading the old table keeps it alive
  }
}

// hash: LongHash of the real name.
const RememberedName* Recall(const DirectoryNames& d, uint64_t hash) {
  if (d.remembered.empty()) return nullptr;
  auto it = std::lower_bound(d.remembered.begin(), d.remembered.end(), hash,
                             [](const RememberedName& r, uint64_t h) { return r.hash < h; });
  return it != d.remembered.end() && it->hash == hash ? &*it : nullptr;
}

NameEntry* FindReal(DirectoryNames& d, std::string_view real, uint32_t hash) {
  NameEntry* found = nullptr;
  d.by_real.Each(hash, [&](uint32_t i) {
    if (!found && d.entries[i].real == real) found = &d.entries[i];
  });
  return found;
}

void IndexRemembered(DirectoryNames& d) {
  d.by_remembered_alias.Clear();
  for (size_t i = 0; i < d.remembered.size(); ++i)
    d.by_remembered_alias.Add(NameHash(d.remembered[i].alias), uint32_t(i));
}

void Forget(DirectoryNames& d, const std::vector<uint64_t>& back) {
  if (back.empty()) return;
  std::erase_if(d.remembered, [&](const RememberedName& r) {
    return std::binary_search(back.begin(), back.end(), r.hash);
  });
  IndexRemembered(d);
}

// The entries of an open directory as the kernel hands them out, a buffer at a time: a
// directory stream would look at the descriptor and set its flags again first, three calls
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

bool Exists(const DirDescriptor& dir, const NameEntry& e, mode_t* seen) {
  struct stat st;
  if (fstatat(dir.fd, e.real.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  *seen = st.st_mode;
  return true;
}

enum class Hit { None, Alias, Exact, Insensitive };

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (uint8_t(c) >= 0x80) return false;
  return true;
}

// Whether the directory holds an entry of exactly this name (as the file system compares).
bool NamedExactly(const DirDescriptor& dir, std::string_view name) {
  struct stat st;
  return fstatat(dir.fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// What a component names in a directory. A DOS name stands for one Linux name at a time: the
// entry an alias was given to, or the entry of exactly that long name, even when that entry has
// gone (then it names nothing, and *gone gets the entry). The plain services take an alias as
// given (upper case) first, then an exact long name; the long-file-name services the other way
// round. A name in some other case names an entry only where no other could be meant: the one
// entry of those letters, whether by its alias or by its long name.
const NameEntry* Match(DirectoryNames& d, std::string_view component, NameSpace space, Hit* hit,
                       const NameEntry** gone = nullptr) {
  char buffer[kMaxPath];  // a component of a path a service takes fits, else it is copied
  std::string long_upper;
  std::string_view upper;
  if (component.size() <= sizeof buffer) {
    for (size_t i = 0; i < component.size(); ++i) buffer[i] = UpperDosChar(component[i]);
    upper = std::string_view(buffer, component.size());
  } else {
    upper = long_upper = UpperDos(component);
  }
  uint32_t hash = NameHash(upper);  // of the alias, and of the long name in upper case
  int64_t alias_at = -1, exact_at = -1, loose_at = -1;
  size_t same_letters = 0;  // entries whose long name is the component in some case
  d.by_alias.Each(hash, [&](uint32_t i) {
    if (d.entries[i].alias == upper) alias_at = i;
  });
  // The first entry shown as the component, and the entries of the same letters.
  d.by_upper.Each(hash, [&](uint32_t i) {
    const NameEntry& e = d.entries[i];
    if ((exact_at < 0 || i < exact_at) && e.shown() == component) exact_at = i;
    if (HasUpperKey(e, upper)) {
      ++same_letters;
      loose_at = i;
    }
  });
  const NameEntry* none = nullptr;
  if (!gone) gone = &none;
  *gone = nullptr;
  auto named = [&](int64_t i, Hit kind) -> const NameEntry* {
    const NameEntry& e = d.entries[size_t(i)];
    *hit = e.present ? kind : Hit::None;
    if (!e.present) *gone = &e;
    return e.present ? &e : nullptr;
  };
  if (space == NameSpace::Long && exact_at >= 0) return named(exact_at, Hit::Exact);
  if (alias_at >= 0 && upper == component) return named(alias_at, Hit::Alias);
  if (exact_at >= 0) return named(exact_at, Hit::Exact);
  // The letters alone: an alias in another case counts as one more entry they could mean.
  if (alias_at >= 0) {
    bool same = same_letters == 1 && loose_at == alias_at;
    if (same_letters == 0 || same) return named(alias_at, Hit::Insensitive);
  } else if (same_letters == 1) {
    return named(loose_at, Hit::Insensitive);
  }
  *hit = Hit::None;
  return nullptr;
}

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

// Stamps taken at the real time `now` are trusted when old enough that a later change cannot
// carry the same ones.
DirectoryStamp Trusted(DirectoryStamp stamp, const struct timespec& now) {
  int64_t newest = std::max(Nanos(stamp.mtime), Nanos(stamp.ctime));
  stamp.trusted = Nanos(now) - newest > stamp_grain_nanos;
  return stamp;
}

// The directory's stamps now, taken before a reading of its names.
// A look the machine took a moment ago serves: a change since then stamps the directory later
// than the reading, and the next reading sees that.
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

// The stamps of a reading made ahead, taken just before it.
DirectoryStamp StampOf(const ReadAheadListing& ahead) {
  return Trusted(ahead.stamp, ahead.stamped_at);
}

// The table of the directory when its names are still all it holds: read before, under
// stamps that still stand (and no kernel file system mounted in it to be left out).
DirectoryNames* UnchangedTable(const DirDescriptor& dir, const DirectoryStamp& now,
                               const LinuxDir& linux_dir) {
  if (!now.trusted) return nullptr;
  std::shared_ptr<DirectoryNames>* slot = TableSlot(dir.dev, dir.ino);
  if (!slot || !(*slot)->stamp.trusted) return nullptr;
  DirectoryNames& d = **slot;
  if (!SameTime(d.stamp.mtime, now.mtime) || !SameTime(d.stamp.ctime, now.ctime)) return nullptr;
  if (d.stamps_kept < 0) d.stamps_kept = KeepsDirectoryStamps(dir.fd, dir.dev);
  if (!d.stamps_kept || linux_dir.HoldsKernelMounts()) return nullptr;
  return &Touch(d);
}

// Whether the table still holds all the directory's names: its stamps stand, as found now or
// as found while the finding is valid.
bool NamesStand(DirectoryNames& d, const DirDescriptor& dir, const LinuxDir& linux_dir) {
  if (IsValid(d.validated)) return true;
  CacheStamp now = StampNow();
  if (UnchangedTable(dir, StampOf(dir), linux_dir) != &d) return false;
  d.validated = now;
  return true;
}

}  // namespace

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

void ResetNames() {
  ResetReadAhead();
  directories.clear();
  for (RecentTable& r : recent_tables) r = {};
  file_system_types.clear();
  stamp_grain_nanos = kStampGrainNanos;
  names_in_tables = 0;
  use_clock = service_start = 0;
}

std::string UpperDos(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperDosChar(c);
  return out;
}

bool IsValidShortName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > kBaseLength || ext.size() > kExtensionLength) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : base)
    if (!IsDosCharacter(uint8_t(c))) return false;
  for (char c : ext)
    if (!IsDosCharacter(uint8_t(c))) return false;
  return true;
}

std::string ShownName(std::string_view real, bool* lossy) {
  // Printable ASCII is the same in code page 437: most names need no conversion at all.
  if (std::all_of(real.begin(), real.end(),
                  [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; })) {
    if (lossy) *lossy = false;
    return std::string(real);
  }
  std::string shown = Utf8ToCp437(real);
  bool changed = Cp437ToUtf8(shown) != real;
  // A backslash or control character would break the DOS path that carries the name.
  for (char& c : shown)
    if (uint8_t(c) < 0x20 || c == '\\') {
      c = '_';
      changed = true;
    }
  if (lossy) *lossy = changed;
  return shown;
}

DirectoryNames* CachedDirectory(const DirDescriptor& dir) {
  std::shared_ptr<DirectoryNames>* slot = TableSlot(dir.dev, dir.ino);
  if (!slot || (*slot)->entries.empty()) return nullptr;
  return &Touch(**slot);
}

std::shared_ptr<DirectoryNames> SharedDirectory(const DirDescriptor& dir) {
  std::shared_ptr<DirectoryNames>* slot = TableSlot(dir.dev, dir.ino);
  return slot ? *slot : nullptr;
}

DirectoryNames* ScanDirectory(const DirDescriptor& held, const LinuxDir& linux_dir,
                              uint16_t* error) {
  uint16_t ignored = 0;
  if (!error) error = &ignored;
  *error = AnyInjectedFaults() ? InjectedFault(DiskOperation::List, linux_dir.Text()) : 0;
  if (*error) return nullptr;
  // A walk may have had it read a moment ago, stamps first.
  const ReadAheadListing* ahead = TakeReadAhead(held, linux_dir);
  DirectoryStamp stamp = ahead ? StampOf(*ahead) : StampOf(held);
  if (DirectoryNames* unchanged = UnchangedTable(held, stamp, linux_dir)) return unchanged;
  bool own = false;
  int fd = -1;
  if (!ahead) {
    fd = ListingDescriptor(held, &own);
    if (fd < 0) {
      *error = errno == EACCES || errno == EPERM ? kErrAccessDenied : kErrPathNotFound;
      return nullptr;
    }
  }
  EntryReader dir = ahead ? EntryReader(ahead->entries) : EntryReader(fd, ReadsWhole(fd, held.dev));
  std::shared_ptr<DirectoryNames>& slot = MadeTableSlot(held.dev, held.ino);
  if (!slot) slot = std::make_shared<DirectoryNames>();
  DirectoryNames& d = Touch(*slot);
  for (NameEntry& e : d.entries) e.present = false;
  // Names of an old table that come back take their old places before the new names.
  // Their room serves every reading (a reading reads nothing else meanwhile).
  static std::vector<ReadName> added;
  static std::string added_texts;
  added.clear();
  added_texts.clear();
  std::vector<std::pair<RememberedName, std::string>> known;
  std::vector<uint8_t> known_kinds;
  bool kernel_mounts = linux_dir.HoldsKernelMounts();
  while (const dirent64* de = dir.Next()) {
    const char* name = de->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    if (kernel_mounts && IsKernelMount(Join(linux_dir.Text(), name))) continue;
    std::string_view real = name;
    uint64_t hash = LongHash(real);
    if (NameEntry* e = FindReal(d, real, IndexHash(hash))) {
      e->present = true;
      e->kind = de->d_type;
    } else if (const RememberedName* r = Recall(d, hash)) {
      known.push_back({*r, name});
      known_kinds.push_back(de->d_type);
    } else {
      added.push_back({uint32_t(added_texts.size()), uint32_t(real.size()), hash, de->d_type});
      added_texts.append(real.data(), real.size() + 1);  // with its NUL
    }
  }
  if (own) close(fd);
  d.stamp = stamp;
  if (!known.empty()) {
    std::vector<uint64_t> back;
    for (const auto& [r, name] : known) back.push_back(r.hash);
    std::sort(back.begin(), back.end());
    AddRemembered(d, known, known_kinds);
    Forget(d, back);
  }
  if (!added.empty()) NameNewEntries(d, added, added_texts);
  LetGoOfIdleTables(&d, kIdleNames);
  return &d;
}

const NameEntry* CachedComponent(const DirDescriptor& dir, std::string_view component,
                                 NameSpace space) {
  DirectoryNames* d = CachedDirectory(dir);
  if (!d) return nullptr;
  Hit hit;
  const NameEntry* e = Match(*d, component, space, &hit);
  return e && hit == (space == NameSpace::Short ? Hit::Alias : Hit::Exact) ? e : nullptr;
}

const NameEntry* KnownComponent(const DirDescriptor& dir, const LinuxDir& linux_dir,
                                std::string_view component, NameSpace space) {
  DirectoryNames* d = CachedDirectory(dir);
  if (!d) return nullptr;
  Hit hit;
  const NameEntry* e = Match(*d, component, space, &hit);
  if (!e) return nullptr;
  if (hit == (space == NameSpace::Short ? Hit::Alias : Hit::Exact)) return e;
  bool standing_alias = space == NameSpace::Long && hit == Hit::Alias && IsAscii(component);
  return standing_alias && NamesStand(*d, dir, linux_dir) ? e : nullptr;
}

const NameEntry* ResolveComponent(const DirDescriptor& dir, const LinuxDir& linux_dir,
                                  std::string_view component, NameSpace space, mode_t* seen,
                                  bool* settled, const NameEntry** gone) {
  const NameEntry* no_entry = nullptr;
  if (!gone) gone = &no_entry;
  *gone = nullptr;
  mode_t ignored = 0;
  if (!seen) seen = &ignored;
  *seen = 0;
  bool unsaid = false;
  if (!settled) settled = &unsaid;
  *settled = false;
  Hit hit;
  // The first choice of the name space, found in the cache and still there, needs no reading.
  if (DirectoryNames* d = CachedDirectory(dir)) {
    const NameEntry* e = Match(*d, component, space, &hit);
    Hit first = space == NameSpace::Short ? Hit::Alias : Hit::Exact;
    if (e && hit == first && Exists(dir, *e, seen)) {
      *settled = true;
      return e;
    }
    // A long-name lookup of an alias (a walk through short paths) stands as well when no entry
    // of exactly that name is there now: a reading could only confirm it. While the names
    // stand, the table says so itself: it holds the entry and no exact one.
    if (e && space == NameSpace::Long && hit == Hit::Alias && IsAscii(component)) {
      if (NamesStand(*d, dir, linux_dir)) {
        *settled = true;
        if (seen == &ignored || Exists(dir, *e, seen)) return e;
        *settled = false;
      } else if (!NamedExactly(dir, component) && Exists(dir, *e, seen)) {
        return e;
      }
    }
  }
  DirectoryNames* d = ScanDirectory(dir, linux_dir);
  if (!d) return nullptr;
  const NameEntry* e = Match(*d, component, space, &hit, gone);
  if (e && linux_dir.HoldsKernelMounts() && IsKernelMount(Join(linux_dir.Text(), e->real)))
    return nullptr;
  *settled = e && hit == (space == NameSpace::Short ? Hit::Alias : Hit::Exact);
  return e;
}

const NameEntry* NamesOf(const DirDescriptor& dir, const LinuxDir& linux_dir,
                         const std::string& real) {
  if (DirectoryNames* d = CachedDirectory(dir))
    if (const NameEntry* e = d->FindReal(real)) return e;
  DirectoryNames* d = ScanDirectory(dir, linux_dir);
  return d ? d->FindReal(real) : nullptr;
}

void SetStampGrain(int64_t nanos) {
  stamp_grain_nanos = nanos;
}

void LetGoOfIdleNames() {
  service_start = use_clock + 1;
  LetGoOfIdleTables(nullptr, 0);
}

void NoteNamesService() {
  service_start = use_clock + 1;
}

uint32_t NameHash(std::string_view text) {
  return IndexHash(LongHash(text));
}

uint64_t TextHash(std::string_view text) {
  return HashText<false>(text);
}

void NameIndex::Add(uint32_t hash, uint32_t index) {
  if ((used_ + 1) * 10 > slots_.size() * 7) {
    std::vector<uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, 0);
    used_ = 0;
    for (uint64_t slot : old)
      if (slot) Add(uint32_t(slot >> 32), uint32_t(slot) - 1);
  }
  size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = (uint64_t(hash) << 32) | (uint64_t(index) + 1);
  ++used_;
}

int& TailCounters::At(uint64_t key) {
  if ((used_ + 1) * 10 > slots_.size() * 7) {
    std::vector<std::pair<uint64_t, int>> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, {0, 0});
    used_ = 0;
    for (auto [k, n] : old)
      if (k) At(k) = n;
  }
  size_t mask = slots_.size() - 1;
  size_t i = size_t(key ^ (key >> 29)) & mask;
  while (slots_[i].first != 0 && slots_[i].first != key) i = (i + 1) & mask;
  if (slots_[i].first == 0) {
    slots_[i].first = key;
    ++used_;
  }
  return slots_[i].second;
}

void NameIndex::Reserve(size_t more) {
  size_t size = slots_.empty() ? 16 : slots_.size();
  while ((used_ + more) * 10 > size * 7) size *= 2;
  if (size == slots_.size()) return;
  std::vector<uint64_t> old = std::move(slots_);
  slots_.assign(size, 0);
  used_ = 0;
  for (uint64_t slot : old)
    if (slot) Add(uint32_t(slot >> 32), uint32_t(slot) - 1);
}

void TailCounters::Reserve(size_t more) {
  size_t size = slots_.empty() ? 16 : slots_.size();
  while ((used_ + more) * 10 > size * 7) size *= 2;
  if (size == slots_.size()) return;
  std::vector<std::pair<uint64_t, int>> old = std::move(slots_);
  slots_.assign(size, {0, 0});
  used_ = 0;
  for (auto [k, n] : old)
    if (k) At(k) = n;
}

void NameIndex::Clear() {
  slots_.clear();
  used_ = 0;
}

NameEntry* DirectoryNames::FindReal(std::string_view real) {
  return disk::FindReal(*this, real, NameHash(real));
}

}  // namespace machine::disk
