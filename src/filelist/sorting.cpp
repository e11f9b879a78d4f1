// Name case and sorting. The sort is a quicksort in place over the list in expanded memory:
// the pivot and the swap buffers sit in ordinary memory, so a comparison or a swap never
// needs two groups mapped at once.
#include "filelist/sorting.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "config/settings.h"
#include "filelist/file_entry.h"
#include "platform/formatting.h"
#include "platform/long_name_layer.h"
#include "platform/status_row.h"

namespace {

constexpr int kLetterWeight = 255;      // digits and letters weigh more than any other code
constexpr size_t kLongestDosName = 12;  // eight characters, a dot and three more

int Weight(uint8_t c) {
  c = UpperAscii(c);
  bool alnum = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return alnum ? c + kLetterWeight : c;
}

// The first characters where two names differ without regard to case (0 past an end).
void FirstDifference(std::string_view a, std::string_view b, uint8_t& ca, uint8_t& cb) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && UpperAscii(uint8_t(a[i])) == UpperAscii(uint8_t(b[i])))
    ++i;
  ca = i < a.size() ? uint8_t(a[i]) : 0;
  cb = i < b.size() ? uint8_t(b[i]) : 0;
}

std::string_view Name(const FileEntry& e) {
  return std::string_view(e.LongName, strnlen(e.LongName, sizeof(e.LongName)));
}

std::string_view Path(const FileEntry& e) {
  return std::string_view(e.DisplayPath, strnlen(e.DisplayPath, sizeof(e.DisplayPath)));
}

bool SameClass(const FileEntry& x, const FileEntry& y) {
  return (x.Attr & kContainerBits) == (y.Attr & kContainerBits);
}

// The first sixteen characters of a name by weight, one byte each (0 past the end), as two
// numbers: two names that differ there are in the order of their keys, and only names alike
// in them are compared in full. A sort keeps the keys of its entries in ordinary memory.
struct NameKey {
  uint64_t high = 0, low = 0;
  auto operator<=>(const NameKey&) const = default;
};
struct NameKeys {
  NameKey x, y;
};

// The weights in order, numbered from 1: distinct weights, distinct bytes.
struct WeightRanks {
  uint8_t of[256] = {};
  WeightRanks() {
    std::vector<int> weights;
    for (int c = 1; c < 256; ++c) weights.push_back(Weight(uint8_t(c)));
    std::sort(weights.begin(), weights.end());
    weights.erase(std::unique(weights.begin(), weights.end()), weights.end());
    for (int c = 1; c < 256; ++c)
      of[c] = uint8_t(1 + std::lower_bound(weights.begin(), weights.end(), Weight(uint8_t(c))) -
                      weights.begin());
  }
};

NameKey KeyOf(std::string_view name) {
  static const WeightRanks ranks;
  constexpr size_t kPerNumber = 8;
  auto part = [&](size_t from) {
    uint64_t key = 0;
    for (size_t i = from; i < from + kPerNumber; ++i)
      key = key << 8 | (i < name.size() ? ranks.of[uint8_t(name[i])] : 0);
    return key;
  };
  return NameKey{part(0), part(kPerNumber)};
}

bool NameOrder(const FileEntry& x, const FileEntry& y, const NameKeys* keys) {
  if (keys && keys->x != keys->y)
    return Settings.SortAscending ? keys->x < keys->y : keys->x > keys->y;
  return NameBefore(Name(x), Name(y));
}

// Directory or extension parts first, the names when those are equal.
bool PartBefore(const FileEntry& x, const FileEntry& y, bool extension, const NameKeys* keys) {
  PathParts px = SplitPath(Path(x)), py = SplitPath(Path(y));
  const std::string& a = extension ? px.ext : px.dir;
  const std::string& b = extension ? py.ext : py.dir;
  if (a == b) return NameOrder(x, y, keys);
  return NameBefore(a, b);
}

bool SameClassBefore(const FileEntry& x, const FileEntry& y, const NameKeys* keys) {
  switch (Settings.SortType) {
    case kSortName:
      return NameOrder(x, y, keys);
    case kSortSize:
      return EntrySize(x) == EntrySize(y) ? NameOrder(x, y, keys) : EntrySize(x) < EntrySize(y);
    case kSortPath:
      return PartBefore(x, y, false, keys);
    case kSortExtension:
      return PartBefore(x, y, true, keys);
    case kSortTime:
      return x.Time == y.Time ? NameOrder(x, y, keys) : x.Time < y.Time;  // unsigned: to 2107
    case kSortAscii:
      return AsciiBefore(Name(x), Name(y));
    default:
      return x.AddedIndex < y.AddedIndex;
  }
}

