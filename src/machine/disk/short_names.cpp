// 8.3 aliases, made the way Windows 95 made them for its long names: a name that already is
// a valid upper-case 8.3 name is its own alias, a lower- or mixed-case one takes its upper-case
// form while nothing else holds it, and anything else becomes up to six characters of its base,
// "~", the first free number and up to three characters of its last extension. Aliases are
// handed out once per directory and kept for the whole run, so a path the program stored keeps
// naming the same file even when new files appear beside it.
//
// Names are shown in code page 437; a character it lacks becomes "_", and the alias (never the
// lossy long name) is what tells such files apart.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>

#include "machine/code_page.h"
#include "machine/disk/disk.h"

namespace machine::disk {
namespace {

constexpr size_t kBaseLength = 8;
constexpr size_t kExtensionLength = 3;
constexpr size_t kTailBaseLength = 6;  // characters of the base kept before "~n"
constexpr char kSpecials[] = "!#$%&'()-@^_`{}~";

// Directories by identity (device and inode), so that every route to one, through links or
// not, sees the same aliases.
std::map<std::pair<dev_t, ino_t>, DirectoryNames> directories;

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

bool IsDosCharacter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80 ||
         (c != 0 && std::strchr(kSpecials, c) != nullptr);
}

bool Free(const DirectoryNames& d, const std::string& alias, size_t self) {
  if (d.by_alias.count(alias)) return false;
  // An alias never spells another entry's long name, so neither name space can mislead.
  auto it = d.by_upper.find(alias);
  return it == d.by_upper.end() || (it->second.count == 1 && it->second.first == self);
}

std::string NumberedAlias(DirectoryNames& d, const std::string& shown, size_t self) {
  std::string text;
  for (char c : UpperDos(shown))
    if (c != ' ') text += c;
  size_t lead = text.find_first_not_of('.');
  text = lead == std::string::npos ? "" : text.substr(lead);
  size_t dot = text.rfind('.');
  std::string base, ext;
  for (size_t i = 0; i < std::min(dot, text.size()); ++i)
    if (text[i] != '.') base += IsDosCharacter(uint8_t(text[i])) ? text[i] : '_';
  if (dot != std::string::npos)
    for (size_t i = dot + 1; i < text.size() && ext.size() < kExtensionLength; ++i)
      ext += IsDosCharacter(uint8_t(text[i])) ? text[i] : '_';
  if (base.empty()) base = "_";
  if (base.size() > kTailBaseLength) base.resize(kTailBaseLength);
  std::string key = base + "." + ext;
  int& n = d.next_tail[key];
  if (n == 0) n = 1;
  for (;; ++n) {
    std::string tail = "~" + std::to_string(n);
    std::string alias = base.substr(0, std::min(base.size(), kBaseLength - tail.size())) + tail;
    if (!ext.empty()) alias += "." + ext;
    if (Free(d, alias, self)) {
      ++n;
      return alias;
    }
  }
}

void GiveAlias(DirectoryNames& d, size_t index, bool lossy) {
  NameEntry& e = d.entries[index];
  std::string upper = UpperDos(e.shown);
  // A name that spells its own alias only needs the alias to be unclaimed.
  bool own = upper == e.shown ? d.by_alias.count(upper) == 0 : Free(d, upper, index);
  if (!lossy && IsValidShortName(e.shown) && own)
    e.alias = upper;
  else
    e.alias = NumberedAlias(d, e.shown, index);
  d.by_alias[e.alias] = index;
}

void AddNames(DirectoryNames& d, std::vector<std::pair<std::string, uint8_t>>& names) {
  std::sort(names.begin(), names.end());
  std::vector<std::pair<size_t, bool>> added;
  for (const auto& [real, kind] : names) {
    bool lossy = false;
    NameEntry e;
    e.real = real;
    e.kind = kind;
    e.shown = ShownName(real, &lossy);
    e.present = true;
    size_t index = d.entries.size();
    d.entries.push_back(e);
    d.by_real[real] = index;
    UpperHolders& holders = d.by_upper[UpperDos(d.entries[index].shown)];
    if (holders.count++ == 0) holders.first = index;
    added.push_back({index, lossy});
  }
  // Names that already are upper-case 8.3 names claim themselves before anything is numbered.
  for (auto [index, lossy] : added) {
    const std::string& shown = d.entries[index].shown;
    if (!lossy && IsValidShortName(shown) && UpperDos(shown) == shown) GiveAlias(d, index, lossy);
  }
  for (auto [index, lossy] : added)
    if (d.entries[index].alias.empty()) GiveAlias(d, index, lossy);
  // Two long names that code page 437 shows alike: the later ones go by their aliases.
  for (auto [index, lossy] : added) {
    NameEntry& e = d.entries[index];
    if (!d.by_shown.emplace(e.shown, index).second && lossy) {
      e.shown = e.alias;
      d.by_shown.emplace(e.shown, index);
    }
  }
}

bool Exists(const HeldDirectory& dir, const NameEntry& e, mode_t* seen) {
  struct stat st;
  if (fstatat(dir.fd, e.real.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  *seen = st.st_mode;
  return true;
}

enum class Hit { None, Alias, Exact, Insensitive };

const NameEntry* Match(DirectoryNames& d, std::string_view component, NameSpace space, Hit* hit) {
  std::string text(component), upper = UpperDos(component);
  auto present = [&](size_t i) -> const NameEntry* {
    return d.entries[i].present ? &d.entries[i] : nullptr;
  };
  const NameEntry* alias = nullptr;
  const NameEntry* exact = nullptr;
  const NameEntry* loose = nullptr;
  if (auto it = d.by_alias.find(upper); it != d.by_alias.end()) alias = present(it->second);
  if (auto it = d.by_shown.find(text); it != d.by_shown.end()) exact = present(it->second);
  if (auto it = d.by_upper.find(upper); it != d.by_upper.end()) {
    loose = present(it->second.first);
    for (size_t i = 0; !loose && i < d.entries.size(); ++i)
      if (d.entries[i].present && UpperDos(d.entries[i].shown) == upper) loose = &d.entries[i];
  }
  const NameEntry* order[3] = {alias, exact, loose};
  Hit kinds[3] = {Hit::Alias, Hit::Exact, Hit::Insensitive};
  if (space == NameSpace::Long) {
    std::swap(order[0], order[1]);
    std::swap(kinds[0], kinds[1]);
  }
  for (int i = 0; i < 3; ++i)
    if (order[i]) {
      *hit = kinds[i];
      return order[i];
    }
  *hit = Hit::None;
  return nullptr;
}

}  // namespace

void ResetNames() {
  directories.clear();
}

std::string UpperDos(std::string_view text) {
  static const std::unordered_map<uint8_t, uint8_t> kAccented = {
      {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
      {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
  std::string out(text);
  for (char& c : out) {
    uint8_t b = uint8_t(c);
    if (b >= 'a' && b <= 'z') {
      c = char(b - 'a' + 'A');
    } else if (b >= 0x80) {
      auto it = kAccented.find(b);
      if (it != kAccented.end()) c = char(it->second);
    }
  }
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

std::string ShownName(const std::string& real, bool* lossy) {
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

DirectoryNames* CachedDirectory(const HeldDirectory& dir) {
  auto it = directories.find({dir.dev, dir.ino});
  return it == directories.end() ? nullptr : &it->second;
}

DirectoryNames* ScanDirectory(const HeldDirectory& held, const std::string& linux_dir,
                              uint16_t* error) {
  uint16_t ignored = 0;
  if (!error) error = &ignored;
  *error = InjectedFault(DiskOperation::List, linux_dir);
  if (*error) return nullptr;
  int fd = openat(held.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    *error = errno == EACCES || errno == EPERM ? kErrAccessDenied : kErrPathNotFound;
    if (fd >= 0) close(fd);
    return nullptr;
  }
  DirectoryNames& d = directories[{held.dev, held.ino}];
  for (NameEntry& e : d.entries) e.present = false;
  std::vector<std::pair<std::string, uint8_t>> added;
  while (dirent* de = readdir(dir)) {
    if (!std::strcmp(de->d_name, ".") || !std::strcmp(de->d_name, "..")) continue;
    std::string real = de->d_name;
    if (IsKernelMount(Join(linux_dir, real))) continue;
    auto it = d.by_real.find(real);
    if (it != d.by_real.end()) {
      d.entries[it->second].present = true;
      d.entries[it->second].kind = de->d_type;
    } else {
      added.push_back({real, de->d_type});
    }
  }
  closedir(dir);
  if (!added.empty()) AddNames(d, added);
  return &d;
}

const NameEntry* CachedComponent(const HeldDirectory& dir, std::string_view component,
                                 NameSpace space) {
  DirectoryNames* d = CachedDirectory(dir);
  if (!d) return nullptr;
  Hit hit;
  const NameEntry* e = Match(*d, component, space, &hit);
  return e && hit == (space == NameSpace::Short ? Hit::Alias : Hit::Exact) ? e : nullptr;
}

const NameEntry* ResolveComponent(const HeldDirectory& dir, const std::string& linux_dir,
                                  std::string_view component, NameSpace space, mode_t* seen) {
  mode_t ignored = 0;
  if (!seen) seen = &ignored;
  *seen = 0;
  Hit hit;
  // The first choice of the name space, found in the cache and still there, needs no reading.
  if (DirectoryNames* d = CachedDirectory(dir)) {
    const NameEntry* e = Match(*d, component, space, &hit);
    Hit first = space == NameSpace::Short ? Hit::Alias : Hit::Exact;
    if (e && hit == first && Exists(dir, *e, seen)) return e;
  }
  DirectoryNames* d = ScanDirectory(dir, linux_dir);
  if (!d) return nullptr;
  const NameEntry* e = Match(*d, component, space, &hit);
  if (e && IsKernelMount(Join(linux_dir, e->real))) return nullptr;
  return e;
}

const NameEntry* NamesOf(const HeldDirectory& dir, const std::string& linux_dir,
                         const std::string& real) {
  if (DirectoryNames* d = CachedDirectory(dir)) {
    auto it = d->by_real.find(real);
    if (it != d->by_real.end()) return &d->entries[it->second];
  }
  DirectoryNames* d = ScanDirectory(dir, linux_dir);
  if (!d) return nullptr;
  auto it = d->by_real.find(real);
  return it == d->by_real.end() ? nullptr : &d->entries[it->second];
}

}  // namespace machine::disk
