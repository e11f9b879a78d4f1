// Stand-ins for the disk services until the disk itself is linked in: no CD-ROM drives, no
// floppies, a fixed program directory. Weak, so the real definitions take their place.
#include "machine/host.h"

namespace machine {

__attribute__((weak)) bool DiskInt2F(Regs&) { return false; }
__attribute__((weak)) void DiskInt11(Regs& r) { r.ax = 0; }
__attribute__((weak)) std::string DiskDosPath(const std::string&) { return "C:\\SIFTWISE"; }

}  // namespace machine
