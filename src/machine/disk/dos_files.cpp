// The DOS disk services of INT 21h: drives and current directories, the file handles, finds
// through the disk transfer area, attributes, delete and rename. Each returns what DOS
// returns: the carry set and the DOS error code in AX on failure.
//
// The machine never lets a DOS call hang or destroy what it did not name: opening refuses
// anything but a regular file, judged on the file actually opened (opened without blocking,
// then examined), so a file swapped for a pipe between a listing and the open is refused, and
// so is every file of the kernel's own file systems (proc, sysfs, ...), whose reads may wait
// for good; creating truncates only regular files; deleting a file never removes a directory; and
// nothing is deleted, renamed or changed through a directory that is a symbolic link, so a
// branch deletion cannot reach outside its branch. The attribute word tells a branch walk
// what not to enter (a link, the root of another mounted file system), and removing a
// directory that is a link removes the link alone, as Windows does.
//
// A file the program saves whole goes through a commit of this machine's own: the new content
// in a temporary file, then the replacing rename over the old one, or the replacement given
// up. A replacement given up reaches the user at the end of the run with the Linux reason of
// what failed. The replacing rename is the one call that acts through a symbolic link: onto a
// link to a regular file (a settings file a dotfile manager keeps elsewhere) it replaces the
// file the link leads to, and only one this user could write anyway.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "machine/disk/disk.h"
#include "machine/waiting_calls.h"

