// The directory search behind the plain finds (AH=4Eh/4Fh) and the long-file-name finds
// (AX=714Eh/714Fh), as on a FAT disk: "." and ".." first below a root, the volume label at a
// root when its bit is allowed, then the entries in the directory's stable order. Allowed
// attributes widen a search, required ones narrow it; plain finds match 8.3 patterns part by
// part against the alias, long-name finds match the long name or the alias without regard to
// case. A pattern without wildcards names one entry, looked up as every service looks one up.
#include <dirent.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

#include "machine/disk/disk.h"

namespace machine::disk {
namespace {

constexpr size_t kMaxSearches = 64;  // open searches kept; DOS never says when one is dropped
constexpr uint8_t kSelectingBits = kAttrHidden | kAttrSystem | kAttrLabel | kAttrDirectory;
constexpr size_t kFcbBase = 8;
constexpr size_t kFcbName = 11;

constexpr uint32_t kNoIndex = 0xFFFFFFFF;

struct Candidate {
  enum Kind { Dot, DotDot, Label, Name } kind;
  const NameEntry* entry = nullptr;  // a Name: in the search's table
  uint32_t index = kNoIndex;         // a Name of a whole listing: its number in the table
  uint8_t dir_type = DT_UNKNOWN;
};

struct Search {
  Drive* drive = nullptr;
  std::vector<std::string> dir;
  uint8_t allowed = 0;
  uint8_t required = 0;
  std::vector<Candidate> candidates;      // the label, the dots, a single name
  std::shared_ptr<DirectoryNames> names;  // the table the candidates live in
  // A wildcard search then goes through the table's first `table_end` entries as it is asked,
  // so a listing of many names holds no list of its own.
  size_t table_end = 0;
  MatchRule rule = MatchRule::Long;
  bool match_all = false;
  std::string fcb, upper;
  struct Shape {  // the long pattern as one literal run: what most patterns are
    enum Kind { General, Contains, Prefix, Suffix } kind = General;
    std::string literal;  // upper case
  } shape;
  std::string label;
  bool shares = false;  // the pass that read its directory: the next pass there may reuse it
  uint64_t last_use = 0;
  DirDescriptorMemo memo;  // the directory it lists, as the last call found it in the pool
};

// A reading of one directory, shared by two passes in a row over it (directories then files,
// as programs list; a pattern then the sub-directories, as a walk goes): the names as read
// once, and the facts of every entry the first pass made a stat of. Both passes then show the
// directory as it was at one time.
struct SharedListing {
  std::pair<dev_t, ino_t> dir{};
  int search = 0;                     // the pass that read it
  uint8_t allowed = 0, required = 0;  // what that pass asked for
  std::shared_ptr<DirectoryNames> names;
  // What the first pass found, by entry number in rising order: only the entries it made a
  // stat of (a listing's directories), so that a large directory costs nothing for its files.
  std::vector<std::pair<uint32_t, EntryFacts>> facts;
  CacheStamp read_at;
  // Where the facts of the entry are, or would go.
  std::vector<std::pair<uint32_t, EntryFacts>>::const_iterator At(uint32_t index) const {
    return std::lower_bound(facts.begin(), facts.end(), index,
                            [](const auto& known, uint32_t i) { return known.first < i; });
  }
  const EntryFacts* Known(uint32_t index) const {
    auto at = At(index);
    return at != facts.end() && at->first == index ? &at->second : nullptr;
  }
  // Begins anew; the room of the facts serves the next listing.
  void Clear() {
    dir = {};
    search = 0;
    allowed = required = 0;
    names.reset();
    facts.clear();
    read_at = {};
  }
};

// The open searches, a slot each (id 0: a free slot). A search is built in `building` and
// swapped into its slot, so the vectors and texts of one that ended serve the next.
struct Slot {
  int id = 0;
  Search search;
};
std::array<Slot, kMaxSearches> searches;
Search building;

size_t last_slot = 0;  // where the last search asked for was: most calls ask for it again

Slot* Find(int id) {
  if (id == 0) return nullptr;
  if (searches[last_slot].id == id) return &searches[last_slot];
  for (size_t i = 0; i < searches.size(); ++i)
    if (searches[i].id == id) {
      last_slot = i;
      return &searches[i];
    }
  return nullptr;
}

void Free(Slot& slot) {
  slot.id = 0;
  slot.search.names.reset();  // the table may go once no search reads it
}

// The slot for a new search: a free one, else the one used longest ago.
Slot& SlotForNew() {
  Slot* oldest = &searches[0];
  for (Slot& slot : searches) {
    if (slot.id == 0) return slot;
    if (slot.search.last_use < oldest->search.last_use) oldest = &slot;
  }
  return *oldest;
}
int next_id = 1;
uint64_t use_clock = 0;
SharedListing shared;

// Whether this search, the one right after the last reading, is the second pass of the same
// look at the directory and may take its names and facts: the files after the directories, or
// the sub-directories after a pattern. Any other search, a listing again above all, reads.
bool MayShare(const DirDescriptor& here, uint8_t allowed, uint8_t required, int previous_search) {
  bool files_after_directories =
      (shared.allowed & kAttrDirectory) != 0 && (allowed & kAttrDirectory) == 0;
  bool directories_after_pattern =
      (shared.required & kAttrDirectory) == 0 && (required & kAttrDirectory) != 0;
  return shared.names && shared.search == previous_search &&
         (files_after_directories || directories_after_pattern) &&
         shared.dir == std::make_pair(here.dev, here.ino) &&
         IsValid(shared.read_at, kSecondPassValidMicros);
}

// A name or pattern in the 11-character form of a DOS directory entry.
std::string FcbForm(std::string_view text) {
  std::string fcb(kFcbName, ' ');
  std::string upper = UpperDos(text);
  size_t dot = upper.find('.');
  auto fill = [&](std::string_view part, size_t at, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        std::fill(fcb.begin() + at + i, fcb.begin() + at + width, '?');
        return;
      }
      fcb[at + i] = part[i];
    }
  };
  fill(std::string_view(upper).substr(0, dot), 0, kFcbBase);
  if (dot != std::string::npos)
    fill(std::string_view(upper).substr(dot + 1), kFcbBase, kFcbName - kFcbBase);
  return fcb;
}

