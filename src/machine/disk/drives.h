// The drive table: each drive's Linux root, label and current directory, and a directory's
// Linux path built only when asked for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "machine/host.h"

namespace machine::disk {

// Drives (drive_map.cpp)

struct Drive {
  char letter = 'C';
  std::string root;  // Linux directory, without a closing '/' ("" for "/")
  bool cdrom = false;
  std::vector<std::string> cwd;      // current directory: real names of the components below root
  std::string label;                 // volume label in DOS form ("" when the drive has none)
  bool kernel_mounts_below = false;  // a kernel file system is mounted somewhere below root
};

void ResetDrives(const MachineConfig& config);
Drive* FindDrive(char letter);  // any case; nullptr when no drive has the letter
// A drive by the number DOS passes in DL: 0 the current drive, 1 A:, 2 B:, ...; nullptr when
// no drive has it.
Drive* DriveNumbered(int number);
Drive& CurrentDrive();  // the selected drive (an empty stand-in on a machine without drives)
bool HaveDrives();
char CurrentLetter();
void SelectDrive(char letter);  // ignored when no drive has the letter
int LastDriveNumber();          // the highest letter DOS reports (LASTDRIVE), 1 = A:
bool LfnEnabled();
int FloppyCount();
// Kernel file systems (proc, sysfs, ...) are not part of any drive.
bool IsKernelMount(const std::string& linux_path);
bool HoldsKernelMounts(const std::string& linux_dir);  // one is directly in that directory
std::string DriveRootPath(const Drive& drive);         // the root as a Linux path ("/" for "")

// A directory's Linux path (the first `depth` real names below its drive's root), built the
// first time it is asked for: a reading needs it only where kernel file systems are mounted
// below the drive's root, and where faults are injected.
class LinuxDir {
 public:
  LinuxDir(const Drive& drive, const std::vector<std::string>& dir, size_t depth)
      : drive_(&drive), dir_(&dir), depth_(depth) {}
  LinuxDir(const Drive& drive, const std::vector<std::string>& dir)
      : LinuxDir(drive, dir, dir.size()) {}
  const std::string& Text() const;
  // Kernel file systems may be mounted in the directory (else HoldsKernelMounts is false).
  bool MayHoldKernelMounts() const { return drive_->kernel_mounts_below; }
  bool HoldsKernelMounts() const;
  const Drive& drive() const { return *drive_; }
  // The real names below the drive's root, joined by "/", are `path`.
  bool Is(std::string_view path) const;

 private:
  const Drive* drive_;
  const std::vector<std::string>* dir_;
  size_t depth_;
  mutable bool built_ = false;
  mutable std::string text_;
};

}  // namespace machine::disk
