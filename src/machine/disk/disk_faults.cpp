// Injected disk faults: a small table of (operation, Linux path, DOS code) that the services
// consult before they touch the disk. Empty on every machine start.
#include "machine/disk/disk_faults.h"

#include <map>
#include <set>
#include <utility>

#include "machine/disk/disk.h"

namespace machine {
namespace disk {
namespace {

std::map<std::pair<DiskOperation, std::string>, uint16_t> faults;
std::set<std::string> mount_stand_ins;

}  // namespace

uint16_t InjectedFault(DiskOperation operation, const std::string& linux_path) {
  if (faults.empty()) return 0;
  auto it = faults.find({operation, linux_path});
  return it == faults.end() ? 0 : it->second;
}

bool AnyInjectedFaults() {
  return !faults.empty();
}

bool IsMountStandIn(const std::string& linux_path) {
  return !mount_stand_ins.empty() && mount_stand_ins.count(linux_path) > 0;
}

void ResetFaults() {
  faults.clear();
  mount_stand_ins.clear();
}

}  // namespace disk

void FailDiskOperation(DiskOperation operation, const std::string& linux_path, uint16_t code) {
  disk::faults[{operation, linux_path}] = code;
}

void StandInMountPoint(const std::string& linux_path) {
  disk::mount_stand_ins.insert(linux_path);
}

}  // namespace machine