bool FcbMatch(const std::string& pattern_fcb, std::string_view name) {
  std::string fcb = FcbForm(name);
  for (size_t i = 0; i < kFcbName; ++i)
    if (pattern_fcb[i] != '?' && pattern_fcb[i] != fcb[i]) return false;
  return true;
}

// The upper-case pattern against the name in upper case, without making a copy of the name
// for every entry a find looks at.
bool Glob(std::string_view p, std::string_view s) {
  size_t pi = 0, si = 0, star = std::string_view::npos, resume = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == UpperDosChar(s[si]))) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      resume = si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// A pattern of one literal run with a star before it, after it or both ("*LOG*", "*.LOG",
// "REPORT*") is matched as that run (the same answers as the general match, at a glance).
Search::Shape ShapeOf(std::string_view upper) {
  Search::Shape shape;
  bool lead = !upper.empty() && upper.front() == '*';
  bool trail = upper.size() > 1 && upper.back() == '*';
  std::string_view core = upper.substr(lead ? 1 : 0);
  if (trail) core.remove_suffix(1);
  // A trailing ".*" also finds names without an extension: that stays with the general match.
  bool dot_star = upper.size() >= 2 && upper.substr(upper.size() - 2) == ".*";
  if ((!lead && !trail) || core.empty() || dot_star ||
      core.find_first_of("*?") != std::string_view::npos)
    return shape;
  shape.kind = lead && trail ? Search::Shape::Contains
               : lead        ? Search::Shape::Suffix
                             : Search::Shape::Prefix;
  shape.literal = core;
  return shape;
}

bool SameAt(std::string_view name, size_t at, std::string_view literal) {
  for (size_t i = 0; i < literal.size(); ++i)
    if (UpperDosChar(name[at + i]) != literal[i]) return false;
  return true;
}

