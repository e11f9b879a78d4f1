// Free disk space. DOS (AH=36h) counts in 16-bit clusters, so, as Windows 95 does, a drive
// larger than those can carry is reported as just under 2 GB: 512-byte sectors, at most 64 of
// them a cluster, at most 65,535 clusters. The real 64-bit figures come through the FAT32
// service Get_ExtFreeSpace (AX=7303h), whose 32-bit cluster counts with a cluster size chosen
// large enough carry any disk: bytes = SectorsPerCluster x BytesPerSector x clusters.
#include <sys/statvfs.h>

#include <cstring>

#include "machine/disk/disk.h"

namespace machine::disk {
namespace {

constexpr uint32_t kBytesPerSector = 512;
constexpr uint32_t kMaxDosSectorsPerCluster = 64;
constexpr uint64_t kMaxDosClusters = 0xFFFF;
constexpr uint64_t kMaxExtClusters = 0xFFFFFFFF;
constexpr uint16_t kInvalidDrive = 0xFFFF;  // AX of AH=36h for a drive it cannot measure
constexpr uint16_t kExtRecordSize = 44;
constexpr uint16_t kErrBadLength = 0x18;

struct Space {
  uint64_t total = 0;  // bytes
  uint64_t free = 0;   // bytes available to this user
};

bool Measure(const Drive& d, Space* space) {
  if (!DriveReady(d)) return false;
  struct statvfs vfs;
  if (statvfs(DriveRootPath(d).c_str(), &vfs) != 0) return false;
  uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  space->total = uint64_t(vfs.f_blocks) * unit;
  space->free = std::min(uint64_t(vfs.f_bavail) * unit, space->total);
  return true;
}

#pragma pack(push, 1)
struct ExtFreeSpace {
  uint16_t size;
  uint16_t version;
  uint32_t sectors_per_cluster;
  uint32_t bytes_per_sector;
  uint32_t free_clusters;
  uint32_t total_clusters;
  uint32_t free_sectors;  // physical, before any adjustment
  uint32_t total_sectors;
  uint32_t free_units;
  uint32_t total_units;
  uint8_t reserved[8];
};
#pragma pack(pop)
static_assert(sizeof(ExtFreeSpace) == kExtRecordSize, "Get_ExtFreeSpace record is 44 bytes");

uint32_t Clamp32(uint64_t v) {
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v);
}

}  // namespace

void FreeSpace(Regs& r) {
  Drive* d = DriveNumbered(r.dl());
  Space space;
  if (!d || !Measure(*d, &space)) {
    r.ax = kInvalidDrive;
    return;
  }
  uint32_t per_cluster = 1;
  while (per_cluster < kMaxDosSectorsPerCluster &&
         space.total / (kBytesPerSector * per_cluster) > kMaxDosClusters)
    per_cluster *= 2;
  uint64_t cluster = uint64_t(kBytesPerSector) * per_cluster;
  r.ax = uint16_t(per_cluster);
  r.bx = uint16_t(std::min(space.free / cluster, kMaxDosClusters));
  r.cx = uint16_t(kBytesPerSector);
  r.dx = uint16_t(std::min(space.total / cluster, kMaxDosClusters));
}

void ExtendedFreeSpace(Regs& r) {
  if (r.cx < kExtRecordSize) return Fail(r, kErrBadLength);
  std::string root = FarString(r.ds, r.dx);
  Drive* d = root.size() >= 2 && root[1] == ':' ? FindDrive(root[0]) : DriveNumbered(0);
  if (!d) return Fail(r, kErrInvalidDrive);
  Space space;
  if (!Measure(*d, &space)) return Fail(r, kErrNotReady);
  uint64_t per_cluster = 8;  // 4 KB clusters, doubled while the count would not fit
  while (space.total / (kBytesPerSector * per_cluster) > kMaxExtClusters) per_cluster *= 2;
  uint64_t cluster = kBytesPerSector * per_cluster;
  ExtFreeSpace rec = {};
  rec.size = kExtRecordSize;
  rec.sectors_per_cluster = uint32_t(per_cluster);
  rec.bytes_per_sector = kBytesPerSector;
  rec.free_clusters = uint32_t(space.free / cluster);
  rec.total_clusters = uint32_t(space.total / cluster);
  rec.free_sectors = Clamp32(space.free / kBytesPerSector);
  rec.total_sectors = Clamp32(space.total / kBytesPerSector);
  rec.free_units = rec.free_clusters;
  rec.total_units = rec.total_clusters;
  std::memcpy(Far(r.es, r.di), &rec, sizeof(rec));
  r.carry = false;
}

}  // namespace machine::disk