void ReadEntry(int index, FileEntry& buffer) {
  std::memcpy(&buffer, &EntryAt(index), sizeof(FileEntry));
}

// The second half of a swap, held until its group is mapped anyway: written at once it
// would cost two group switches per swap (there and back) instead of none.
struct PendingWrite {
  int index = -1;
  FileEntry entry;

  void Flush() {
    if (index < 0) return;
    std::memcpy(&EntryAt(index), &entry, sizeof(FileEntry));
    index = -1;
  }
};

// An entry as the list holds it, the held write included.
const FileEntry& Entry(int index, const PendingWrite& pending) {
  return index == pending.index ? pending.entry : EntryAt(index);
}

// Called after the scan for j, whose group is still mapped: j is read first, i is read and
// written in its own group, and j's new contents wait for the next time j's group is mapped.
void SwapEntries(int i, int j, PendingWrite& pending, std::vector<NameKey>& keys) {
  FileEntry b;
  ReadEntry(j, b);
  ReadEntry(i, pending.entry);
  std::memcpy(&EntryAt(i), &b, sizeof(FileEntry));
  pending.index = j;
  std::swap(keys[size_t(i)], keys[size_t(j)]);
}

// ".." by its first three bytes, without measuring the name.
bool IsParent(const FileEntry& e) {
  return e.LongName[0] == '.' && e.LongName[1] == '.' && e.LongName[2] == 0;
}

bool Before(const FileEntry& x, const FileEntry& y, const NameKeys* keys) {
  // The parent entry leads whatever the key and the direction.
  bool x_parent = IsParent(x), y_parent = IsParent(y);
  if (x_parent && !y_parent) return true;
  if (y_parent) return false;
  if (Settings.SortType == kSortUnsorted || Settings.SortType > kSortAscii)
    return x.AddedIndex < y.AddedIndex;
  if (SameClass(x, y)) return SameClassBefore(x, y, keys);
  // Across classes the size comes before the class: a directory of size 0 leads every file.
  if (Settings.SortType == kSortSize && EntrySize(y) > EntrySize(x)) return true;
  return ClassBefore(x, y);
}

// The sort of [left, right] with the names' keys by list index.
void SortRange(int left, int right, std::vector<NameKey>& keys) {
  int i = left, j = right;
  FileEntry pivot;
  int middle = (left + right) / 2 + 1;
  ReadEntry(middle, pivot);
  NameKey pivot_key = keys[size_t(middle)];
  PendingWrite pending;
  auto before_pivot = [&](int k) {
    NameKeys names{keys[size_t(k)], pivot_key};
    return Before(Entry(k, pending), pivot, &names);
  };
  auto after_pivot = [&](int k) {
    NameKeys names{pivot_key, keys[size_t(k)]};
    return Before(pivot, Entry(k, pending), &names);
  };
  do {
    // The bounds only matter for an order that contradicts itself (a directory with a size
    // under the Size key); they keep every access inside the range.
    while (i < right && before_pivot(i)) ++i;
    while (j > left && after_pivot(j)) --j;
    pending.Flush();  // the scan for j has mapped its group: the held write costs nothing
    if (i <= j) {
      if (i != j) SwapEntries(i, j, pending, keys);
      ++i;
      --j;
    }
  } while (i <= j);
  pending.Flush();
  if (left < j) SortRange(left, j, keys);
  if (i < right) SortRange(i, right, keys);
}

}  // namespace

std::string MixedCase(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  for (size_t i = 0; i < s.size(); ++i) {
    bool starts_word = i == 0 || s[i - 1] == ' ' || s[i - 1] == '_' || s[i - 1] == '-';
    if (starts_word) s[i] = UpperAscii(s[i]);
  }
  return s;
}

void AdjustNameCase(FileEntry& entry) {
  if (Name(entry).size() > kLongestDosName) return;
  PathParts parts = SplitPath(Path(entry));
  std::string dos_name = parts.name + parts.ext;
  // Only a name that is the DOS 8.3 name itself was upper-cased by DOS.
  if (dos_name != Name(entry)) return;
  SetField(entry.LongName, MixedCase(dos_name));
}

