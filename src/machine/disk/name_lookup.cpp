// The lookup of one path component in a directory's names, by alias or by long name.
// The rule it keeps: a DOS name means one Linux name at a time, and a name whose entry has
// gone names nothing, never another entry of the same letters.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "machine/disk/disk.h"
#include "machine/disk/name_tables.h"

namespace machine::disk {
namespace {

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

// What a component names in a directory. A DOS name means one Linux name at a time: the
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
  EachByUpper(d, hash, upper.size(), [&](uint32_t i) {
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
    if (i == alias_at) e.HandOutAlias();  // a path that names it by its alias may be kept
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

}  // namespace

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
  bool alias_by_long = space == NameSpace::Long && hit == Hit::Alias && IsAscii(component);
  return alias_by_long && NamesValid(*d, dir, linux_dir) ? e : nullptr;
}

const NameEntry* ResolveComponent(const DirDescriptor& dir, const LinuxDir& linux_dir,
                                  std::string_view component, NameSpace space, mode_t* seen,
                                  bool* unambiguous, const NameEntry** gone) {
  const NameEntry* no_entry = nullptr;
  if (!gone) gone = &no_entry;
  *gone = nullptr;
  mode_t ignored = 0;
  if (!seen) seen = &ignored;
  *seen = 0;
  bool unasked = false;
  if (!unambiguous) unambiguous = &unasked;
  *unambiguous = false;
  Hit hit;
  // The first choice of the name space, found in the cache and still there, needs no reading.
  if (DirectoryNames* d = CachedDirectory(dir)) {
    const NameEntry* e = Match(*d, component, space, &hit);
    Hit first = space == NameSpace::Short ? Hit::Alias : Hit::Exact;
    if (e && hit == first && Exists(dir, *e, seen)) {
      *unambiguous = true;
      return e;
    }
    // A long-name lookup of an alias (a walk through short paths) is answered as well when no
    // entry of exactly that name is there now: a reading could only find it again. While the
    // cached names are valid, the table says so itself: it holds the entry and no exact one.
    if (e && space == NameSpace::Long && hit == Hit::Alias && IsAscii(component)) {
      if (NamesValid(*d, dir, linux_dir)) {
        *unambiguous = true;
        if (seen == &ignored || Exists(dir, *e, seen)) return e;
        *unambiguous = false;
      } else if (!NamedExactly(dir, component) && Exists(dir, *e, seen)) {
        return e;
      }
    }
  }
  DirectoryNames* d = ScanDirectory(dir, linux_dir);
  if (!d) return nullptr;
  const NameEntry* e = Match(*d, component, space, &hit, gone);
  if (e && linux_dir.HoldsKernelMounts() && IsKernelMount(JoinPath(linux_dir.Text(), e->real)))
    return nullptr;
  *unambiguous = e && hit == (space == NameSpace::Short ? Hit::Alias : Hit::Exact);
  return e;
}

const NameEntry* NamesOf(const DirDescriptor& dir, const LinuxDir& linux_dir,
                         const std::string& real) {
  if (DirectoryNames* d = CachedDirectory(dir))
    if (const NameEntry* e = d->FindReal(real)) return e;
  DirectoryNames* d = ScanDirectory(dir, linux_dir);
  return d ? d->FindReal(real) : nullptr;
}

}  // namespace machine::disk