// Whether the upper-case literal (not empty, no longer than the name) is somewhere in the name
// in upper case. Plain ASCII is looked over eight characters at a time for where the
// literal's first character could be.
bool Contains(std::string_view name, std::string_view lit) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const uint8_t first = uint8_t(lit[0]);
  const size_t positions = name.size() - lit.size() + 1;  // where the literal may begin
  size_t at = 0;
  if (first < 0x80 && !(first >= 'a' && first <= 'z')) {
    const bool letter = first >= 'A' && first <= 'Z';
    const uint64_t fold = letter ? 0x20 * kOnes : 0;  // either case of a letter
    const uint64_t target = (letter ? first | 0x20 : first) * kOnes;
    for (; at + 8 <= positions; at += 8) {
      uint64_t word;
      std::memcpy(&word, name.data() + at, 8);
      uint64_t candidates = kHigh;  // where the first character may be: any byte of a
      if ((word & kHigh) == 0) {    // word that is not plain ASCII
        uint64_t x = (word | fold) ^ target;
        candidates = (x - kOnes) & ~x & kHigh;  // a zero byte (or one beyond it): checked below
      }
      for (; candidates; candidates &= candidates - 1) {
        size_t k = at + size_t(__builtin_ctzll(candidates)) / 8;
        if (UpperDosChar(name[k]) == lit[0] && SameAt(name, k, lit)) return true;
      }
    }
  }
  for (; at < positions; ++at)
    if (UpperDosChar(name[at]) == lit[0] && SameAt(name, at, lit)) return true;
  return false;
}

bool ShapeMatch(const Search::Shape& shape, std::string_view name) {
  std::string_view lit = shape.literal;
  if (name.size() < lit.size()) return false;
  switch (shape.kind) {
    case Search::Shape::Prefix:
      return SameAt(name, 0, lit);
    case Search::Shape::Suffix:
      return SameAt(name, name.size() - lit.size(), lit);
    case Search::Shape::Contains:
      return Contains(name, lit);
    case Search::Shape::General:
      break;
  }
  return false;
}

bool LongMatch(std::string_view upper_pattern, std::string_view name) {
  if (upper_pattern == "*.*") return true;
  if (Glob(upper_pattern, name)) return true;
  // "NAME.*" also finds NAME without an extension, as the long-name services do.
  size_t n = upper_pattern.size();
  return n >= 2 && upper_pattern.substr(n - 2) == ".*" && name.find('.') == std::string::npos &&
         Glob(upper_pattern.substr(0, n - 2), name);
}

// "." and ".." answer patterns made of wildcards and dots only ("*", "*.*", "????????.???").
bool DotsMatch(std::string_view pattern) {
  return pattern.find_first_not_of("*?.") == std::string_view::npos && HasWildcards(pattern);
}

// What the directory says of an entry's type rules some out before anything is asked of it:
// a file in a search for directories, a directory where directories are not allowed.
bool Excluded(const Search& s, uint8_t kind) {
  if (kind == DT_REG) return (s.required & kAttrDirectory) != 0;
  if (kind == DT_DIR) return (s.allowed & kAttrDirectory) == 0;
  return false;
}

bool Matches(const Search& s, std::string_view long_name, std::string_view alias) {
  if (s.match_all) return true;
  if (s.rule == MatchRule::ShortFcb) return FcbMatch(s.fcb, alias);
  if (s.shape.kind != Search::Shape::General)
    return ShapeMatch(s.shape, long_name) || ShapeMatch(s.shape, alias);
  return LongMatch(s.upper, long_name) || LongMatch(s.upper, alias);
}

// Every reading of a directory by a search tells the machine whether the program walks. A
// walk that lists every entry with its facts goes into the sub-directories of each directory
// it reads later, in the order listed: they are read ahead, with the stat of every entry; for
// a walk by a pattern, which stats only what matches, of every entry but the regular files.
void ReadAheadOfWalk(const Search& s, const DirDescriptor& here) {
  static std::vector<std::string_view> below;  // its room serves every reading
  below.clear();
  for (const NameEntry& e : s.names->entries)
    if (e.present && e.kind == DT_DIR) below.push_back(e.real);
  bool walk = ListingInWalk(s.drive->letter, s.dir, below);
  // A walk by name stats only what it finds and the sub-directories it goes into.
  if (walk && (s.allowed & kAttrDirectory))
    ReadAheadBelow(*s.drive, here, s.dir, below, s.match_all);
}

// A walk's listing of files, the pattern's regular files in the order the find gives them: the
// machine may read them ahead of the walk's opens.
void ListedFiles(const Search& s, const DirDescriptor& here) {
  static std::vector<std::string_view> files;  // its room serves every listing
  files.clear();
  for (const NameEntry& e : s.names->entries)
    if (e.present && (e.kind == DT_REG || e.kind == DT_UNKNOWN) && Matches(s, e.shown(), e.alias))
      files.push_back(e.real);
  ListedFilesOfWalk(here, files);
}

