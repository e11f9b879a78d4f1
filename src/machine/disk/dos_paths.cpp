// DOS paths on the Linux disk. A path as DOS takes it (a drive letter or not, absolute or
// relative to that drive's current directory, "\" or "/" between components, "." and "..")
// is resolved component by component against the long names and aliases of each directory,
// without regard to case where that names one entry only (short_names.cpp says which). Nothing is
// expanded: a wildcard character only means something to the directory searches.
#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "machine/code_page.h"
#include "machine/disk/disk.h"

namespace machine::disk {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The place of the first separator at or after from (the end when none), and of the last one
// (npos when none).
size_t NextSeparator(std::string_view text, size_t from) {
  for (size_t i = from; i < text.size(); ++i)
    if (IsSeparator(text[i])) return i;
  return text.size();
}

size_t LastSeparator(std::string_view text) {
  for (size_t i = text.size(); i > 0; --i)
    if (IsSeparator(text[i - 1])) return i - 1;
  return std::string_view::npos;
}

std::vector<std::string> Split(std::string_view text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (IsSeparator(c))
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// Steps into one directory component; false when it names no directory. *cacheable becomes
// false where an entry made since could take the name over (that way is not cached).
bool Enter(ResolvedPath& r, std::string_view component, NameSpace space, bool* cacheable) {
  if (component.empty() || component == ".") return true;
  if (component == "..") {
    if (r.dir.empty()) return false;  // a root has no parent
    r.dir.pop_back();
    r.open_dir.fd = -1;
    return true;
  }
  if (r.open_dir.fd < 0) {
    const DirDescriptor* opened = OpenDirectory(*r.drive, r.dir);
    if (!opened) return false;
    r.open_dir = *opened;
  }
  DirDescriptor here = r.open_dir;
  // A name the cache knows needs no stat of the directory: opening its descriptor checks it.
  if (const NameEntry* e = KnownComponent(here, LinuxDir(*r.drive, r.dir), component, space)) {
    r.dir.emplace_back(e->real);
    if (const DirDescriptor* below = OpenSubdirectory(*r.drive, r.dir, here)) {
      r.open_dir = *below;
      return true;
    }
    r.dir.pop_back();
  }
  bool sure = false;
  const NameEntry* e =
      ResolveComponent(here, LinuxDir(*r.drive, r.dir), component, space, nullptr, &sure);
  if (!e) return false;
  *cacheable = *cacheable && sure;
  r.dir.emplace_back(e->real);
  const DirDescriptor* below = OpenSubdirectory(*r.drive, r.dir, here);
  if (!below) return false;
  r.open_dir = *below;
  return true;
}

// Opens the resolved directory's descriptor; false (path not found) when it has gone meanwhile.
bool OpenResolved(ResolvedPath& r) {
  if (r.open_dir.fd >= 0) {
    r.through_link = r.open_dir.through_link;
    return true;
  }
  const DirDescriptor* opened = OpenDirectory(*r.drive, r.dir);
  if (!opened) {
    r.error = kErrPathNotFound;
    return false;
  }
  r.open_dir = *opened;
  r.through_link = opened->through_link;
  return true;
}

// The directories the last absolute paths led to at every depth, by their text, cached while
// valid: a program goes through the entries of one directory, or through its sub-directories,
// one after another, and each path would otherwise be resolved again from the root, a
// directory at a time. Every use still opens the directory's descriptor, which checks it.
struct KnownPrefix {
  char letter = 0;
  NameSpace space = NameSpace::Short;
  std::string text;  // the path up to the separator before the next component
  std::vector<std::string> dir;
  CacheStamp found;
};
constexpr size_t kKnownDepth = 24;
KnownPrefix known_prefixes[kKnownDepth];  // by the number of parts the prefix has

const KnownPrefix* FindPrefix(size_t depth, char letter, NameSpace space, std::string_view text) {
  if (depth >= kKnownDepth) return nullptr;
  const KnownPrefix& k = known_prefixes[depth];
  if (k.letter == letter && k.space == space && k.text == text && IsValid(k.found)) return &k;
  return nullptr;
}

void KeepPrefix(size_t depth, char letter, NameSpace space, std::string_view text,
                const std::vector<std::string>& dir) {
  if (depth >= kKnownDepth) return;
  KnownPrefix& k = known_prefixes[depth];
  k.letter = letter;
  k.space = space;
  k.text = text;
  k.dir = dir;
  k.found = StampNow();
}

}  // namespace

namespace {

// The Linux path of the first depth names of dir, built in one piece.
std::string LinuxOf(const Drive& drive, const std::vector<std::string>& dir, size_t depth) {
  if (drive.root.empty() && depth == 0) return "/";
  size_t size = drive.root.size();
  for (size_t i = 0; i < depth; ++i) size += 1 + dir[i].size();
  std::string path;
  path.reserve(size);
  path += drive.root;
  for (size_t i = 0; i < depth; ++i) {
    path += '/';
    path += dir[i];
  }
  return path;
}

}  // namespace

std::string LinuxOf(const Drive& drive, const std::vector<std::string>& dir) {
  return LinuxOf(drive, dir, dir.size());
}

bool LinuxDir::Is(std::string_view path) const {
  for (size_t i = 0; i < depth_; ++i) {
    const std::string& name = (*dir_)[i];
    if (i > 0) {
      if (path.empty() || path[0] != '/') return false;
      path.remove_prefix(1);
    }
    if (path.substr(0, name.size()) != name) return false;
    path.remove_prefix(name.size());
  }
  return path.empty();
}

const std::string& LinuxDir::Text() const {
  if (!built_) {
    text_ = LinuxOf(*drive_, *dir_, depth_);
    built_ = true;
  }
  return text_;
}

namespace {

constexpr size_t kSpareDirs = 8;
std::vector<std::vector<std::string>>& spare_dirs = *new std::vector<std::vector<std::string>>;

}  // namespace

ResolvedPath::~ResolvedPath() {
  if (dir.capacity() > 0 && spare_dirs.size() < kSpareDirs) spare_dirs.push_back(std::move(dir));
}

void AssignDir(std::vector<std::string>& dir, const std::vector<std::string>& names) {
  if (dir.empty() && !spare_dirs.empty()) {
    dir = std::move(spare_dirs.back());  // its strings keep their room for the copy
    spare_dirs.pop_back();
  }
  dir = names;
}

std::string ResolvedPath::DirLinux() const {
  return LinuxOf(*drive, dir);
}

std::string ResolvedPath::Linux() const {
  if (last.empty()) return DirLinux();
  std::string here = DirLinux();
  std::string name = LastReal();
  return here == "/" ? "/" + name : here + "/" + name;
}

std::string ResolvedPath::LastReal() const {
  // A name given out for an entry that has gone still gives that entry's Linux name: a
  // file made by it is that entry back, never a new name its alias would not reach.
  const NameEntry* named = entry ? entry : gone;
  return named ? named->real.str() : Cp437ToUtf8(last);
}

namespace {

// What a path is resolved for: an entry (the last name looked up), a file about to be opened,
// or a directory (the last name entered like every one before it).
enum class Purpose { Entry, FileToOpen, Directory };

ResolvedPath Resolve(std::string_view dos_path, NameSpace space, Purpose purpose) {
  ResolvedPath r;
  if (dos_path.empty()) {
    r.error = kErrPathNotFound;
    return r;
  }
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    r.drive = FindDrive(dos_path[0]);
    dos_path.remove_prefix(2);
  } else if (HaveDrives()) {
    r.drive = &CurrentDrive();
  }
  if (!r.drive) {
    r.error = kErrInvalidDrive;
    return r;
  }
  if (!DriveReady(*r.drive)) {
    r.error = kErrNotReady;
    return r;
  }
  bool absolute = !dos_path.empty() && IsSeparator(dos_path[0]);
  if (!absolute) AssignDir(r.dir, r.drive->cwd);
  // Every component before the last separator is a directory on the way (read in place: a
  // file opened by its full path costs no copy of its parts), and for a directory the last one
  // too, as if a separator closed the path. Component k ends at ends[k].
  size_t cut = purpose == Purpose::Directory ? dos_path.size() : LastSeparator(dos_path);
  std::string_view last = cut == std::string_view::npos ? dos_path
                          : cut < dos_path.size()       ? dos_path.substr(cut + 1)
                                                        : std::string_view();
  size_t ends[kMaxPath];
  size_t parts = 0;
  bool known_ways = absolute;  // a path too long for the table of ends is resolved as it comes
  for (size_t from = 0; cut != std::string_view::npos && from <= cut; ++parts) {
    size_t to = NextSeparator(dos_path, from);
    if (parts == kMaxPath) {
      known_ways = false;
      break;
    }
    ends[parts] = to;
    from = to + 1;
  }
  if (!known_ways) parts = 0;
  // The longest way the machine knows, then the rest a component at a time.
  size_t first = 0;
  for (size_t k = parts; k-- > 1;)
    if (const KnownPrefix* known =
            FindPrefix(k, r.drive->letter, space, dos_path.substr(0, ends[k]))) {
      AssignDir(r.dir, known->dir);
      first = k + 1;
      break;
    }
  bool cacheable = true;
  size_t from = first == 0 ? 0 : ends[first - 1] + 1;
  for (size_t i = first; cut != std::string_view::npos && from <= cut; ++i) {
    size_t to = NextSeparator(dos_path, from);
    if (!Enter(r, dos_path.substr(from, to - from), space, &cacheable)) {
      r.error = kErrPathNotFound;
      return r;
    }
    if (cacheable && i >= 1 && i < parts)
      KeepPrefix(i, r.drive->letter, space, dos_path.substr(0, to), r.dir);
    from = to + 1;
  }
  if (last == "." || last == "..") {
    bool ignored = true;
    if (!Enter(r, last, space, &ignored)) {
      r.error = kErrPathNotFound;
      return r;
    }
    last = {};
  }
  if (!OpenResolved(r)) return r;  // the current directory has gone meanwhile
  r.last = last;
  // A pattern names an entry only where the table already knows one by that very name: the
  // search reads the directory itself.
  if (HasWildcards(last)) {
    r.entry = CachedComponent(r.open_dir, last, space);
  } else if (!last.empty()) {
    const NameEntry* listed =
        purpose == Purpose::FileToOpen ? CachedComponent(r.open_dir, last, space) : nullptr;
    r.listed_regular = listed && listed->kind == DT_REG;
    if (r.listed_regular)
      r.entry = listed;
    else
      r.entry = ResolveComponent(r.open_dir, LinuxDir(*r.drive, r.dir), last, space, &r.last_mode,
                                 nullptr, &r.gone);
  }
  return r;
}

}  // namespace

