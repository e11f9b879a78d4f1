// The drive letters of the machine. DOS knows its disks by letter; here each letter is a Linux
// directory: C: the root, D: the home directory and E: onward the other real mounted file
// systems, unless SIFTWISE_DRIVE_x variables name the drives themselves. Each drive keeps its
// own current directory, as DOS does, while the process's working directory never moves.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "machine/code_page.h"
#include "machine/disk/disk.h"

namespace machine {
namespace disk {
namespace {

constexpr char kEnvPrefix[] = "SIFTWISE_DRIVE_";
constexpr char kCdRomMark[] = ",cdrom";
constexpr char kFirstHardLetter = 'C';  // A: and B: belong to the floppies
constexpr int kLastDrive = 26;          // LASTDRIVE=Z
constexpr size_t kLabelLength = 11;     // a volume label: 8 characters, then 3 behind a "."
constexpr size_t kLabelBase = 8;
constexpr char kLabelDirectory[] = "/dev/disk/by-label";

std::vector<Drive> drives;
size_t current = 0;
bool lfn = true;
int floppies = 0;
std::set<std::string> kernel_mounts;
std::set<std::string> kernel_mount_parents;

// One line of /proc/self/mountinfo.
struct Mount {
  std::string root;  // the part of the file system mounted ("/" unless a bind mount)
  std::string mount_point;
  std::string type;
  std::string source;
};

// Octal escapes (\040 for a blank) as the kernel writes them in the mount table.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && isdigit(uint8_t(text[i + 1])) &&
        isdigit(uint8_t(text[i + 2])) && isdigit(uint8_t(text[i + 3]))) {
      out += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<Mount> ReadMounts() {
  std::vector<Mount> mounts;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point, options, word;
    if (!(fields >> id >> parent >> device >> root >> point >> options)) continue;
    while (fields >> word && word != "-") {
    }
    Mount m;
    if (!(fields >> m.type >> m.source)) continue;
    m.root = Unescape(root);
    m.mount_point = Unescape(point);
    m.source = Unescape(m.source);
    mounts.push_back(m);
  }
  return mounts;
}

// File systems of the kernel's own making: never part of a drive, never listed.
bool IsKernelType(const std::string& type) {
  static const std::set<std::string> kTypes = {
      "proc",       "sysfs",      "devtmpfs",  "devpts",      "cgroup", "cgroup2",
      "securityfs", "debugfs",    "tracefs",   "pstore",      "bpf",    "configfs",
      "fusectl",    "mqueue",     "hugetlbfs", "binfmt_misc", "autofs", "efivarfs",
      "selinuxfs",  "rpc_pipefs", "nsfs",      "ramfs"};
  return kTypes.count(type) > 0;
}

// Memory and image file systems that are no disk of their own.
bool IsMemoryType(const std::string& type) {
  return type == "tmpfs" || type == "squashfs" || type == "overlay" ||
         (type.rfind("fuse.", 0) == 0);
}

bool IsCdRomType(const std::string& type) {
  return type == "iso9660" || type == "udf";
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithoutClosingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Whether the Linux path lies on a drive rooted at root ("" or "/" for the file system's root).
bool Holds(const std::string& root, const std::string& path) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

std::vector<DriveSpec> DefaultDrives() {
  std::vector<DriveSpec> map;
  map.push_back({'C', "/", false});
  const char* home = std::getenv("HOME");
  if (home && *home && IsDirectory(home)) map.push_back({'D', WithoutClosingSlash(home), false});
  std::set<std::string> sources;
  char letter = 'E';  // D: stays the home directory's even without one
  for (const Mount& m : ReadMounts()) {
    if (letter > 'Z') break;
    if (m.mount_point == "/" || m.root != "/") continue;  // the root, and bind mounts
    if (IsKernelType(m.type) || IsMemoryType(m.type)) continue;
    if (!IsDirectory(m.mount_point) || !sources.insert(m.source).second) continue;
    bool assigned = false;
    for (const DriveSpec& d : map) assigned = assigned || d.root == m.mount_point;
    if (assigned) continue;
    map.push_back({letter++, m.mount_point, IsCdRomType(m.type)});
  }
  return map;
}

// The volume label the file system carries, when udev names one for the mounted device.
std::string FileSystemLabel(const std::string& root, const std::vector<Mount>& mounts) {
  std::string path = root.empty() ? "/" : root;
  std::string source;
  for (const Mount& m : mounts)
    if (m.mount_point == path && m.root == "/") source = m.source;
  if (source.rfind("/dev/", 0) != 0) return "";
  std::error_code ec;
  auto device = std::filesystem::canonical(source, ec);
  if (ec) return "";
  for (auto it = std::filesystem::directory_iterator(kLabelDirectory, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code ec2;
    if (std::filesystem::canonical(it->path(), ec2) != device || ec2) continue;
    // udev writes unusual characters of the label as \xHH.
    std::string name = it->path().filename().string(), label;
    for (size_t i = 0; i < name.size(); ++i) {
      if (name.compare(i, 2, "\\x") == 0 && i + 3 < name.size() && isxdigit(uint8_t(name[i + 2])) &&
          isxdigit(uint8_t(name[i + 3]))) {
        label += char(std::stoi(name.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        label += name[i];
      }
    }
    return label;
  }
  return "";
}

// DOS reports a label of more than 8 characters with a "." after the eighth.
std::string DosLabel(const std::string& utf8) {
  std::string text = UpperDos(Utf8ToCp437(utf8));
  if (text.size() > kLabelLength) text.resize(kLabelLength);
  if (text.size() > kLabelBase) text = text.substr(0, kLabelBase) + "." + text.substr(kLabelBase);
  return text;
}

std::string LabelOf(const std::string& root, const std::vector<Mount>& mounts) {
  std::string label = FileSystemLabel(root, mounts);
  if (!label.empty()) return DosLabel(label);
  if (root.empty()) return "";  // "/" has no folder name to stand for a label
  return DosLabel(root.substr(root.rfind('/') + 1));
}

}  // namespace

void ResetDrives(const MachineConfig& config) {
  std::vector<Mount> mounts = ReadMounts();
  kernel_mounts.clear();
  kernel_mount_parents.clear();
  for (const Mount& m : mounts)
    if (IsKernelType(m.type)) {
      kernel_mounts.insert(m.mount_point);
      size_t slash = m.mount_point.rfind('/');
      kernel_mount_parents.insert(
          slash == 0 || slash == std::string::npos ? "/" : m.mount_point.substr(0, slash));
    }
  drives.clear();
  for (const DriveSpec& wanted : config.drives) {
    if (wanted.letter < 'A' || wanted.letter > 'Z') continue;
    Drive d;
    d.letter = wanted.letter;
    d.root = WithoutClosingSlash(wanted.root);
    if (d.root == "/") d.root.clear();
    d.cdrom = wanted.cdrom;
    d.label = LabelOf(d.root, mounts);
    for (const std::string& parent : kernel_mount_parents)
      if (Holds(d.root, parent)) d.kernel_mounts_below = true;
    drives.push_back(d);
  }
  std::sort(drives.begin(), drives.end(),
            [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
  current = 0;
  for (size_t i = 0; i < drives.size(); ++i)
    if (drives[i].letter == kFirstHardLetter) current = i;
  lfn = config.lfn;
  floppies = config.floppies;
}

Drive* FindDrive(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
  for (Drive& d : drives)
    if (d.letter == letter) return &d;
  return nullptr;
}

Drive* DriveNumbered(int number) {
  if (number == 0) return HaveDrives() ? &CurrentDrive() : nullptr;
  return number <= kLastDrive ? FindDrive(char('A' + number - 1)) : nullptr;
}

bool HaveDrives() {
  return !drives.empty();
}

Drive& CurrentDrive() {
  static Drive none;  // a machine without drives answers as if an empty C: were current
  return drives.empty() ? none : drives[current];
}

char CurrentLetter() {
  return drives.empty() ? kFirstHardLetter : drives[current].letter;
}

void SelectDrive(char letter) {
  if (Drive* d = FindDrive(letter)) current = size_t(d - drives.data());
}

int LastDriveNumber() {
  return kLastDrive;
}

bool LfnEnabled() {
  return lfn;
}
int FloppyCount() {
  return floppies;
}

bool IsKernelMount(const std::string& linux_path) {
  return !kernel_mounts.empty() && kernel_mounts.count(linux_path) > 0;
}

bool HoldsKernelMounts(const std::string& linux_dir) {
  return kernel_mount_parents.count(linux_dir) > 0;
}

bool LinuxDir::HoldsKernelMounts() const {
  return MayHoldKernelMounts() && disk::HoldsKernelMounts(Text());
}

std::string DriveRootPath(const Drive& drive) {
  return drive.root.empty() ? "/" : drive.root;
}

}  // namespace disk

std::vector<DriveSpec> DrivesFromEnvironment(const std::string& program_dir) {
  std::vector<DriveSpec> map;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string(disk::kEnvPrefix) + letter;
    const char* value = std::getenv(name.c_str());
    if (!value || !*value) continue;
    std::string root = value;
    bool cdrom = false;
    if (root.ends_with(disk::kCdRomMark)) {
      root.resize(root.size() - strlen(disk::kCdRomMark));
      cdrom = true;
    }
    // A relative root is resolved against where Siftwise was started; the process never moves.
    if (root.empty() || root[0] != '/')
      root = std::filesystem::absolute(root).lexically_normal().string();
    map.push_back({letter, disk::WithoutClosingSlash(root), cdrom});
  }
  if (map.empty()) map = disk::DefaultDrives();
  // The program's own directory must lie on some drive, so that its INI file has a DOS path.
  std::string dir = disk::WithoutClosingSlash(program_dir);
  bool on_a_drive = dir.empty();
  for (const DriveSpec& d : map) on_a_drive = on_a_drive || disk::Holds(d.root, dir);
  if (!on_a_drive) {
    for (char letter = 'Z'; letter >= disk::kFirstHardLetter; --letter) {
      bool used = false;
      for (const DriveSpec& d : map) used = used || d.letter == letter;
      if (used) continue;
      map.push_back({letter, dir, false});
      break;
    }
  }
  return map;
}

}  // namespace machine
