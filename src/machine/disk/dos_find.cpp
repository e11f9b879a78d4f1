// The directory search behind DOS find first/next (AH=4Eh/4Fh) and the long-file-name finds
// (AX=714Eh/714Fh). A search in a sub-directory reports "." and ".." first and a drive's root
// has neither, as on a FAT disk; the other entries come in the directory's stable order.
// Allowed attributes widen a search (hidden, system, volume label and directory entries come
// back only when allowed; read-only and archive never exclude anything), required ones narrow
// it. The volume label is found at a drive's root when the label bit is allowed, and is all
// that comes back when it is the only bit allowed.
//
// Plain finds match 8.3 patterns the DOS way, part by part against the alias ("*" fills its
// part with "?"); long-file-name finds match the pattern against the long name or the alias
// without regard to case, and "*.*" matches every name. A pattern without wildcards names one
// entry, looked up as every other service looks up a name.
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "machine/disk/disk.h"

namespace machine::disk {
namespace {

constexpr size_t kMaxSearches = 64;  // open searches kept; DOS never says when one is dropped
constexpr uint8_t kSelectingBits = kAttrHidden | kAttrSystem | kAttrLabel | kAttrDirectory;
constexpr size_t kFcbBase = 8;
constexpr size_t kFcbName = 11;

struct Candidate {
  enum Kind { Dot, DotDot, Label, Name } kind;
  std::string real;
  std::string long_name;
  std::string alias;
  uint8_t dir_type = DT_UNKNOWN;
};

struct Search {
  Drive* drive = nullptr;
  std::vector<std::string> dir;
  uint8_t allowed = 0;
  uint8_t required = 0;
  std::vector<Candidate> candidates;
  uint64_t last_use = 0;
};

std::unordered_map<int, Search> searches;
int next_id = 1;
uint64_t use_clock = 0;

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

bool Glob(std::string_view p, std::string_view s) {
  size_t pi = 0, si = 0, star = std::string_view::npos, resume = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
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

bool LongMatch(const std::string& upper_pattern, std::string_view name) {
  if (upper_pattern == "*.*") return true;
  std::string upper = UpperDos(name);
  if (Glob(upper_pattern, upper)) return true;
  // "NAME.*" also finds NAME without an extension, as the long-name services do.
  size_t n = upper_pattern.size();
  return n >= 2 && upper_pattern.compare(n - 2, 2, ".*") == 0 &&
         upper.find('.') == std::string::npos && Glob(upper_pattern.substr(0, n - 2), upper);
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

void MakeRoom() {
  while (searches.size() >= kMaxSearches) {
    auto oldest = std::min_element(searches.begin(), searches.end(), [](auto& a, auto& b) {
      return a.second.last_use < b.second.last_use;
    });
    searches.erase(oldest);
  }
}

}  // namespace

void ResetSearches() {
  searches.clear();
  next_id = 1;
}

int StartSearch(std::string_view pattern, uint8_t allowed, uint8_t required, MatchRule rule) {
  NameSpace space = rule == MatchRule::ShortFcb ? NameSpace::Short : NameSpace::Long;
  ResolvedPath r = ResolvePath(pattern, space);
  if (r.error) return -int(r.error);
  if (r.last.empty()) return -int(kErrPathNotFound);
  Search s;
  s.drive = r.drive;
  s.dir = r.dir;
  s.allowed = allowed;
  s.required = required;
  bool wild = HasWildcards(r.last);
  std::string fcb = FcbForm(r.last), upper = UpperDos(r.last);
  auto matches = [&](std::string_view long_name, std::string_view alias) {
    if (rule == MatchRule::ShortFcb) return FcbMatch(fcb, alias);
    return LongMatch(upper, long_name) || LongMatch(upper, alias);
  };
  const std::string& label = r.drive->label;
  if ((allowed & kAttrLabel) && r.dir.empty() && !label.empty()) {
    bool hit = wild ? matches(label, label) : UpperDos(label) == upper;
    if (hit) s.candidates.push_back({Candidate::Label, "", label, label});
  }
  if (allowed != kAttrLabel) {
    std::string here = r.DirLinux();
    if (!wild) {
      if (r.entry)
        s.candidates.push_back(
            {Candidate::Name, r.entry->real, r.entry->shown, r.entry->alias, r.entry->kind});
    } else {
      if (!r.dir.empty() && DotsMatch(r.last)) {
        s.candidates.push_back({Candidate::Dot, "", ".", "."});
        s.candidates.push_back({Candidate::DotDot, "", "..", ".."});
      }
      uint16_t error = 0;
      DirectoryNames* d = ScanDirectory(r.held, here, &error);
      if (!d) return -int(error);
      for (const NameEntry& e : d->entries)
        if (e.present && matches(e.shown, e.alias))
          s.candidates.push_back({Candidate::Name, e.real, e.shown, e.alias, e.kind});
    }
  }
  MakeRoom();
  int id = next_id++;
  if (next_id <= 0) next_id = 1;
  s.last_use = ++use_clock;
  searches[id] = std::move(s);
  return id;
}

bool NextFound(int id, uint32_t* position, FoundEntry* found) {
  auto it = searches.find(id);
  if (it == searches.end()) return false;
  Search& s = it->second;
  s.last_use = ++use_clock;
  const HeldDirectory* held = HoldDirectory(*s.drive, s.dir);
  if (!held) return false;  // the directory has gone since the search started
  int here = held->fd;
  while (*position < s.candidates.size()) {
    const Candidate& c = s.candidates[(*position)++];
    if (Excluded(s, c.dir_type)) continue;
    std::optional<EntryFacts> facts;
    switch (c.kind) {
      case Candidate::Label: {
        const HeldDirectory* root = HoldDirectory(*s.drive, {});
        if (root) facts = FactsOf(root->fd, ".", "");
        if (facts) {
          facts->attr = kAttrLabel;
          facts->size = 0;
          facts->is_dir = facts->is_regular = false;
        }
        break;
      }
      case Candidate::Dot:
        facts = FactsOf(here, ".", ".");
        break;
      case Candidate::DotDot: {
        std::vector<std::string> parent(s.dir.begin(), s.dir.end() - 1);
        const HeldDirectory* up = HoldDirectory(*s.drive, parent);
        if (up) facts = FactsOf(up->fd, ".", "..");
        break;
      }
      case Candidate::Name:
        facts = FactsOf(here, c.real.c_str(), c.real);
        break;
    }
    if (!facts) continue;  // gone since the search started
    if ((facts->attr & kSelectingBits & ~s.allowed) != 0) continue;
    if ((facts->attr & s.required) != s.required) continue;
    found->long_name = c.long_name;
    found->short_name = c.alias;
    found->facts = *facts;
    return true;
  }
  return false;
}

bool SearchExists(int id) {
  return searches.count(id) > 0;
}

void EndSearch(int id) {
  searches.erase(id);
}

}  // namespace machine::disk
