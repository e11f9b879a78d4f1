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

// What a name's alias depends on besides the names around it (NameEntry::naming): numbered,
// numbered and shown alike with another (code page 437 lost something of it), an 8.3 name,
// or one in upper case already.
constexpr uint8_t kNumbered = 0, kLossy = 1, kFits = 2, kFitsUpper = 3;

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
bool AliasInUse(DirectoryNames& d, std::string_view alias, uint32_t hash) {
  bool in_use = false;
  d.by_alias.Each(hash, [&](uint32_t i) { in_use = in_use || d.entries[i].alias == alias; });
  if (in_use || d.remembered.empty()) return in_use;
  // The aliases of names that have gone stay theirs, for when they come back. Only their hashes
  // are kept: another alias of the same hash is taken as in use too, and the next one is given.
  if (d.by_remembered_alias.Empty()) {
    d.by_remembered_alias.Reserve(d.remembered.size());
    for (size_t i = 0; i < d.remembered.size(); ++i)
      d.by_remembered_alias.Add(d.remembered[i].alias_hash(), uint32_t(i));
  }
  d.by_remembered_alias.Each(hash, [&](uint32_t) { in_use = true; });
  return in_use;
}

// The long name as first shown, upper case (a later name shown alike goes by its alias).
std::string UpperKey(const NameEntry& e) {
  return e.has_shown ? UpperDos(ShownName(e.real, nullptr)) : UpperDos(e.real);
}

}  // namespace

bool HasUpperKey(const NameEntry& e, std::string_view upper) {
  return e.has_shown ? UpperKey(e) == upper : UpperEquals(e.real, upper);
}

uint32_t UpperKeyHash(const NameEntry& e) {
  return e.has_shown ? UpperHash(ShownName(e.real, nullptr)) : UpperHash(e.real);
}

size_t FirstShownLength(const NameEntry& e) {
  return e.has_shown ? ShownName(e.real, nullptr).size() : e.real.size();
}

void IndexLongNames(DirectoryNames& d) {
  if (d.long_indexed == d.entries.size()) return;
  for (; d.long_indexed < d.entries.size(); ++d.long_indexed) {
    const NameEntry& e = d.entries[d.long_indexed];
    if (FirstShownLength(e) > kShortShown) d.by_long_upper.Add(UpperKeyHash(e), d.long_indexed);
  }
}

namespace {

bool IsFreeAlias(DirectoryNames& d, std::string_view alias, uint32_t hash, size_t self) {
  if (AliasInUse(d, alias, hash)) return false;
  // An alias never spells another entry's long name, so neither name space can mislead: the
  // names it could spell are in by_alias too.
  bool other = false;
  d.by_alias.Each(
      hash, [&](uint32_t i) { other = other || (i != self && HasUpperKey(d.entries[i], alias)); });
  return !other;
}

// hash: NameHash(alias). Before the entry's shown name can go over to its alias.
void SetAlias(DirectoryNames& d, size_t index, std::string_view alias, uint32_t hash) {
  NameEntry& e = d.entries[index];
  e.alias = alias;
  // One place in the index serves an alias and a short name of the same hash.
  std::string_view shown = e.shown();
  if (shown.size() <= kShortShown && UpperHash(shown) == hash) return;
  d.by_alias.Add(hash, uint32_t(index));
}

void SetAlias(DirectoryNames& d, size_t index, std::string_view alias) {
  SetAlias(d, index, alias, NameHash(alias));
}

// What a numbered alias keeps of a name: the name in upper case without its spaces and leading
// dots, up to six characters of what comes before its last dot, and three of what follows it.
struct AliasParts {
  char base[kBaseLength + 1] = {};
  size_t base_length = 0;
  char ext[kExtensionLength + 1] = {};
  size_t ext_length = 0;
  explicit AliasParts(std::string_view name) {
    size_t lead = 0;
    while (lead < name.size() && (name[lead] == '.' || name[lead] == ' ')) ++lead;
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot < lead) dot = std::string_view::npos;
    auto dos = [](char c) { return IsDosCharacter(uint8_t(c)) ? c : '_'; };
    for (size_t i = lead; i < std::min(dot, name.size()) && base_length < kTailBaseLength; ++i)
      if (name[i] != '.' && name[i] != ' ') base[base_length++] = dos(UpperDosChar(name[i]));
    if (dot != std::string_view::npos)
      for (size_t i = dot + 1; i < name.size() && ext_length < kExtensionLength; ++i)
        if (name[i] != ' ') ext[ext_length++] = dos(UpperDosChar(name[i]));
    if (base_length == 0) base[base_length++] = '_';
  }
  // The alias of number n, in out (room for 13); its length. Whole buffers are copied and the
  // lengths cut them: copies of a fixed size cost no call.
  size_t Numbered(int n, char* out) const {
    char digits[12];
    size_t digit_count = 0;
    for (int v = n; v > 0; v /= 10) digits[digit_count++] = char('0' + v % 10);
    size_t length = std::min(base_length, kBaseLength - 1 - digit_count);
    std::memcpy(out, base, kBaseLength);
    out[length++] = '~';
    while (digit_count > 0) out[length++] = digits[--digit_count];
    if (ext_length) {
      out[length++] = '.';
      std::memcpy(out + length, ext, sizeof ext);
      length += ext_length;
    }
    return length;
  }
};

