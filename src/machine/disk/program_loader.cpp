// The program loader (INT 21h AX=4B00h, load and execute). The program to run is a DOS path
// through the drive map, or an absolute Linux path; its command tail (a length byte of 7Fh:
// longer than 126 characters, up to its carriage return) is one DOS path, handed
// to the child as its single argument in the Linux form of the same file. No shell and no
// search path are involved, so no character of a file name can change what runs. The child
// starts in the Linux directory of the current DOS directory and the caller waits for it.
#include <unistd.h>

#include <climits>
#include <cstring>

#include "machine/code_page.h"
#include "machine/disk/disk.h"

namespace machine {
namespace disk {
namespace {

constexpr uint8_t kLoadAndExecute = 0x00;
// The parameter block: the environment's segment, then the command tail's far pointer.
constexpr int kTailPointer = 2;
constexpr uint8_t kLongTailMark = 0x7F;
constexpr uint8_t kTailEnd = 0x0D;
constexpr size_t kLongTailRoom = kMaxPath;  // characters a long tail may run to

// The Linux path of the file a DOS path names; text that names nothing on any drive passes as
// it is. A name given out for a file that has gone names no file at all (*gone).
std::string LinuxArgument(const std::string& dos_path, bool* gone) {
  *gone = false;
  if (dos_path.empty()) return "";
  ResolvedPath p = ResolvePath(dos_path, NameSpace::Short);
  if (p.error) return Cp437ToUtf8(dos_path);
  *gone = p.gone != nullptr;
  return p.Linux();
}

// The tail's length byte counts up to 126 characters; 7Fh marks a longer one (a path of up to
// 259 characters), which runs on to its carriage return.
std::string CommandTail(const Regs& r) {
  uint16_t offset, segment;
  std::memcpy(&offset, Far(r.es, uint16_t(r.bx + kTailPointer)), 2);
  std::memcpy(&segment, Far(r.es, uint16_t(r.bx + kTailPointer + 2)), 2);
  const uint8_t* tail = Far(segment, offset);
  size_t length = tail[0];
  if (length == kLongTailMark) {
    const void* cr = std::memchr(tail + 1, kTailEnd, kLongTailRoom);
    length = cr ? size_t(static_cast<const uint8_t*>(cr) - (tail + 1)) : kLongTailRoom;
  }
  std::string text(reinterpret_cast<const char*>(tail + 1), length);
  size_t cr = text.find('\r');
  if (cr != std::string::npos) text.resize(cr);
  return text;
}

}  // namespace

void LoadAndExecute(Regs& r) {
  if (r.al() != kLoadAndExecute) return Fail(r, kErrInvalidFunction);
  std::string program = FarString(r.ds, r.dx);
  std::string linux_program;
  if (!program.empty() && program[0] == '/') {
    linux_program = Cp437ToUtf8(program);
  } else {
    ResolvedPath p = ResolvePath(program, NameSpace::Short);
    if (p.error) return Fail(r, p.error);
    if (p.last.empty() || !p.entry) return Fail(r, kErrFileNotFound);
    linux_program = p.Linux();
  }
  bool gone = false;
  std::string argument = LinuxArgument(CommandTail(r), &gone);
  if (gone) return Fail(r, kErrFileNotFound);
  Drive& d = CurrentDrive();
  std::string directory = HaveDrives() ? LinuxOf(d, d.cwd) : "/";
  NoteDiskChange();  // the program may change anything on the disk
  if (!ActiveHost().RunChild(linux_program, argument, directory)) return Fail(r, kErrFileNotFound);
  r.carry = false;
}

}  // namespace disk

std::vector<std::string> DirectorySteps(const std::string& linux_dir) {
  std::vector<std::string> steps;
  size_t from = 0;
  while (linux_dir.size() - from >= size_t(PATH_MAX)) {
    size_t cut = linux_dir.rfind('/', from + PATH_MAX - 1);
    if (cut == std::string::npos || cut <= from) break;  // a name longer than a path: let it fail
    steps.push_back(linux_dir.substr(from, cut == 0 ? 1 : cut - from));
    from = cut + 1;
  }
  steps.push_back(linux_dir.substr(from));
  return steps;
}

bool EnterDirectorySteps(const std::vector<std::string>& steps) {
  for (const std::string& step : steps)
    if (!step.empty() && chdir(step.c_str()) != 0) return false;
  return true;
}

}  // namespace machine