ResolvedPath ResolvePath(std::string_view dos_path, NameSpace space) {
  return Resolve(dos_path, space, Purpose::Entry);
}

ResolvedPath ResolveFileToOpen(std::string_view dos_path, NameSpace space) {
  return Resolve(dos_path, space, Purpose::FileToOpen);
}

ResolvedPath ResolveDirectory(std::string_view dos_path, NameSpace space) {
  // A last name without wildcards is entered as every directory on the way is: a name the
  // table knows is checked by opening its directory's descriptor, with no stat of it first.
  size_t cut = dos_path.find_last_of("\\/:");
  std::string_view last = cut == std::string_view::npos ? dos_path : dos_path.substr(cut + 1);
  if (!last.empty() && last != "." && last != ".." && !HasWildcards(last))
    return Resolve(dos_path, space, Purpose::Directory);
  ResolvedPath r = ResolvePath(dos_path, space);
  if (r.error || r.last.empty()) return r;
  if (!r.entry) {
    r.error = kErrPathNotFound;
    return r;
  }
  r.dir.emplace_back(r.entry->real);
  r.last.clear();
  r.entry = nullptr;
  const DirDescriptor* below = OpenSubdirectory(*r.drive, r.dir, r.open_dir);
  if (!below) {
    r.error = kErrPathNotFound;
    return r;
  }
  r.open_dir = *below;
  r.through_link = below->through_link;
  return r;
}

