// MSCDEX, the CD-ROM extensions, as far as programs ask them: the installation check
// (AX=1500h) and whether a drive is a CD-ROM drive (AX=150Bh). MSCDEX is loaded only on a
// machine with a CD-ROM drive; without one the calls come back untouched, as from a DOS that
// never heard of them.
#include "machine/disk/disk.h"

namespace machine {
namespace disk {
namespace {

constexpr uint16_t kDriveCheck = 0x150B;
constexpr uint16_t kInstallCheck = 0x1500;
constexpr uint16_t kSignature = 0xADAD;
constexpr uint16_t kIsCdRom = 0x5AD8;  // any value but 0 says "CD-ROM"

int CdRomCount(char* first) {
  int n = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    Drive* d = FindDrive(letter);
    if (!d || !d->cdrom) continue;
    if (n++ == 0) *first = letter;
  }
  return n;
}

}  // namespace
}  // namespace disk

bool DiskInt2F(Regs& r) {
  if (r.ax != disk::kDriveCheck && r.ax != disk::kInstallCheck) return false;
  NoteWork();
  char first = 'A';
  int count = disk::CdRomCount(&first);
  if (count == 0) return true;
  if (r.ax == disk::kInstallCheck) {
    r.bx = uint16_t(count);
    r.cx = uint16_t(first - 'A');
    return true;
  }
  disk::Drive* d = disk::DriveNumbered(r.cx + 1);  // CX counts from 0 for A:
  r.ax = d && d->cdrom ? disk::kIsCdRom : 0;
  r.bx = disk::kSignature;
  return true;
}

}  // namespace machine