// Whether the search will make a stat of the entry of its table: one it does not rule out
// whose facts the first pass of the listing did not find already.
bool WillStat(const Search& s, const NameEntry& e, uint32_t number) {
  if (!e.present || Excluded(s, e.kind)) return false;
  if (s.names == shared.names && shared.Known(number)) return false;
  return s.match_all || Matches(s, e.shown(), e.alias);
}

bool NextStatOf(int id, uint32_t* cursor, uint32_t* number, std::string_view* real) {
  Slot* slot = Find(id);
  if (!slot) return false;
  const Search& s = slot->search;
  for (; *cursor < s.table_end; ++*cursor) {
    const NameEntry& e = s.names->entries[*cursor];
    if (!WillStat(s, e, *cursor)) continue;
    *number = (*cursor)++;
    *real = e.real;
    return true;
  }
  return false;
}

// A listing of every entry of a directory has their stats made on the machine's threads.
void StatsAhead(int id, const Search& s, const DirDescriptor& here) {
  if (!s.match_all || !s.names) return;
  size_t count = 0;
  for (uint32_t i = 0; i < s.table_end; ++i)
    if (WillStat(s, s.names->entries[i], i)) ++count;
  BeginListingStats(id, here, count, NextStatOf);
}

}  // namespace

void ResetSearches() {
  for (Slot& slot : searches) Free(slot);
  next_id = 1;
  shared.Clear();
  ResetListingStats();
}

int StartSearch(std::string_view pattern, uint8_t allowed, uint8_t required, MatchRule rule) {
  NameSpace space = rule == MatchRule::ShortFcb ? NameSpace::Short : NameSpace::Long;
  ResolvedPath r = ResolvePath(pattern, space);
  if (r.error) return -int(r.error);
  if (r.last.empty()) return -int(kErrPathNotFound);
  Search& s = building;
  s.drive = r.drive;
  std::swap(s.dir, r.dir);  // the ended search's room serves the next resolution
  s.allowed = allowed;
  s.required = required;
  bool wild = HasWildcards(r.last);
  s.rule = rule;
  s.upper = UpperDos(r.last);
  s.fcb.clear();
  s.shape = {};
  if (rule == MatchRule::ShortFcb) {
    s.fcb = FcbForm(r.last);
    s.match_all = s.fcb == std::string(kFcbName, '?');
  } else {
    s.shape = ShapeOf(s.upper);
    s.match_all = s.upper == "*" || s.upper == "*.*";
  }
  s.candidates.clear();
  s.names.reset();
  s.table_end = 0;
  s.label.clear();
  s.shares = false;
  s.memo = DirDescriptorMemo();
  const std::string& label = r.drive->label;
  if ((allowed & kAttrLabel) && s.dir.empty() && !label.empty()) {
    bool hit = wild ? Matches(s, label, label) : UpperDos(label) == s.upper;
    s.label = label;
    if (hit) s.candidates.push_back({Candidate::Label});
  }
  int id = next_id;
  if (allowed != kAttrLabel) {
    if (!wild) {
      if (r.entry) {
        s.names = SharedDirectory(r.open_dir);
        s.candidates.push_back({Candidate::Name, r.entry, kNoIndex, r.entry->kind});
      }
    } else {
      if (!s.dir.empty() && DotsMatch(r.last)) {
        s.candidates.push_back({Candidate::Dot});
        s.candidates.push_back({Candidate::DotDot});
      }
      // A second pass over the directory takes what the first one read.
      if (MayShare(r.open_dir, allowed, required, id - 1)) {
        s.names = shared.names;
      } else {
        uint16_t error = 0;
        if (!ScanDirectory(r.open_dir, LinuxDir(*s.drive, s.dir), &error)) return -int(error);
        s.names = SharedDirectory(r.open_dir);
        shared.Clear();
        shared.dir = {r.open_dir.dev, r.open_dir.ino};
        shared.search = id;
        shared.allowed = allowed;
        shared.required = required;
        shared.names = s.names;
        shared.read_at = StampNow();
        s.shares = true;
        ReadAheadOfWalk(s, r.open_dir);
        if (!(allowed & kAttrDirectory)) ListedFiles(s, r.open_dir);
      }
      s.table_end = s.names->entries.size();
    }
  }
  next_id++;
  if (next_id <= 0) next_id = 1;
  s.last_use = ++use_clock;
  Slot& slot = SlotForNew();
  Free(slot);
  std::swap(slot.search, s);
  slot.id = id;
  if (wild) StatsAhead(id, slot.search, r.open_dir);
  return id;
}