void GiveNumberedAlias(DirectoryNames& d, size_t index, std::string_view shown) {
  AliasParts parts(shown);
  char key[kBaseLength + 1 + sizeof parts.ext];
  std::memcpy(key, parts.base, kBaseLength);
  key[parts.base_length] = '.';
  std::memcpy(key + parts.base_length + 1, parts.ext, sizeof parts.ext);
  int& n =
      d.next_tail.At(TextHash(std::string_view(key, parts.base_length + 1 + parts.ext_length)) | 1);
  if (n == 0) n = 1;
  for (;; ++n) {
    char alias[kBaseLength + 1 + kExtensionLength + 12];
    std::string_view candidate(alias, parts.Numbered(n, alias));
    uint32_t hash = NameHash(candidate);
    if (IsFreeAlias(d, candidate, hash, index)) {
      ++n;
      SetAlias(d, index, candidate, hash);
      return;
    }
  }
}

// The long name as first shown (before a later look-alike sent it to its alias).
std::string_view FirstShownName(const NameEntry& e, std::string& room) {
  if (!e.has_shown) return e.real;
  room = ShownName(e.real, nullptr);
  return room;
}

// The alias a remembered name takes again, from its long name as first shown.
ShortAlias AliasAgain(std::string_view shown, const RememberedName& r) {
  ShortAlias alias;
  if (r.tail() == 0) {
    alias = shown;
    for (char& c : alias.text) c = UpperDosChar(c);
  } else {
    char text[kBaseLength + 1 + kExtensionLength + 12];
    alias = std::string_view(text, AliasParts(shown).Numbered(int(r.tail()), text));
  }
  return alias;
}

// Indexes a new entry by its name as shown, where an alias could spell it (the longer ones
// are indexed when first asked for).
void IndexEntry(DirectoryNames& d, size_t index) {
  std::string_view shown = d.entries[index].shown();
  if (shown.size() <= kShortShown) d.by_alias.Add(UpperHash(shown), uint32_t(index));
}

void GiveAlias(DirectoryNames& d, size_t index) {
  const NameEntry& e = d.entries[index];
  std::string_view shown = e.shown();
  // A name that spells its own alias only needs the alias to be unclaimed; any other name is
  // numbered without asking.
  if (e.naming == kFitsUpper || e.naming == kFits) {
    ShortAlias upper;  // 8.3: never longer than 12
    upper = shown;
    for (char& c : upper.text) c = UpperDosChar(c);
    std::string_view alias = upper;
    uint32_t hash = NameHash(alias);
    bool free =
        e.naming == kFitsUpper ? !AliasInUse(d, alias, hash) : IsFreeAlias(d, alias, hash, index);
    if (free) {
      SetAlias(d, index, alias, hash);
      return;
    }
  }
  GiveNumberedAlias(d, index, shown);
}

// The first entry (lowest number, below `before`) shown as the text, or -1.
int64_t FirstShown(DirectoryNames& d, std::string_view text, size_t before = SIZE_MAX) {
  int64_t first = -1;
  EachByUpper(d, UpperHash(text), text.size(), [&](uint32_t i) {
    if (i < before && d.entries[i].shown() == text && (first < 0 || i < first)) first = i;
  });
  return first;
}

// Two long names that code page 437 shows alike: the later ones go by their aliases (in the
// room kept after the shown name).
void IndexShown(DirectoryNames& d, size_t index) {
  NameEntry& e = d.entries[index];
  if (e.naming != kLossy || FirstShown(d, e.shown(), index) < 0) return;
  std::string_view alias = e.alias;
  std::memcpy(const_cast<char*>(e.real.text) + e.real.length + 1, alias.data(), alias.size() + 1);
}

// Places the entry, with what its alias depends on besides the names around it.
void PlaceNamed(DirectoryNames& d, NameText real, uint8_t kind, uint8_t flags) {
  NameEntry& e = PlaceEntry(d, real, kind);
  e.has_shown = (flags & kShownAfter) != 0;
  std::string_view shown = e.shown();
  if (flags & kLossyName)
    e.naming = kLossy;
  else if (IsValidShortName(shown))
    e.naming = UpperEquals(shown, shown) ? kFitsUpper : kFits;
  else
    e.naming = kNumbered;
}

}  // namespace

