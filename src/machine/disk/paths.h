// DOS paths resolved to Linux ones through the drive table and the directories' names, and
// the DOS texts of a directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "machine/disk/dir_descriptors.h"
#include "machine/disk/names.h"

namespace machine::disk {

// Paths (dos_paths.cpp)

struct ResolvedPath {
  uint16_t error = 0;  // 0, or the DOS error of the first failing step
  Drive* drive = nullptr;
  std::vector<std::string> dir;      // real names of the directory holding the last component
  std::string last;                  // the last component as given (CP437), "" for a directory
  const NameEntry* entry = nullptr;  // what the last component names, when it exists
  const NameEntry* gone = nullptr;   // the entry it was given to, gone now (entry nullptr)
  bool through_link = false;         // a directory on the way is a symbolic link
  DirDescriptor open_dir;            // dir's open descriptor (valid until the next service)
  mode_t last_mode = 0;              // the entry's type as resolution saw it (lstat), or 0
  bool listed_regular = false;       // entry used from the table without a stat: a file there
  std::string DirLinux() const;      // the Linux path of dir
  std::string Linux() const;         // the Linux path of the whole (last as its real name)
  std::string LastReal() const;      // the Linux name of last (the name given for a new one)

  // The room of dir's names serves later resolutions: a program resolves paths of one tree
  // again and again, and each would copy the names of the way anew.
  ResolvedPath() = default;
  ResolvedPath(const ResolvedPath&) = default;
  ResolvedPath(ResolvedPath&&) = default;
  ResolvedPath& operator=(const ResolvedPath&) = default;
  ResolvedPath& operator=(ResolvedPath&&) = default;
  ~ResolvedPath();
};
// Sets a resolution's dir to a copy of names, in the room of an earlier one where there is.
void AssignDir(std::vector<std::string>& dir, const std::vector<std::string>& names);

// Splits and resolves a DOS path: drive letter optional, relative or absolute, "\" or "/",
// "." and ".." taken lexically, every directory component looked up (aliases or long names).
// The last component is looked up too, but left unresolved (entry nullptr) without error.
ResolvedPath ResolvePath(std::string_view dos_path, NameSpace space);
// The same for a file about to be opened: a last name the table lists as a regular file is
// used with no stat of it (listed_regular), the open itself checking it.
ResolvedPath ResolveFileToOpen(std::string_view dos_path, NameSpace space);
// The same for a path that must name a directory; the result's dir is that directory.
ResolvedPath ResolveDirectory(std::string_view dos_path, NameSpace space);
// DOS forms of a directory below a drive root: aliases ("DIR\SUB") or long names. Each text
// is valid until the next call for its form.
std::string_view ShortDirText(const Drive& drive, const std::vector<std::string>& dir);
std::string_view LongDirText(const Drive& drive, const std::vector<std::string>& dir);
std::string LinuxOf(const Drive& drive, const std::vector<std::string>& dir);
bool HasWildcards(std::string_view text);
// Reads a zero-terminated string at a far pointer (at most kMaxPath bytes).
std::string FarString(uint16_t segment, uint16_t offset);
// Change of the current directory (AH=3Bh with aliases, AX=713Bh with long names).
void ChangeDirectory(Regs& r, NameSpace names);
void PutFarString(uint16_t segment, uint16_t offset, std::string_view text, size_t room);

}  // namespace machine::disk