namespace {

// The facts of a named entry: one stat per listing, whichever pass asks first.
std::optional<EntryFacts> NameFacts(int id, const Search& s, const Candidate& c,
                                    const DirDescriptor& here) {
  bool in_shared = c.index != kNoIndex && s.names == shared.names;
  if (in_shared)
    if (const EntryFacts* known = shared.Known(c.index)) return *known;
  // A walk's read-ahead may have made its stat within the validity period.
  EntryStats stats;
  CacheStamp made;
  if (!ReadAheadStats(here, c.entry->real, &stats, &made) &&
      !(c.index != kNoIndex && ListingStats(id, here, c.index, &stats, &made))) {
    made = StampNow();
    StatEntry(here.fd, c.entry->real.c_str(), &stats);
  }
  std::optional<EntryFacts> facts =
      FactsFromStats(stats, here.fd, c.entry->real.c_str(), c.entry->real, &here);
  // The opens of the listed files that follow take their stats from here.
  if (stats.found) NoteListedFile(here.dev, here.ino, *c.entry, stats.link, made);
  // Only the first pass keeps what it saw: the second one sees each entry once anyway.
  if (in_shared && facts && s.shares) {
    auto at = shared.At(c.index);
    if (at != shared.facts.end() && at->first == c.index)
      shared.facts[size_t(at - shared.facts.begin())].second = *facts;
    else
      shared.facts.insert(at, {c.index, *facts});
  }
  return facts;
}

}  // namespace

bool NextFound(int id, uint32_t* position, FoundEntry* found) {
  Slot* slot = Find(id);
  if (!slot) return false;
  Search& s = slot->search;
  s.last_use = ++use_clock;
  const DirDescriptor* open = OpenDirectory(*s.drive, s.dir, s.memo);
  if (!open) return false;  // the directory has gone since the search started
  // The pool's descriptor is used in place, and copied only before a look-up of another
  // directory, which could close it.
  const DirDescriptor* listing = open;
  DirDescriptor kept;
  auto keep = [&] {
    if (listing != &kept) {
      kept = *listing;
      listing = &kept;
    }
  };
  while (*position < s.candidates.size() + s.table_end) {
    Candidate c;
    if (*position < s.candidates.size()) {
      c = s.candidates[(*position)++];
    } else {
      uint32_t i = uint32_t(*position - s.candidates.size());
      ++*position;
      const NameEntry& e = s.names->entries[i];
      // The kind rules out most entries of a search for directories before any matching.
      if (!e.present || Excluded(s, e.kind) || !Matches(s, e.shown(), e.alias)) continue;
      c = {Candidate::Name, &e, i, e.kind};
    }
    if (Excluded(s, c.dir_type)) continue;
    std::optional<EntryFacts> facts;
    switch (c.kind) {
      case Candidate::Label: {
        keep();
        const DirDescriptor* root = OpenDirectory(*s.drive, {});
        if (root) facts = FactsOf(root->fd, ".", "");
        if (facts) {
          facts->attr = kAttrLabel;
          facts->size = 0;
          facts->is_dir = facts->is_regular = false;
        }
        break;
      }
      case Candidate::Dot:
        facts = DirectoryFacts(*listing, ".");
        break;
      case Candidate::DotDot: {
        keep();
        const DirDescriptor* up = OpenParentDirectory(*s.drive, s.dir);
        if (up) facts = DirectoryFacts(*up, "..");
        break;
      }
      case Candidate::Name:
        facts = NameFacts(id, s, c, *listing);
        break;
    }
    if (!facts) continue;  // gone since the search started
    if ((facts->attr & kSelectingBits & ~s.allowed) != 0) continue;
    if ((facts->attr & s.required) != s.required) continue;
    switch (c.kind) {
      case Candidate::Label:
        found->long_name = found->short_name = s.label;
        break;
      case Candidate::Dot:
        found->long_name = found->short_name = ".";
        break;
      case Candidate::DotDot:
        found->long_name = found->short_name = "..";
        break;
      case Candidate::Name:
        found->long_name = c.entry->shown();
        found->short_name = c.entry->HandOutAlias();
        break;
    }
    found->facts = *facts;
    return true;
  }
  return false;
}

bool SearchExists(int id) {
  return Find(id) != nullptr;
}

void EndSearch(int id) {
  EndListingStats(id);
  if (Slot* slot = Find(id)) Free(*slot);
}

}  // namespace machine::disk