namespace {

// The name dir[depth] in the open directory of the names before it, as DOS shows it; false
// where the directory lists no such name (its Linux name is shown then).
bool AppendShown(std::string& text, const Drive& drive, const std::vector<std::string>& dir,
                 size_t depth, const DirDescriptor* parent, bool aliases) {
  const std::string& name = dir[depth];
  const NameEntry* e = nullptr;
  if (parent) {
    DirectoryNames* cached = CachedDirectory(*parent);
    e = cached ? cached->FindReal(name) : nullptr;
    if (!e) e = NamesOf(*parent, LinuxDir(drive, dir, depth), name);
  }
  if (!text.empty()) text += '\\';
  if (!e) {
    text += Utf8ToCp437(name);
    return false;
  }
  text += aliases ? e->HandOutAlias() : e->shown();
  return true;
}

// The text of the directory asked last, with where each of its names ends, cached until the
// machine's next change: a program asks for its current directory after every change of it,
// and a walk goes from one directory to the next of the same parent, or of a parent's sibling.
// The names the next directory shares with it from the root take their text from it, and only
// the rest are looked up. Text made of listed names never goes stale on its own: the names
// tables keep a name's alias for the whole run, even while the name is gone.
struct DirTextMemo {
  char letter = 0;
  std::vector<std::string> dir;
  std::vector<size_t> ends;  // the text's length after each name
  std::string text;
  CacheStamp found;  // when its first name was looked up (none: a name was not listed)
};
DirTextMemo dir_texts[2];  // by aliases

// The text stays until the next call.
std::string_view DirText(const Drive& drive, const std::vector<std::string>& dir, bool aliases) {
  if (dir.empty()) return "";
  DirTextMemo& m = dir_texts[aliases];
  size_t shared = 0;
  if (m.letter == drive.letter && IsValid(m.found, kUntilChangedMicros))
    while (shared < dir.size() && shared < m.dir.size() && m.dir[shared] == dir[shared]) ++shared;
  if (shared == dir.size()) return std::string_view(m.text).substr(0, m.ends[shared - 1]);
  if (shared == 0) m.found = StampNow();
  m.letter = drive.letter;
  m.dir.resize(shared);
  m.ends.resize(shared);
  m.text.resize(shared == 0 ? 0 : m.ends[shared - 1]);
  for (size_t depth = shared; depth < dir.size(); ++depth) {
    if (!AppendShown(m.text, drive, dir, depth, OpenDirectoryAt(drive, dir, depth), aliases))
      m.found = {};
    m.dir.push_back(dir[depth]);
    m.ends.push_back(m.text.size());
  }
  return m.text;
}

}  // namespace