namespace machine {
namespace disk {
namespace {

constexpr int kFirstHandle = 5;  // 0-4 are the standard devices
constexpr int kHandleCount = 20;
constexpr uint16_t kDefaultDtaSegment = 0x0060;  // the transfer area before any AH=1Ah
constexpr uint16_t kDefaultDtaOffset = 0x0080;
constexpr uint8_t kAccessRead = 0, kAccessWrite = 1, kAccessReadWrite = 2;
constexpr uint16_t kCurrentDirOk = 0x0100;  // AX after AH=47h, as DOS leaves it

// DTA reserved bytes: where the search lives between find first and find next.
constexpr int kDtaDrive = 0, kDtaAttr = 12, kDtaSearchId = 13, kDtaPosition = 17;
constexpr int kDtaAttrByte = 21, kDtaStamp = 22, kDtaSize = 26, kDtaName = 30, kDtaNameSize = 13;

struct OpenFile {
  int fd = -1;  // none while a file read ahead serves it (ahead)
  uint8_t access = kAccessRead;
  dev_t dev = 0;
  ino_t ino = 0;
  uint64_t position = 0;  // the handle's own: reads go through the cache, not the descriptor
  ReadCache cache;
  FileAheadPtr ahead;      // the file as a walk's reading ahead read it, while it is unchanged
  std::string linux_path;  // the file's, while ahead serves it: its checks and its own open
};

std::array<std::optional<OpenFile>, kHandleCount> handles;
uint16_t dta_segment = kDefaultDtaSegment, dta_offset = kDefaultDtaOffset;

// The Linux reason (errno) of the latest failure to create, write, commit or replace a file,
// since the latest creation began: what a replacement given up reports. 0: none.
int save_reason = 0;

void Ok(Regs& r) {
  r.carry = false;
}

// A failure of a file being saved, with its Linux reason.
void FailSaving(Regs& r, uint16_t code, int reason) {
  save_reason = reason;
  Fail(r, code);
}

uint16_t ErrnoCode(int err, uint16_t missing = kErrFileNotFound) {
  switch (err) {
    case ENOENT:
      return missing;
    case ENOTDIR:
      return kErrPathNotFound;
    case EXDEV:
      return kErrNotSameDevice;
    case EMFILE:
    case ENFILE:
      return kErrTooManyOpenFiles;
    default:
      return kErrAccessDenied;
  }
}

int KeepRegular(int fd, uint16_t* error, struct stat* opened);

OpenFile* HandleFile(uint16_t handle) {
  if (handle < kFirstHandle || handle >= kHandleCount || !handles[handle]) return nullptr;
  return &*handles[handle];
}

// A handle served from what was read ahead opens its file now, by its path: false when the
// path no longer leads to the file the handle opened (renamed, removed or replaced since), which
// the handle then cannot read, as a file gone from a network drive.
bool OpenServedFile(OpenFile& f) {
  if (f.fd >= 0) return true;
  f.ahead.reset();
  DropReadCache(f.cache);
  int fd = open(f.linux_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  uint16_t error = 0;
  struct stat st;
  if ((fd = KeepRegular(fd, &error, &st)) < 0) return false;
  if (st.st_dev != f.dev || st.st_ino != f.ino) {
    close(fd);
    return false;
  }
  f.fd = fd;
  NoteOpenedFile(f.cache, st);
  return true;
}

// After a write through one handle no handle of the same file serves what it read before.
void DropCachesOf(const OpenFile& written) {
  for (auto& h : handles)
    if (h && h->dev == written.dev && h->ino == written.ino) {
      if (h->fd < 0) OpenServedFile(*h);
      DropReadCache(h->cache);
      h->ahead.reset();
    }
}

int FreeHandle() {
  for (int h = kFirstHandle; h < kHandleCount; ++h)
    if (!handles[h]) return h;
  return -1;
}

std::string PathAt(uint16_t segment, uint16_t offset) {
  return FarString(segment, offset);
}

// The same in place, for a call that only reads it (nothing it does writes the memory).
std::string_view PathViewAt(uint16_t segment, uint16_t offset) {
  const char* p = reinterpret_cast<const char*>(Far(segment, offset));
  uint32_t linear = (uint32_t(segment) << 4) + offset;
  return std::string_view(p, strnlen(p, std::min<size_t>(kMaxPath, kMemorySize - linear)));
}

uint8_t* Buffer(uint16_t segment, uint16_t offset, uint16_t* count) {
  uint32_t linear = (uint32_t(segment) << 4) + offset;
  if (linear + *count > kMemorySize) *count = uint16_t(kMemorySize - linear);
  return Far(segment, offset);
}

// The Linux name of the last component: the entry's own, or the name given (a new entry).
std::string RealName(const ResolvedPath& p) {
  return p.LastReal();
}

// The handle, if it is a regular file; -1 (closed, *error set) otherwise. A file of the
// kernel's own file systems is never read, wherever the way to it led.
int KeepRegular(int fd, uint16_t* error, struct stat* opened) {
  if (StatHandle(fd, opened) != 0 || !S_ISREG(opened->st_mode) ||
      OnKernelFileSystem(fd, opened->st_dev)) {
    close(fd);
    *error = kErrAccessDenied;
    return -1;
  }
  // Left without blocking: a regular file's reads and writes do not heed it (where one does,
  // its EAGAIN makes the handle block from then on).
  return fd;
}

// Opens a regular file of an open directory without blocking and checks what was opened;
// -1 with *error set (*stale: a name listed as a file is gone or a link now, and must be
// resolved afresh). listed: a file opened for reading may take its listing's valid stat for
// its own (*listed then its stamp, else left alone).
int OpenRegular(const ResolvedPath& p, int flags, uint16_t* error, struct stat* opened, bool* stale,
                CacheStamp* listed = nullptr) {
  std::string given;  // the name as given, where no entry has one
  const char* name = p.entry ? p.entry->real.c_str() : (given = RealName(p)).c_str();
  if (AnyInjectedFaults() && (*error = InjectedFault(DiskOperation::Open, p.Linux()))) return -1;
  if (OnKernelFileSystem(p.open_dir.fd, p.open_dir.dev)) {  // not even opened
    *error = kErrAccessDenied;
    return -1;
  }
  constexpr int kNoWait = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (p.listed_regular) {
    // Listed as a file: opened at once, never through a link, and refused unless the open
    // found a regular file. A pipe put in its place opens without blocking and is refused;
    // only a device node could be opened, had one (which takes the superuser) replaced the
    // file between the listing and the open, as between any stat and the open after it.
    int fd = openat(p.open_dir.fd, name, flags | O_NOFOLLOW | kNoWait);
    // A file of the listed directory's own file system, as the listing stated it within the
    // validity period: what replaced it since could only fail its reads (a directory, a pipe),
    // or ask them to wait, which the handle's read then checks before it does.
    if (fd >= 0 && listed && FileStatValidMicros() > 0 &&
        ListedFileStat(p.open_dir.dev, p.open_dir.ino, *p.entry, opened, listed) &&
        opened->st_dev == p.open_dir.dev)
      return fd;
    if (fd >= 0) return KeepRegular(fd, error, opened);
    *stale = errno == ENOENT || errno == ELOOP;
    *error = ErrnoCode(errno);
    return -1;
  }
  struct stat st;
  // Never even open a device or a pipe (a file just seen by resolution needs no second stat).
  if (!S_ISREG(p.last_mode)) {
    if (fstatat(p.open_dir.fd, name, &st, 0) != 0) {
      *error = ErrnoCode(errno);
      return -1;
    }
    if (!S_ISREG(st.st_mode)) {
      *error = kErrAccessDenied;
      return -1;
    }
  }
  int fd = openat(p.open_dir.fd, name, flags | kNoWait);
  if (fd < 0) {
    *error = ErrnoCode(errno);
    return -1;
  }
  return KeepRegular(fd, error, opened);
}

bool IsLink(const ResolvedPath& p) {
  struct stat st;
  return fstatat(p.open_dir.fd, RealName(p).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(st.st_mode);
}

bool ReadOnly(const ResolvedPath& p) {
  std::optional<EntryFacts> f = FactsOf(p.open_dir.fd, RealName(p).c_str(), p.last);
  return f && (f->attr & kAttrReadOnly);
}

// ---------------------------------------------------------------------------------------

void SelectDisk(Regs& r) {
  SelectDrive(char('A' + r.dl()));
  r.set_al(uint8_t(LastDriveNumber()));
}

void SetDta(Regs& r) {
  dta_segment = r.ds;
  dta_offset = r.dx;
}

void GetDta(Regs& r) {
  r.es = dta_segment;
  r.bx = dta_offset;
}

void MakeDirectory(Regs& r) {
  NoteDiskChange();
  ResolvedPath p = ResolvePath(PathAt(r.ds, r.dx), NameSpace::Short);
  if (p.error) return Fail(r, p.error);
  if (p.last.empty() || p.entry || HasWildcards(p.last)) return Fail(r, kErrAccessDenied);
  std::string name = RealName(p);
  if (mkdirat(p.open_dir.fd, name.c_str(), 0777) != 0)
    return Fail(r, ErrnoCode(errno, kErrPathNotFound));
  // One that went from outside under this name may still be in the pool: the new one is meant.
  std::vector<std::string> made = p.dir;
  made.push_back(name);
  CloseDirDescriptors(*p.drive, made);
  Ok(r);
}

bool IsCurrentSomewhere(const Drive& drive, const std::vector<std::string>& dir) {
  const std::vector<std::string>& cwd = drive.cwd;
  return cwd.size() >= dir.size() && std::equal(dir.begin(), dir.end(), cwd.begin());
}

// A link to a directory, reached without any link on the way: it goes, what it names stays.
bool RemoveDirectoryLink(Regs& r, const std::string& dos_path) {
  ResolvedPath p = ResolvePath(dos_path, NameSpace::Short);
  if (p.error || !p.entry || p.through_link || !IsLink(p)) return false;
  const char* name = p.entry->real.c_str();
  struct stat target;
  if (fstatat(p.open_dir.fd, name, &target, 0) != 0 || !S_ISDIR(target.st_mode)) return false;
  std::vector<std::string> dir = p.dir;
  dir.emplace_back(p.entry->real);
  if (IsCurrentSomewhere(*p.drive, dir)) {
    Fail(r, kErrCurrentDirectory);
  } else if (unlinkat(p.open_dir.fd, name, 0) != 0) {
    Fail(r, ErrnoCode(errno, kErrPathNotFound));
  } else {
    CloseDirDescriptors(*p.drive, dir);
    Ok(r);
  }
  return true;
}

void RemoveDirectory(Regs& r) {
  NoteDiskChange();
  std::string path = PathAt(r.ds, r.dx);
  if (RemoveDirectoryLink(r, path)) return;
  ResolvedPath p = ResolveDirectory(path, NameSpace::Short);
  if (p.error) return Fail(r, p.error);
  if (p.dir.empty()) return Fail(r, kErrAccessDenied);  // a drive's root stays
  if (IsCurrentSomewhere(*p.drive, p.dir)) return Fail(r, kErrCurrentDirectory);
  if (p.through_link) return Fail(r, kErrAccessDenied);  // reached through a link
  std::vector<std::string> parent(p.dir.begin(), p.dir.end() - 1);
  const DirDescriptor* up = OpenDirectory(*p.drive, parent);
  if (!up) return Fail(r, kErrPathNotFound);
  if (IsMountPoint(up->fd, p.dir.back().c_str(), p.DirLinux()))
    return Fail(r, kErrAccessDenied);  // the root of another file system stays
  if (unlinkat(up->fd, p.dir.back().c_str(), AT_REMOVEDIR) != 0)
    return Fail(r, ErrnoCode(errno, kErrPathNotFound));
  CloseDirDescriptors(*p.drive, p.dir);
  Ok(r);
}

}  // namespace

// AH=3Bh and AX=713Bh: DS:DX names the directory, by aliases or by long names.
void ChangeDirectory(Regs& r, NameSpace names) {
  ResolvedPath p = ResolveDirectory(PathAt(r.ds, r.dx), names);
  if (p.error) return Fail(r, p.error);
  if (AnyInjectedFaults())
    if (uint16_t fault = InjectedFault(DiskOperation::Enter, p.DirLinux())) return Fail(r, fault);
  if (!MayEnter(p.open_dir)) return Fail(r, kErrAccessDenied);
  // The current directory is one a path names whole ("C:\" and its 8.3 text, at most 259
  // characters), so that the current directory query hands it back uncut.
  constexpr size_t kDriveRoot = 3;
  if (kDriveRoot + ShortDirText(*p.drive, p.dir).size() >= size_t(kMaxPath))
    return Fail(r, kErrPathNotFound);
  std::swap(p.drive->cwd, p.dir);  // the old one's room serves the next resolution
  Ok(r);
}

namespace {

void CreateFile(Regs& r) {
  NoteDiskChange();
  save_reason = 0;
  ResolvedPath p = ResolvePath(PathAt(r.ds, r.dx), NameSpace::Short);
  if (p.error) return FailSaving(r, p.error, ENOENT);
  if (p.last.empty() || (!p.entry && HasWildcards(p.last)))
    return FailSaving(r, kErrPathNotFound, ENOENT);
  if (r.cx & (kAttrLabel | kAttrDirectory)) return FailSaving(r, kErrAccessDenied, EINVAL);
  int h = FreeHandle();
  if (h < 0) return FailSaving(r, kErrTooManyOpenFiles, EMFILE);
  if (AnyInjectedFaults())
    if (uint16_t fault = InjectedFault(DiskOperation::Open, p.Linux()))
      return FailSaving(r, fault, EIO);
  std::string name = RealName(p);
  struct stat st;
  if (fstatat(p.open_dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // An existing name: only a regular file (or a link to one) is emptied and reused.
    if (S_ISLNK(st.st_mode) && fstatat(p.open_dir.fd, name.c_str(), &st, 0) != 0)
      return FailSaving(r, kErrAccessDenied, errno);
    if (S_ISDIR(st.st_mode)) return FailSaving(r, kErrAccessDenied, EISDIR);
    if (!S_ISREG(st.st_mode) || ReadOnly(p)) return FailSaving(r, kErrAccessDenied, EACCES);
  }
  if (OnKernelFileSystem(p.open_dir.fd, p.open_dir.dev))
    return FailSaving(r, kErrAccessDenied, EACCES);
  int fd = openat(p.open_dir.fd, name.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  0666);
  if (fd < 0) return FailSaving(r, ErrnoCode(errno, kErrPathNotFound), errno);
  int reason = 0;
  if (fstat(fd, &st) != 0)
    reason = errno;
  else if (!S_ISREG(st.st_mode) || OnKernelFileSystem(fd, st.st_dev))
    reason = EACCES;
  else if (ftruncate(fd, 0) != 0)
    reason = errno;
  if (reason) {
    close(fd);
    return FailSaving(r, kErrAccessDenied, reason);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (r.cx & kAttrReadOnly) fchmod(fd, st.st_mode & ~mode_t(0222));
  handles[h].emplace();
  handles[h]->fd = fd;
  handles[h]->access = kAccessReadWrite;
  handles[h]->dev = st.st_dev;
  handles[h]->ino = st.st_ino;
  r.ax = uint16_t(h);
  Ok(r);
}

// Why the resolved path cannot be opened with the access (a DOS error), or 0.
uint16_t Unopenable(const ResolvedPath& p, uint8_t access) {
  if (p.error) return p.error;
  if (p.last.empty() || !p.entry) return kErrFileNotFound;
  if (access != kAccessRead && ReadOnly(p)) return kErrAccessDenied;
  return 0;
}

void OpenExisting(Regs& r) {
  uint8_t access = r.al() & 0x07;
  if (access > kAccessReadWrite) return Fail(r, kErrInvalidAccessCode);
  std::string_view path = PathViewAt(r.ds, r.dx);
  ResolvedPath p = ResolveFileToOpen(path, NameSpace::Short);
  if (uint16_t refused = Unopenable(p, access)) return Fail(r, refused);
  int h = FreeHandle();
  if (h < 0) return Fail(r, kErrTooManyOpenFiles);
  int flags = access == kAccessRead ? O_RDONLY : access == kAccessWrite ? O_WRONLY : O_RDWR;
  uint16_t error = 0;
  struct stat st;
  bool stale = false;
  int fd = -1;
  FileAheadPtr ahead;
  CacheStamp listed;
  bool reading = access == kAccessRead;
  if (reading && p.listed_regular) ahead = TakeFileAhead(p.open_dir, p.entry->real, &st);
  if (!ahead) fd = OpenRegular(p, flags, &error, &st, &stale, reading ? &listed : nullptr);
  if (fd < 0 && stale) {  // the listing is out of date: the path is resolved as any other
    p = ResolvePath(path, NameSpace::Short);
    if (uint16_t refused = Unopenable(p, access)) return Fail(r, refused);
    fd = OpenRegular(p, flags, &error, &st, &stale);
  }
  if (fd < 0 && !ahead) return Fail(r, error);
  handles[h].emplace();
  handles[h]->fd = fd;
  handles[h]->access = access;
  handles[h]->dev = st.st_dev;
  handles[h]->ino = st.st_ino;
  NoteOpenedFile(handles[h]->cache, st, listed.change != 0 ? &listed : nullptr);
  if (ahead) handles[h]->linux_path = p.Linux();
  handles[h]->ahead = std::move(ahead);
  r.ax = uint16_t(h);
  Ok(r);
}

void CloseFile(Regs& r) {
  OpenFile* f = HandleFile(r.bx);
  if (!f) return Fail(r, kErrInvalidHandle);
  if (f->fd >= 0) close(f->fd);
  handles[r.bx].reset();
  Ok(r);
}

void ReadFile(Regs& r) {
  OpenFile* f = HandleFile(r.bx);
  if (!f) return Fail(r, kErrInvalidHandle);
  if (f->access == kAccessWrite) return Fail(r, kErrAccessDenied);
  uint16_t count = r.cx;
  uint8_t* buffer = Buffer(r.ds, r.dx, &count);
  ssize_t done = 0;
  bool at_end = false;
  if (f->ahead &&
      (done = ReadFromAhead(f->ahead, f->linux_path, f->position, buffer, count, &at_end)) < 0) {
    DropReadCache(f->cache);  // changed since it was read ahead: read afresh, after a stat
    done = 0;
  }
  if (size_t(done) < count && !at_end) {
    if (!OpenServedFile(*f)) {
      if (done == 0) return Fail(r, kErrAccessDenied);
      count = uint16_t(done);
    }
  }
  if (size_t(done) < count && !at_end) {
    ssize_t rest = CachedRead(f->cache, f->fd, f->position + uint64_t(done), buffer + done,
                              count - size_t(done));
    if (rest < 0 && done == 0) return Fail(r, kErrAccessDenied);
    if (rest > 0) done += rest;
  }
  f->position += uint64_t(done);
  r.ax = uint16_t(done);
  Ok(r);
}

void WriteFile(Regs& r) {
  NoteDiskChange();
  OpenFile* f = HandleFile(r.bx);
  if (!f) return Fail(r, kErrInvalidHandle);
  if (f->access == kAccessRead) return Fail(r, kErrAccessDenied);
  DropCachesOf(*f);
  if (r.cx == 0) {  // a write of nothing sets the end of the file at the current position
    if (ftruncate(f->fd, off_t(f->position)) != 0) return Fail(r, kErrAccessDenied);
    r.ax = 0;
    return Ok(r);
  }
  uint16_t count = r.cx;
  const uint8_t* buffer = Buffer(r.ds, r.dx, &count);
  size_t done = 0;
  while (done < count) {
    CallMayWait();
    ssize_t n = pwrite(f->fd, buffer + done, count - done, off_t(f->position + done));
    int error = errno;
    CallDone();
    if (n < 0 && Retry(f->fd)) continue;
    if (n <= 0) {  // a full disk: DOS reports the shorter count, not an error
      save_reason = n < 0 ? error : ENOSPC;
      break;
    }
    done += size_t(n);
  }
  f->position += done;
  r.ax = uint16_t(done);
  Ok(r);
}

void DeleteFile(Regs& r) {
  NoteDiskChange();
  ResolvedPath p = ResolvePath(PathAt(r.ds, r.dx), NameSpace::Short);
  if (p.error) return Fail(r, p.error);
  if (p.last.empty() || !p.entry) return Fail(r, kErrFileNotFound);
  const char* name = p.entry->real.c_str();
  struct stat st;
  if (fstatat(p.open_dir.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(r, kErrFileNotFound);
  struct stat target;
  bool directory = S_ISDIR(st.st_mode) ||
                   (S_ISLNK(st.st_mode) && fstatat(p.open_dir.fd, name, &target, 0) == 0 &&
                    S_ISDIR(target.st_mode));
  if (directory || p.through_link) return Fail(r, kErrAccessDenied);
  // A link is removed itself; a file only when it is not read-only, as DOS has it.
  if (!S_ISLNK(st.st_mode) && ReadOnly(p)) return Fail(r, kErrAccessDenied);
  if (unlinkat(p.open_dir.fd, name, 0) != 0) return Fail(r, ErrnoCode(errno));
  Ok(r);
}

void SeekFile(Regs& r) {
  OpenFile* f = HandleFile(r.bx);
  if (!f) return Fail(r, kErrInvalidHandle);
  if (r.al() > 2) return Fail(r, kErrInvalidFunction);
  int32_t offset = int32_t((uint32_t(r.cx) << 16) | r.dx);
  int64_t base = r.al() == 0 ? 0 : int64_t(f->position);
  if (r.al() == 2) {
    struct stat st;
    if (!OpenServedFile(*f) || fstat(f->fd, &st) != 0) return Fail(r, kErrAccessDenied);
    base = st.st_size;
  }
  int64_t at = base + offset;
  if (at < 0) return Fail(r, kErrAccessDenied);  // before the start, as the kernel refuses it
  f->position = uint64_t(at);
  r.dx = uint16_t(uint64_t(at) >> 16);
  r.ax = uint16_t(at);
  Ok(r);
}

void Attributes(Regs& r) {
  if (r.al() > 1) return Fail(r, kErrInvalidFunction);
  ResolvedPath p = ResolvePath(PathAt(r.ds, r.dx), NameSpace::Short);
  if (p.error) return Fail(r, p.error);
  if (p.last.empty() || !p.entry) return Fail(r, kErrFileNotFound);
  const char* name = p.entry->real.c_str();
  std::optional<EntryFacts> f = FactsOf(p.open_dir.fd, name, p.entry->real);
  if (!f) return Fail(r, kErrFileNotFound);
  if (r.al() == 0) {
    bool reparse = IsLink(p) || (f->is_dir && IsMountPoint(p.open_dir.fd, name, p.Linux()));
    r.cx = uint16_t(f->attr | (reparse ? kAttrReparsePoint : 0));
    r.ax = r.cx;
    return Ok(r);
  }
  NoteDiskChange();
  if ((r.cx & kAttrLabel) || ((r.cx & kAttrDirectory) && !f->is_dir))
    return Fail(r, kErrAccessDenied);
  if (p.through_link) return Fail(r, kErrAccessDenied);
  if (IsLink(p)) return Ok(r);  // a link has no mode bits of its own to change
  struct stat st;
  if (fstatat(p.open_dir.fd, name, &st, 0) != 0) return Fail(r, kErrFileNotFound);
  bool want_read_only = r.cx & kAttrReadOnly;
  bool read_only = f->attr & kAttrReadOnly;
  if (want_read_only != read_only) {
    // Hidden, system and archive have nothing to be kept in on Linux; read-only is the mode.
    mode_t mode = want_read_only ? st.st_mode & ~mode_t(0222) : st.st_mode | S_IWUSR;
    if (fchmodat(p.open_dir.fd, name, mode & 07777, 0) != 0) return Fail(r, kErrAccessDenied);
  }
  Ok(r);
}

void CurrentDirectory(Regs& r) {
  Drive* d = DriveNumbered(r.dl());
  if (!d) return Fail(r, kErrInvalidDrive);
  PutFarString(r.ds, r.si, ShortDirText(*d, d->cwd), kMaxPath);
  r.ax = kCurrentDirOk;
  Ok(r);
}

void FindFirst(Regs& r) {
  std::string pattern = PathAt(r.ds, r.dx);
  uint8_t* dta = Far(dta_segment, dta_offset);
  int id = StartSearch(pattern, uint8_t(r.cx), 0, MatchRule::ShortFcb);
  if (id < 0) return Fail(r, uint16_t(-id));
  std::memset(dta, 0, kDtaName + kDtaNameSize);
  dta[kDtaDrive] = uint8_t(CurrentLetter() - 'A' + 1);
  dta[kDtaAttr] = uint8_t(r.cx);
  uint32_t position = 0;
  FoundEntry found;
  if (!NextFound(id, &position, &found)) {
    EndSearch(id);
    return Fail(r, HasWildcards(pattern) ? kErrNoMoreFiles : kErrFileNotFound);
  }
  std::memcpy(dta + kDtaSearchId, &id, 4);
  std::memcpy(dta + kDtaPosition, &position, 4);
  FillDosSearchRecord(dta, found);
  r.ax = 0;
  Ok(r);
}

void FindNext(Regs& r) {
  uint8_t* dta = Far(dta_segment, dta_offset);
  int id;
  uint32_t position;
  std::memcpy(&id, dta + kDtaSearchId, 4);
  std::memcpy(&position, dta + kDtaPosition, 4);
  FoundEntry found;
  if (!SearchExists(id) || !NextFound(id, &position, &found)) {
    EndSearch(id);
    return Fail(r, kErrNoMoreFiles);
  }
  std::memcpy(dta + kDtaPosition, &position, 4);
  FillDosSearchRecord(dta, found);
  r.ax = 0;
  Ok(r);
}

// AH=68h: BX the handle. What was written through it is on the disk when the call returns
// (fsync); carry and AX=6 for a handle not open, AX=5 when the disk refuses.
void CommitFile(Regs& r) {
  OpenFile* f = HandleFile(r.bx);
  if (!f) return Fail(r, kErrInvalidHandle);
  if (f->fd < 0) return Ok(r);  // opened for reading, served from what was read ahead
  if (fsync(f->fd) != 0 && errno != EINVAL) return FailSaving(r, kErrAccessDenied, errno);
  Ok(r);
}

// The directory's entries are on the disk (a rename that must survive a power loss).
void FlushDirectory(int dir_fd) {
  fsync(dir_fd);
}

bool SameFile(const ResolvedPath& a, const ResolvedPath& b) {
  return a.drive == b.drive && a.dir == b.dir && a.entry && a.entry == b.entry;
}

// A descriptor that closes itself.
struct OwnedFd {
  int fd = -1;
  explicit OwnedFd(int f) : fd(f) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd >= 0) close(fd);
  }
};

// The whole of one file into another; 0 or the errno of what failed.
int CopyContent(int from_fd, int to_fd) {
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = read(from_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(to_fd, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : ENOSPC;
      done += w;
    }
  }
}

// A fresh file in the directory beside `beside`, created with mode (nothing else may have
// the name); its descriptor, or -1 with errno set.
int CreateBeside(int dir_fd, const std::string& beside, mode_t mode, std::string* name) {
  constexpr int kTries = 100;
  for (int i = 0; i < kTries; ++i) {
    *name = "." + beside + "." + std::to_string(getpid()) + "-" + std::to_string(i) + ".new";
    int fd =
        openat(dir_fd, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The old file's content takes the place of the regular file a symbolic link leads to, at
// the end of its chain: written into a temporary file beside that file, which is then renamed
// over it, so the link stays and the file is always whole. Only a file this user may write,
// in a folder this user may write, is replaced: the link leads nowhere the user could not
// save anyway. 0 or the errno of the refusal.
int ReplaceThroughLink(const ResolvedPath& from, const ResolvedPath& to) {
  char* resolved = realpath(to.Linux().c_str(), nullptr);
  if (!resolved) return errno;
  std::string target = resolved;
  std::free(resolved);
  size_t slash = target.rfind('/');
  std::string dir = slash == 0 ? "/" : target.substr(0, slash), base = target.substr(slash + 1);
  OwnedFd dir_fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.fd < 0) return errno;
  struct stat folder, old_file;
  if (fstat(dir_fd.fd, &folder) != 0) return errno;
  if (fstatat(dir_fd.fd, base.c_str(), &old_file, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISDIR(old_file.st_mode)) return EISDIR;
  if (!S_ISREG(old_file.st_mode)) return EACCES;
  if (!ModeGrantsWrite(old_file.st_mode, old_file.st_uid, old_file.st_gid) ||
      !ModeGrantsWrite(folder.st_mode, folder.st_uid, folder.st_gid))
    return EACCES;
  OwnedFd source(
      openat(from.open_dir.fd, from.entry->real.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (source.fd < 0) return errno;
  mode_t mode = old_file.st_mode & 07777;
  std::string temp;
  int temp_fd = CreateBeside(dir_fd.fd, base, mode, &temp);
  if (temp_fd < 0) return errno;
  int error = CopyContent(source.fd, temp_fd);
  if (!error && fchmod(temp_fd, mode) != 0) error = errno;  // the mode past the umask
  if (!error && fsync(temp_fd) != 0) error = errno;
  if (close(temp_fd) != 0 && !error) error = errno;
  if (!error && renameat(dir_fd.fd, temp.c_str(), dir_fd.fd, base.c_str()) != 0) error = errno;
  if (error) {
    unlinkat(dir_fd.fd, temp.c_str(), 0);
    return error;
  }
  FlushDirectory(dir_fd.fd);
  unlinkat(from.open_dir.fd, from.entry->real.c_str(), 0);  // moved, as a rename moves it
  FlushDirectory(from.open_dir.fd);
  return 0;
}

// The replacing rename onto an existing name: only a regular file over a regular file (or a
// link to one), which keeps the mode of the file it replaces.
void ReplaceFile(Regs& r, const ResolvedPath& from, const ResolvedPath& to) {
  const char* old_name = from.entry->real.c_str();
  const char* new_name = to.entry->real.c_str();
  struct stat src, dst;
  if (fstatat(from.open_dir.fd, old_name, &src, AT_SYMLINK_NOFOLLOW) != 0)
    return FailSaving(r, kErrFileNotFound, errno);
  if (fstatat(to.open_dir.fd, new_name, &dst, AT_SYMLINK_NOFOLLOW) != 0)
    return FailSaving(r, kErrAccessDenied, errno);
  if (!S_ISREG(src.st_mode)) return FailSaving(r, kErrAccessDenied, EACCES);
  if (S_ISLNK(dst.st_mode)) {
    if (int error = ReplaceThroughLink(from, to)) return FailSaving(r, kErrAccessDenied, error);
    return Ok(r);
  }
  if (S_ISDIR(dst.st_mode)) return FailSaving(r, kErrAccessDenied, EISDIR);
  if (!S_ISREG(dst.st_mode) || ReadOnly(to)) return FailSaving(r, kErrAccessDenied, EACCES);
  // A mode not kept is no failure: the new text still replaces the old.
  if (fchmodat(from.open_dir.fd, old_name, dst.st_mode & 07777, 0) != 0) errno = 0;
  if (renameat(from.open_dir.fd, old_name, to.open_dir.fd, new_name) != 0)
    return FailSaving(r, ErrnoCode(errno, kErrPathNotFound), errno);
  FlushDirectory(to.open_dir.fd);
  Ok(r);
}

// AL=02h: the replacement of the new name by the old one is given up. The old name goes
// (where it is a regular file), the new one stays as it was, and the user hears at the end of
// the run that the new name was not saved, with the reason of the latest failure to create,
// write, commit or replace a file (where none failed, a run ended by a break was interrupted).
void GiveUpReplacement(Regs& r) {
  ResolvedPath from = ResolvePath(PathAt(r.ds, r.dx), NameSpace::Short);
  struct stat st;
  if (!from.error && from.entry && !from.through_link &&
      fstatat(from.open_dir.fd, from.entry->real.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(st.st_mode))
    unlinkat(from.open_dir.fd, from.entry->real.c_str(), 0);
  std::string to_text = PathAt(r.es, r.di);
  ResolvedPath to = ResolvePath(to_text, NameSpace::Short);
  int reason = save_reason ? save_reason : ExitCode == kBreakExitCode ? EINTR : EIO;
  ActiveHost().FileNotSaved(to.error ? to_text : to.Linux(), reason);
  save_reason = 0;
  Ok(r);
}

// AH=56h: DS:DX the old name, ES:DI the new one, on the same drive. AL=00h: the new name
// must not exist (AX=5 when it does). AL=01h, this machine's replacing form: a new name that
// is a regular file, not read-only, is replaced in the same step, so the name always holds
// the old or the new file; the directory is flushed before the call returns. The new file
// keeps the mode of the one it replaces, and a new name that is a symbolic link keeps
// leading to the file it replaced. AL=02h gives the replacement up (GiveUpReplacement).
void RenameFile(Regs& r) {
  NoteDiskChange();
  if (r.al() == 0x02) return GiveUpReplacement(r);
  bool replace = r.al() == 0x01;
  // A replacement that fails is a file not saved, and keeps its reason.
  auto fail = [&](uint16_t code, int reason) {
    if (replace) return FailSaving(r, code, reason);
    Fail(r, code);
  };
  ResolvedPath from = ResolvePath(PathAt(r.ds, r.dx), NameSpace::Short);
  if (from.error) return fail(from.error, ENOENT);
  if (from.last.empty() || !from.entry) return fail(kErrFileNotFound, ENOENT);
  ResolvedPath to = ResolvePath(PathAt(r.es, r.di), NameSpace::Short);
  if (to.error) return fail(to.error, ENOENT);
  if (to.drive != from.drive) return fail(kErrNotSameDevice, EXDEV);
  if (to.last.empty() || HasWildcards(to.last)) return fail(kErrPathNotFound, EINVAL);
  if (from.through_link || to.through_link) return fail(kErrAccessDenied, EACCES);
  if (to.entry && !SameFile(from, to)) {
    if (!replace) return Fail(r, kErrAccessDenied);
    return ReplaceFile(r, from, to);
  }
  const std::string old_name = from.entry->real.str();
  std::string new_name = RealName(to);
  if (from.dir == to.dir && new_name == old_name) return Ok(r);
  // Both directories were opened by this service; neither descriptor has been closed.
  int from_fd = from.open_dir.fd, to_fd = to.open_dir.fd;
  if (renameat2(from_fd, old_name.c_str(), to_fd, new_name.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return fail(ErrnoCode(errno, kErrPathNotFound), errno);
    struct stat st;  // a file system without the no-replace rename
    if (fstatat(to_fd, new_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !SameFile(from, to))
      return fail(kErrAccessDenied, EEXIST);
    if (renameat(from_fd, old_name.c_str(), to_fd, new_name.c_str()) != 0)
      return fail(ErrnoCode(errno, kErrPathNotFound), errno);
  }
  std::vector<std::string> moved = from.dir;
  moved.push_back(old_name);
  CloseDirDescriptors(*from.drive, moved);
  if (replace) FlushDirectory(to_fd);
  Ok(r);
}

}  // namespace

void FillDosSearchRecord(uint8_t* dta, const FoundEntry& found) {
  dta[kDtaAttrByte] = uint8_t(found.facts.attr | (found.facts.is_link ? kDtaAttrLink : 0));
  std::memcpy(dta + kDtaStamp, &found.facts.stamp, 4);
  // Thirty-two bits hold the size; a larger file shows the largest size they can carry.
  uint32_t size = found.facts.size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(found.facts.size);
  std::memcpy(dta + kDtaSize, &size, 4);
  std::memset(dta + kDtaName, 0, kDtaNameSize);
  std::memcpy(dta + kDtaName, found.short_name.data(),
              std::min<size_t>(found.short_name.size(), kDtaNameSize - 1));
}

void CloseAllFiles() {
  for (auto& h : handles)
    if (h) {
      if (h->fd >= 0) close(h->fd);
      h.reset();
    }
}

}  // namespace disk

void DiskFaultAnswered(uint16_t error) {
  switch (error) {
    case 0:
      disk::save_reason = ENOSPC;
      break;
    case disk::kErrFileNotFound:
    case disk::kErrPathNotFound:
      disk::save_reason = ENOENT;
      break;
    case disk::kErrAccessDenied:
      disk::save_reason = EACCES;
      break;
    default:
      disk::save_reason = EIO;
      break;
  }
}

void DiskReset(const MachineConfig& config) {
  disk::CloseAllFiles();
  disk::ResetFileReadAhead(size_t(std::max(config.read_ahead_kb, 0)) * 1024);
  disk::save_reason = 0;
  disk::ResetDrives(config);
  disk::ResetFreshness();
  disk::ForgetListedFiles();
  disk::ResetNames();
  disk::ResetDirDescriptors();
  disk::ResetFaults();
  disk::ResetSearches();
  disk::ResetLongNames();
  disk::dta_segment = disk::kDefaultDtaSegment;
  disk::dta_offset = disk::kDefaultDtaOffset;
  if (Memory) disk::WriteDisketteTable();
}

void DiskShutdown() {
  disk::CloseAllFiles();
  disk::EndFileReadAhead();
  disk::ResetSearches();
  disk::ResetLongNames();
  disk::ResetDirDescriptors();
  disk::DropReadAhead();
}

bool DiskInt21(Regs& r) {
  using namespace disk;
  BeginFreshService();
  BeginDiskService();
  NoteNamesService();
  switch (r.ah()) {
    case 0x0E:
      SelectDisk(r);
      break;
    case 0x19:
      r.set_al(uint8_t(CurrentLetter() - 'A'));
      break;
    case 0x1A:
      SetDta(r);
      break;
    case 0x2F:
      GetDta(r);
      break;
    case 0x36:
      FreeSpace(r);
      break;
    case 0x39:
      MakeDirectory(r);
      break;
    case 0x3A:
      RemoveDirectory(r);
      break;
    case 0x3B:
      ChangeDirectory(r, NameSpace::Short);
      break;
    case 0x3C:
      CreateFile(r);
      break;
    case 0x3D:
      OpenExisting(r);
      break;
    case 0x3E:
      CloseFile(r);
      break;
    case 0x3F:
      ReadFile(r);
      break;
    case 0x40:
      WriteFile(r);
      break;
    case 0x41:
      DeleteFile(r);
      break;
    case 0x42:
      SeekFile(r);
      break;
    case 0x43:
      Attributes(r);
      break;
    case 0x47:
      CurrentDirectory(r);
      break;
    case 0x4B:
      LoadAndExecute(r);
      break;
    case 0x4E:
      FindFirst(r);
      break;
    case 0x4F:
      FindNext(r);
      break;
    case 0x56:
      RenameFile(r);
      break;
    case 0x68:
      CommitFile(r);
      break;
    case 0x71:
      LongNameServices(r);
      break;
    case 0x73:
      if (r.al() == 0x03) {
        ExtendedFreeSpace(r);
      } else {
        r.set_al(0);
        Fail(r, 0x7300);
      }
      break;
    default:
      EndDiskService();
      return false;
  }
  EndDiskService();
  NoteWork();
  return true;
}

}  // namespace machine