uint8_t AppendName(TextBlock& block, std::string_view real) {
  block.Append(real);
  if (PlainName(real)) return 0;
  // Room after the shown name for an alias, should it go by one.
  bool lossy = false;
  std::string shown = ShownName(real, &lossy);
  block.Append(shown);
  block.Pad(kBaseLength + 1 + kExtensionLength, shown.size());
  return uint8_t(kShownAfter | (lossy ? kLossyName : 0));
}

void NameNewEntries(DirectoryNames& d, std::vector<ReadName>& names, const char* block,
                    const std::vector<Pin>& pins) {
  auto real_of = [&](const ReadName& n) { return NameText{block + n.at, n.length}; };
  // By the first eight bytes as one number first (as the byte order of the names compares
  // them), the whole names only where those are the same.
  auto head_of = [&](const ReadName& n) {
    uint64_t head = 0;
    if (n.length >= 8)
      std::memcpy(&head, block + n.at, 8);
    else
      head = TailWord(real_of(n));  // the whole name, zeros after it
    return __builtin_bswap64(head);
  };
  std::sort(names.begin(), names.end(), [&](const ReadName& a, const ReadName& b) {
    uint64_t head_a = head_of(a), head_b = head_of(b);
    return head_a != head_b ? head_a < head_b
                            : std::string_view(real_of(a)) < std::string_view(real_of(b));
  });
  size_t first = d.entries.size();
  for (const ReadName& name : names) {
    PlaceNamed(d, real_of(name), name.kind, name.flags);
    if (!(name.flags & kPinned)) continue;
    // pins are in the order of the reading, as the names' places in the block are.
    auto pin = std::lower_bound(pins.begin(), pins.end(), name.at,
                                [](const Pin& p, uint32_t at) { return p.at < at; });
    std::string room;
    const NameEntry& e = d.entries.back();
    SetAlias(d, d.entries.size() - 1, AliasAgain(FirstShownName(e, room), *pin->remembered));
    e.alias.given = true;  // it stays given
  }
  // The names read are in the entries now: the room they took serves the indexes.
  ReleaseReadNames(names);
  size_t end = d.entries.size();
  d.by_alias.Reserve(end - first);
  for (size_t i = first; i < end; ++i) IndexEntry(d, i);
  // Names that already are upper-case 8.3 names claim themselves before anything is numbered.
  for (size_t i = first; i < end; ++i)
    if (d.entries[i].naming == kFitsUpper && d.entries[i].alias.empty()) GiveAlias(d, i);
  for (size_t i = first; i < end; ++i)
    if (d.entries[i].naming != kFitsUpper && d.entries[i].alias.empty()) GiveAlias(d, i);
  for (size_t i = first; i < end; ++i) IndexShown(d, i);
  // The counters serve one reading. Every number below a counter is in use for good (an
  // entry keeps its alias while the table lives, a name that went too), so a later reading
  // that counts from 1 again gives the same aliases: for the cost of checking them, the table
  // keeps a fifth less.
  d.next_tail = TailCounters();
}

RememberedName RememberName(const NameEntry& e) {
  std::string_view alias = e.alias;
  std::string room;
  uint32_t tail = 0;
  if (!UpperEquals(FirstShownName(e, room), alias)) {
    // A numbered alias: the number follows its last "~" (the base may hold others), before
    // the dot of its extension.
    std::string_view base = alias.substr(0, alias.find('.'));
    for (size_t at = base.rfind('~') + 1; at < base.size(); ++at)
      tail = tail * 10 + uint32_t(base[at] - '0');
  }
  return RememberedName(TextHash(e.real), tail, NameHash(alias));
}

void AddRemembered(DirectoryNames& d, std::vector<std::pair<uint32_t, std::string>>& known,
                   const std::vector<uint8_t>& kinds) {
  std::vector<size_t> order(known.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return known[a].first < known[b].first; });
  TextBlock texts;
  std::vector<std::pair<uint32_t, uint8_t>> placed;  // where each begins, and its flags
  for (size_t k : order) {
    uint32_t at = texts.size();
    placed.push_back({at, AppendName(texts, known[k].second)});
  }
  const char* block = texts.GiveTo(d);
  size_t first = d.entries.size();
  for (size_t i = 0; i < order.size(); ++i) {
    const std::string& name = known[order[i]].second;
    PlaceNamed(d, NameText{block + placed[i].first, uint16_t(name.size())}, kinds[order[i]],
               placed[i].second);
    IndexEntry(d, first + i);
    std::string room;
    ShortAlias alias =
        AliasAgain(FirstShownName(d.entries[first + i], room), d.remembered[known[order[i]].first]);
    SetAlias(d, first + i, alias);
    d.entries[first + i].alias.given = true;  // it stays given
  }
  for (size_t i = first; i < d.entries.size(); ++i) IndexShown(d, i);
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