std::string_view ShortDirText(const Drive& drive, const std::vector<std::string>& dir) {
  return DirText(drive, dir, true);
}

std::string_view LongDirText(const Drive& drive, const std::vector<std::string>& dir) {
  return DirText(drive, dir, false);
}

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

std::string FarString(uint16_t segment, uint16_t offset) {
  const char* p = reinterpret_cast<const char*>(Far(segment, offset));
  uint32_t linear = (uint32_t(segment) << 4) + offset;
  size_t room = std::min<size_t>(kMaxPath, kMemorySize - linear);
  return std::string(p, strnlen(p, room));
}

void PutFarString(uint16_t segment, uint16_t offset, std::string_view text, size_t room) {
  if (room == 0) return;
  char* p = reinterpret_cast<char*>(Far(segment, offset));
  size_t n = std::min(text.size(), room - 1);
  std::memcpy(p, text.data(), n);
  p[n] = 0;
}

// The drive whose root holds the Linux path (the deepest root when several do), with the
// real names below that root.
Drive* DriveHolding(const std::string& linux_path, std::vector<std::string>* below) {
  Drive* best = nullptr;
  size_t best_length = 0;
  std::string rest;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    Drive* d = FindDrive(letter);
    if (!d) continue;
    std::vector<std::string> roots = {d->root};
    char real[PATH_MAX];
    if (realpath(DriveRootPath(*d).c_str(), real))
      roots.push_back(std::string(real) == "/" ? "" : real);
    for (const std::string& root : roots) {
      bool holds = linux_path.compare(0, root.size(), root) == 0 &&
                   (linux_path.size() == root.size() || linux_path[root.size()] == '/');
      if (holds && (!best || root.size() > best_length)) {
        best = d;
        best_length = root.size();
        rest = linux_path.substr(root.size());
      }
    }
  }
  below->clear();
  for (const std::string& part : Split(rest))
    if (!part.empty() && part != ".") below->push_back(part);
  return best;
}

}  // namespace machine::disk

namespace machine {

std::string DiskDosPath(const std::string& linux_path) {
  if (linux_path.empty() || linux_path[0] != '/') return "";
  std::string path = linux_path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::vector<std::string> below;
  disk::Drive* d = disk::DriveHolding(path == "/" ? "" : path, &below);
  if (!d) return "";
  std::string text;
  std::vector<std::string> prefix;
  for (const std::string& name : below) {
    const disk::DirDescriptor* opened = disk::OpenDirectory(*d, prefix);
    const disk::NameEntry* e =
        opened ? disk::NamesOf(*opened, disk::LinuxDir(*d, prefix), name) : nullptr;
    if (!text.empty()) text += '\\';
    text += e ? std::string(e->HandOutAlias()) : disk::UpperDos(disk::ShownName(name, nullptr));
    prefix.push_back(name);
  }
  return std::string(1, d->letter) + ":\\" + text;
}

}  // namespace machine

namespace machine {

std::string DiskLinuxPath(std::string_view dos_path) {
  using namespace disk;
  bool absolute = dos_path.size() >= 3 && dos_path[1] == ':' && IsSeparator(dos_path[2]);
  if (!absolute || HasWildcards(dos_path) || !FindDrive(dos_path[0])) return "";
  BeginDiskService();
  NoteNamesService();
  ResolvedPath r = ResolvePath(dos_path, LfnEnabled() ? NameSpace::Long : NameSpace::Short);
  if (r.error || !r.drive || (!r.last.empty() && !r.entry)) return "";
  return r.Linux();
}

}  // namespace machine
