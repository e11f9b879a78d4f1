// 8.3 aliases, made as Windows 95 made them for its long names: a name that already is a valid
// upper-case 8.3 name is its own alias, a lower- or mixed-case one takes its upper-case form
// while no other entry uses it, and anything else becomes up to six characters of its base,
// "~", the first free number and up to three characters of its last extension.
// The rule it keeps: an alias is given once per directory and kept for the whole run, so a
// stored path names the same file while it exists and nothing once it has gone.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "machine/code_page.h"
#include "machine/disk/disk.h"
#include "machine/disk/name_tables.h"

namespace machine::disk {
namespace {

constexpr size_t kBaseLength = 8;
constexpr size_t kExtensionLength = 3;
constexpr size_t kTailBaseLength = 6;  // characters of the base kept before "~n"
constexpr char kSpecials[] = "!#$%&'()-@^_`{}~";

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
bool AliasInUse(const DirectoryNames& d, std::string_view alias, uint32_t hash) {
  bool in_use = false;
  d.by_alias.Each(hash, [&](uint32_t i) { in_use = in_use || d.entries[i].alias == alias; });
  if (in_use || d.remembered.empty()) return in_use;
  // The aliases of names that have gone stay theirs, for when they come back.
  d.by_remembered_alias.Each(
      hash, [&](uint32_t i) { in_use = in_use || alias == d.remembered[i].alias(); });
  return in_use;
}

// The long name as first shown, upper case (a later name shown alike goes by its alias).
std::string UpperKey(const NameEntry& e) {
  return e.shown_text ? UpperDos(ShownName(e.real, nullptr)) : UpperDos(e.real);
}

}  // namespace

bool HasUpperKey(const NameEntry& e, std::string_view upper) {
  return e.shown_text ? UpperKey(e) == upper : UpperEquals(e.real, upper);
}

namespace {

bool IsFreeAlias(const DirectoryNames& d, std::string_view alias, uint32_t hash, size_t self) {
  if (AliasInUse(d, alias, hash)) return false;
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
  int& n = d.next_tail.At(TextHash(std::string_view(key, base_length + 1 + ext_length)) | 1);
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
    if (IsFreeAlias(d, candidate, hash, index)) {
      ++n;
      SetAlias(d, index, candidate, hash);
      return;
    }
  }
}

// What a new name's alias depends on besides the names around it, worked out once.
constexpr uint8_t kLossy = 1, kFits = 2, kUpper = 4;  // ReadName::flags
struct NewName {
  uint32_t index;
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
    if (n.upper ? !AliasInUse(d, alias, hash) : IsFreeAlias(d, alias, hash, n.index)) {
      SetAlias(d, n.index, alias, hash);
      return;
    }
  }
  GiveNumberedAlias(d, n.index, shown);
}

// Indexes the entry at the index by its upper-case name; whether code page 437 lost something
// of the name.
bool IndexEntry(DirectoryNames& d, size_t index) {
  NameEntry& e = d.entries[index];
  bool lossy = false;
  if (!PlainName(e.real)) {
    std::string shown = ShownName(e.real, &lossy);
    if (shown != e.real) e.shown_text = std::make_unique<std::string>(shown);
  }
  d.by_upper.Add(UpperHash(e.shown()), uint32_t(index));
  return lossy;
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

}  // namespace

void NameNewEntries(DirectoryNames& d, std::vector<ReadName>& names, const char* block) {
  auto real_of = [&](const ReadName& n) { return NameText{block + n.at, n.length}; };
  // By the first eight bytes as one number first (as the byte order of the names compares
  // them), the whole names only where those are the same.
  for (ReadName& n : names) {
    std::string_view real = real_of(n);
    uint64_t head = 0;
    if (real.size() >= 8)
      std::memcpy(&head, real.data(), 8);
    else
      head = TailWord(real);  // the whole name, zeros after it
    n.head = __builtin_bswap64(head);
  }
  std::sort(names.begin(), names.end(), [&](const ReadName& a, const ReadName& b) {
    return a.head != b.head ? a.head < b.head
                            : std::string_view(real_of(a)) < std::string_view(real_of(b));
  });
  d.by_upper.Reserve(names.size());
  d.by_alias.Reserve(names.size());
  uint32_t first = uint32_t(d.entries.size());
  auto new_name = [&](size_t i) {
    uint8_t f = names[i].flags;
    return NewName{uint32_t(first + i), (f & kLossy) != 0, (f & kFits) != 0, (f & kUpper) != 0};
  };
  for (ReadName& name : names) {
    size_t index = d.entries.size();
    const NameEntry& e = PlaceEntry(d, real_of(name), name.kind);
    bool lossy = IndexEntry(d, index);
    std::string_view shown = e.shown();
    bool fits = !lossy && IsValidShortName(shown);
    bool upper = fits && UpperEquals(shown, shown);
    name.flags = uint8_t((lossy ? kLossy : 0) | (fits ? kFits : 0) | (upper ? kUpper : 0));
  }
  // Names that already are upper-case 8.3 names claim themselves before anything is numbered.
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i].flags & kUpper) GiveAlias(d, new_name(i));
  for (size_t i = 0; i < names.size(); ++i)
    if (!(names[i].flags & kUpper)) GiveAlias(d, new_name(i));
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i].flags & kLossy) IndexShown(d, first + i, true);
}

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
    PlaceEntry(d, NameText{block, uint16_t(name.size())}, kinds[k]);
    block += name.size() + 1;
    bool lossy = IndexEntry(d, index);
    SetAlias(d, index, known[k].first.alias());
    added.push_back({index, lossy});
  }
  for (auto [index, lossy] : added) IndexShown(d, index, lossy);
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

}  // namespace machine::disk
