// The file list store: FileEntry records in expanded memory, 122 to a group of four 16 KB
// pages, one EMS handle per group. Only one group is mapped into the page frame at a time,
// and only a change of group costs manager calls.
#include "filelist/file_list_store.h"

#include <cstring>

#include "machine/machine.h"

uint16_t GroupHandles[kGroupSlots] = {};
int AllocatedGroupCount = 0;
uint8_t CurrentGroup = kNoGroup;
uint16_t EmsFrameSegment = 0;
uint16_t EmsTotalPages = 0, EmsFreePages = 0;
int32_t EntryCount = 0;
int32_t TaggedCount = 0;

static_assert(kEntriesPerGroup * kFileEntrySize <= kPagesPerGroup * kPageBytes,
              "a group fits in its four pages");

namespace {

constexpr uint8_t kEmsVector = 0x67;
constexpr uint16_t kDeviceNameOffset = 0x000A;
constexpr char kEmsDeviceName[] = "EMMXXXX0";
constexpr size_t kDeviceNameLength = 8;

uint8_t CallEms(machine::Regs& r) {
  machine::Int67(r);
  return r.ah();
}

}  // namespace

bool EmsPresent() {
  // The manager's driver header carries its device name; the vector points into it.
  machine::Regs r;
  r.ax = 0x3500 | kEmsVector;
  machine::Int21(r);
  return std::memcmp(machine::Far(r.es, kDeviceNameOffset), kEmsDeviceName, kDeviceNameLength) == 0;
}

uint8_t EmsPageFrame(uint16_t& segment) {
  machine::Regs r;
  r.set_ah(0x41);
  uint8_t status = CallEms(r);
  segment = r.bx;
  return status;
}

uint8_t EmsPageCounts(uint16_t& total, uint16_t& free) {
  machine::Regs r;
  r.set_ah(0x42);
  uint8_t status = CallEms(r);
  free = r.bx;
  total = r.dx;
  return status;
}

uint8_t EmsAllocate(uint16_t pages, uint16_t& handle) {
  machine::Regs r;
  r.set_ah(0x43);
  r.bx = pages;
  uint8_t status = CallEms(r);
  handle = r.dx;
  return status;
}

uint8_t EmsMapPage(uint16_t handle, uint16_t logical, uint8_t physical) {
  machine::Regs r;
  r.set_ah(0x44);
  r.set_al(physical);
  r.bx = logical;
  r.dx = handle;
  return CallEms(r);
}

uint8_t EmsRelease(uint16_t handle) {
  machine::Regs r;
  r.set_ah(0x45);
  r.dx = handle;
  return CallEms(r);
}

void MapEntryGroup(int32_t i) {
  int group = i / kEntriesPerGroup;
  if (group == CurrentGroup) return;
  for (int page = 0; page < kPagesPerGroup; ++page)
    EmsMapPage(GroupHandles[group], uint16_t(page), uint8_t(page));
  CurrentGroup = uint8_t(group);
}

FileEntry& EntryAt(int32_t i) {
  MapEntryGroup(i);
  uint16_t offset = uint16_t((i % kEntriesPerGroup) * kFileEntrySize);
  return *reinterpret_cast<FileEntry*>(machine::Far(EmsFrameSegment, offset));
}

void ResetFileListStore() {
  for (uint16_t& h : GroupHandles) h = 0;
  AllocatedGroupCount = 0;
  CurrentGroup = kNoGroup;
  EmsFrameSegment = 0;
  EmsTotalPages = EmsFreePages = 0;
  EntryCount = 0;
  TaggedCount = 0;
}