bool NameBefore(std::string_view a, std::string_view b) {
  uint8_t ca, cb;
  FirstDifference(a, b, ca, cb);
  return Settings.SortAscending ? Weight(ca) < Weight(cb) : Weight(ca) > Weight(cb);
}

bool AsciiBefore(std::string_view a, std::string_view b) {
  uint8_t ca, cb;
  FirstDifference(a, b, ca, cb);
  return Settings.SortAscending ? UpperAscii(ca) < UpperAscii(cb) : UpperAscii(ca) > UpperAscii(cb);
}

bool ClassBefore(const FileEntry& x, const FileEntry& y) {
  return ((x.Attr & kAttrVolume) && !(y.Attr & kAttrVolume)) ||
         ((x.Attr & kAttrDirectory) && !(y.Attr & kAttrDirectory));
}

bool EntryBefore(const FileEntry& x, const FileEntry& y) {
  return Before(x, y, nullptr);
}

void QuickSort(int left, int right) {
  static std::vector<NameKey> keys;     // its room serves every sort
  int middle = (left + right) / 2 + 1;  // the first pivot, past the end of a range of one
  keys.resize(size_t(std::max(right, middle)) + 1);
  for (int k = left; k <= right; ++k) keys[size_t(k)] = KeyOf(Name(EntryAt(k)));
  SortRange(left, right, keys);
}

namespace {

// A hash of an entry's directory and its name in upper case: entries of one key are names
// that differ only in case, side by side in one directory. Two other names that meet by
// chance are only shown as they are named.
uint64_t CaseBlindKey(const FileEntry& e) {
  std::string_view path = Path(e);
  size_t cut = path.rfind('\\');
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  auto mix = [&h](uint8_t c) { h = (h ^ c) * 1099511628211ull; };
  for (char c : path.substr(0, cut == std::string_view::npos ? 0 : cut + 1)) mix(uint8_t(c));
  mix(0);
  for (char c : Name(e)) mix(UpperAscii(uint8_t(c)));
  return h;
}

// Whether no other name of the directory differs from a found entry's upper-case 8.3 name only
// in case. A search lists only what it found, so the directory is asked: the mixed-case
// spelling the name would be shown in leads back to the entry itself only when it is the one
// name of those letters there (another spelled so, or several others, lead elsewhere or
// nowhere). Without long names there are no other spellings.
bool AloneInItsLetters(const FileEntry& e) {
  std::string_view name = Name(e), path = Path(e);
  size_t cut = path.rfind('\\');
  std::string_view dir = path.substr(0, cut == std::string_view::npos ? 0 : cut + 1);
  std::string shown = MixedCase(name);
  // Only a name that is its own 8.3 name would be shown otherwise.
  if (!LfnAvailable || path.substr(dir.size()) != name || shown == name) return true;
  std::string spelled(dir);
  spelled += shown;
  std::string found = GetLongPathName(spelled);
  size_t slash = found.rfind('\\');
  return !found.empty() && std::string_view(found).substr(slash + 1) == name;
}

}  // namespace

void FinishList() {
  ShowStatus(kAdjustingStatus);
  // A name beside another that differs from it only in case keeps its own case: FILE.TXT
  // shown as File.txt next to a real File.txt would make two lines alike.
  // Only names no longer than an 8.3 name can change, and a name alike but for case is as
  // long: the others need no key.
  static std::vector<uint64_t> keys, sorted;  // their room serves every listing
  static std::vector<int32_t> candidates;
  keys.clear();
  candidates.clear();
  for (int32_t i = 0; i < EntryCount; ++i) {
    const FileEntry& e = EntryAt(i);
    if (Name(e).size() > kLongestDosName) continue;
    keys.push_back(CaseBlindKey(e));
    candidates.push_back(i);
  }
  sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  for (size_t k = 0; k < keys.size(); ++k) {
    auto [first, last] = std::equal_range(sorted.begin(), sorted.end(), keys[k]);
    FileEntry& e = EntryAt(candidates[k]);
    if (last - first == 1 && (!ListIsSearchResult || AloneInItsLetters(e))) AdjustNameCase(e);
  }
  if (EntryCount > 1) {
    ShowStatus(kSortingStatus);
    QuickSort(0, EntryCount - 1);
  }
}
