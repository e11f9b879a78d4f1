// The BIOS equipment list (INT 11h) and the diskette parameter table in the BIOS ROM. Floppy
// drives are only ever counted and described, never read: the first drive is a 3½-inch
// 1.44 MB drive, the second a 5¼-inch 360 KB drive, as on the classic two-drive PC.
#include <algorithm>
#include <cstring>

#include "machine/disk/disk.h"

namespace machine {
namespace disk {
namespace {

constexpr uint16_t kFloppiesPresent = 0x0001;
constexpr uint16_t kColour80x25 = 0x0020;  // bits 5-4: initial video mode 80x25 colour
constexpr int kFloppyCountShift = 6;       // bits 7-6: floppy drives less one
constexpr int kMaxFloppies = 4;
constexpr int kTableStride = 10;  // bytes between the drives' parameter entries
constexpr int kTableEntry = 10;

// Specify bytes, motor wait, 512-byte sectors, sectors a track, gap length (1Bh marks the
// 3½-inch drive), data length, format gap, fill byte, head settle.
constexpr uint8_t kThreeAndHalf[kTableEntry] = {0xDF, 0x02, 0x25, 0x02, 0x12,
                                                0x1B, 0xFF, 0x6C, 0xF6, 0x0F};
constexpr uint8_t kFiveAndQuarter[kTableEntry] = {0xDF, 0x02, 0x25, 0x02, 0x09,
                                                  0x2A, 0xFF, 0x50, 0xF6, 0x0F};

int Floppies() {
  return std::max(0, std::min(FloppyCount(), kMaxFloppies));
}

}  // namespace

void WriteDisketteTable() {
  for (int i = 0; i < kMaxFloppies; ++i) {
    const uint8_t* entry = i % 2 == 0 ? kThreeAndHalf : kFiveAndQuarter;
    std::memcpy(Far(kBiosRomSegment, uint16_t(kDisketteTableOffset + i * kTableStride)), entry,
                kTableEntry);
  }
}

}  // namespace disk

void DiskInt11(Regs& r) {
  NoteWork();
  int n = disk::Floppies();
  uint16_t word = disk::kColour80x25;
  if (n > 0) word |= disk::kFloppiesPresent | uint16_t((n - 1) << disk::kFloppyCountShift);
  r.ax = word;
}

}  // namespace machine
