// The expanded-memory manager (LIM EMS 4.0) of INT 67h: status (AH=40h), page frame
// (41h), page counts (42h), allocate (43h), map (44h), release (45h) and version (46h), with
// the LIM status codes in AH. Programs find the manager through the device name "EMMXXXX0"
// at offset 0Ah of the segment that vector 67h points into.
//
// Expanded memory is one shared anonymous mapping of ems_kb kilobytes, the memory file (an
// anonymous one, not a memfd: a file would count against the process's file-size limit, and
// `ulimit -f` below the EMS size would end the program at start). While the four physical pages of
// the frame at E000h show four pages that follow each other in the file (a program's group of
// four logical pages, mapped in order), the frame is those pages of the file themselves: Far
// hands out addresses in the file, and a change of group copies nothing. Mapping calls only
// note what each physical page shows, and the next look at the frame settles it.
//
// Any other arrangement makes the frame plain memory: mapping a logical page into one of its
// physical pages writes the page that was there back to its place in the file and copies the
// new one in (two 16 KB copies cost far less than changing the address space), and a page
// that is already there costs nothing. A logical page seen through two physical pages at once
// must show every write in both, so those pages, and only while that lasts, are the file's
// page itself, mapped over the frame.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "machine/host.h"
#include "machine/services.h"

namespace machine {

namespace {

constexpr uint16_t kManagerSegment = 0xC800;  // the driver "in memory"; nothing else is there
constexpr uint16_t kNameOffset = 0x0A;
constexpr uint16_t kEntryOffset = 0x12;
constexpr char kDeviceName[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
constexpr uint16_t kCharacterDevice = 0xC000;

constexpr size_t kPageBytes = 16 * 1024;
constexpr int kPageKb = 16;
constexpr int kPhysicalPages = 4;
constexpr size_t kMaxHandles = 255;
constexpr uint16_t kUnmapPage = 0xFFFF;
constexpr uint8_t kVersion40 = 0x40;

constexpr uint8_t kOk = 0x00;
constexpr uint8_t kBadHandle = 0x83;
constexpr uint8_t kBadFunction = 0x84;
constexpr uint8_t kNoHandles = 0x85;
constexpr uint8_t kNotEnoughTotal = 0x87;
constexpr uint8_t kNotEnoughFree = 0x88;
constexpr uint8_t kZeroPages = 0x89;
constexpr uint8_t kBadLogicalPage = 0x8A;
constexpr uint8_t kBadPhysicalPage = 0x8B;

struct Handle {
  bool open = false;
  std::vector<int> pages;  // pages of the memory file, by logical page
};

bool present = false;
uint8_t* store = nullptr;  // the whole memory file, where every page not in the frame lives
size_t store_bytes = 0;
int total_pages = 0;
int free_pages = 0;
std::vector<bool> page_used;
std::vector<Handle> handles;  // by handle number; handle 0 is the system's own, never pages
int showing[kPhysicalPages];  // file page in each physical page, -1 for none
bool mapped[kPhysicalPages];  // the physical page is the file's page itself (shared view)
int map_calls = 0;
std::vector<uint16_t> released;
// The file is the frame: showing holds four pages that follow each other, or did at the last
// look and has been mapped since (unsettled); the frame's own memory holds nothing meanwhile.
bool viewing = false;
bool unsettled = false;

uint8_t* FramePage(int physical) {
  return Memory + kEmsFrameLinear + size_t(physical) * kPageBytes;
}

uint8_t* StorePage(int file_page) {
  return store + size_t(file_page) * kPageBytes;
}

void Fail(const char* what) {
  std::perror(what);
  std::abort();
}

// A file page is shown in the frame by a second mapping of the same pages: mremap with an old
// size of 0 makes one of a shared mapping, in place of what was at the frame.
void MapOver(int physical, int file_page) {
  void* p = file_page < 0 ? mmap(FramePage(physical), kPageBytes, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
                          : mremap(StorePage(file_page), 0, kPageBytes,
                                   MREMAP_MAYMOVE | MREMAP_FIXED, FramePage(physical));
  if (p == MAP_FAILED) Fail("siftwise: expanded memory map");
  mapped[physical] = file_page >= 0;
}

// The physical page shows nothing any more: what was written through it is kept in its
// logical page (unless that page is being released), and the frame reads as zeros.
void Vacate(int physical, bool keep) {
  if (showing[physical] < 0) return;
  if (mapped[physical]) {
    MapOver(physical, -1);
  } else {
    if (keep) std::memcpy(StorePage(showing[physical]), FramePage(physical), kPageBytes);
    std::memset(FramePage(physical), 0, kPageBytes);
  }
  showing[physical] = -1;
}

int OtherShowing(int physical, int file_page) {
  for (int q = 0; q < kPhysicalPages; ++q)
    if (q != physical && showing[q] == file_page) return q;
  return -1;
}

void ShowFilePage(int physical, int file_page) {
  if (showing[physical] == file_page) return;
  int other = OtherShowing(physical, file_page);
  if (other >= 0) {
    // Seen twice: both physical pages become the file's page, brought up to date first.
    if (!mapped[other]) {
      std::memcpy(StorePage(file_page), FramePage(other), kPageBytes);
      MapOver(other, file_page);
    }
    if (showing[physical] >= 0 && !mapped[physical])
      std::memcpy(StorePage(showing[physical]), FramePage(physical), kPageBytes);
    MapOver(physical, file_page);
  } else {
    if (mapped[physical]) {
      MapOver(physical, -1);
    } else if (showing[physical] >= 0) {
      std::memcpy(StorePage(showing[physical]), FramePage(physical), kPageBytes);
    }
    std::memcpy(FramePage(physical), StorePage(file_page), kPageBytes);
  }
  showing[physical] = file_page;
}

bool Consecutive() {
  if (showing[0] < 0) return false;
  for (int p = 1; p < kPhysicalPages; ++p)
    if (showing[p] != showing[0] + p) return false;
  return true;
}

// The frame's own memory takes over what the file showed through it.
void Materialize() {
  viewing = false;
  for (int p = 0; p < kPhysicalPages; ++p) {
    if (showing[p] < 0) {
      std::memset(FramePage(p), 0, kPageBytes);
    } else if (OtherShowing(p, showing[p]) >= 0) {
      MapOver(p, showing[p]);  // seen twice: both are the file's page
    } else {
      std::memcpy(FramePage(p), StorePage(showing[p]), kPageBytes);
    }
  }
}

void Settle() {
  unsettled = false;
  if (Consecutive()) {
    if (!viewing) {
      // What was written into the frame's memory goes back to the file, which takes over.
      for (int p = 0; p < kPhysicalPages; ++p) {
        if (mapped[p])
          MapOver(p, -1);
        else
          std::memcpy(StorePage(showing[p]), FramePage(p), kPageBytes);
      }
      viewing = true;
    }
  } else if (viewing) {
    Materialize();
  }
}

void WriteDeviceHeader() {
  uint8_t* h = Far(kManagerSegment, 0);
  const uint16_t header[5] = {0xFFFF, 0xFFFF, kCharacterDevice, kEntryOffset, kEntryOffset};
  std::memcpy(h, header, sizeof(header));
  std::memcpy(h + kNameOffset, kDeviceName, sizeof(kDeviceName));
  constexpr uint8_t kIret = 0xCF;
  h[kEntryOffset] = kIret;
  SetVector(0x67, kManagerSegment, kEntryOffset);
}

Handle* FindHandle(uint16_t number) {
  if (number >= handles.size() || !handles[number].open) return nullptr;
  return &handles[number];
}

void Allocate(Regs& r) {
  int pages = r.bx;
  if (pages == 0) return r.set_ah(kZeroPages);
  if (pages > total_pages) return r.set_ah(kNotEnoughTotal);
  if (pages > free_pages) return r.set_ah(kNotEnoughFree);
  size_t number = 1;
  while (number < handles.size() && handles[number].open) ++number;
  if (number >= kMaxHandles) return r.set_ah(kNoHandles);
  if (number == handles.size()) handles.emplace_back();
  Handle& h = handles[number];
  h.open = true;
  h.pages.clear();
  for (int p = 0; p < total_pages && int(h.pages.size()) < pages; ++p) {
    if (!page_used[p]) {
      page_used[p] = true;
      h.pages.push_back(p);
    }
  }
  free_pages -= pages;
  r.dx = uint16_t(number);
  r.set_ah(kOk);
}

void Map(Regs& r) {
  ++map_calls;
  int physical = r.al();
  if (physical >= kPhysicalPages) return r.set_ah(kBadPhysicalPage);
  Handle* h = FindHandle(r.dx);
  if (!h) return r.set_ah(kBadHandle);
  if (r.bx != kUnmapPage && r.bx >= h->pages.size()) return r.set_ah(kBadLogicalPage);
  int file_page = r.bx == kUnmapPage ? -1 : h->pages[r.bx];
  unsettled = true;
  if (viewing)
    showing[physical] = file_page;  // the file holds every page: nothing to copy
  else if (file_page < 0)
    Vacate(physical, true);
  else
    ShowFilePage(physical, file_page);
  r.set_ah(kOk);
}

void Release(Regs& r) {
  Handle* h = FindHandle(r.dx);
  if (!h) return r.set_ah(kBadHandle);
  if (r.dx == 0) return r.set_ah(kOk);  // the system handle stays
  for (int p : h->pages) {
    for (int physical = 0; physical < kPhysicalPages; ++physical)
      if (showing[physical] == p) {
        unsettled = true;
        if (viewing)
          showing[physical] = -1;
        else
          Vacate(physical, false);
      }
    // The next owner of the page starts from zeros, and the memory goes back meanwhile.
    madvise(StorePage(p), kPageBytes, MADV_REMOVE);
    page_used[p] = false;
  }
  free_pages += int(h->pages.size());
  h->pages.clear();
  h->open = false;
  released.push_back(r.dx);
  r.set_ah(kOk);
}

}  // namespace

void EmsReset(const MachineConfig& config) {
  viewing = unsettled = false;  // a frame left by an earlier run is not brought over
  EmsShutdown();
  map_calls = 0;
  released.clear();
  handles.assign(1, Handle{});
  handles[0].open = true;
  for (int& s : showing) s = -1;
  for (bool& m : mapped) m = false;
  total_pages = config.ems_kb > 0 ? config.ems_kb / kPageKb : 0;
  free_pages = total_pages;
  page_used.assign(size_t(total_pages), false);
  present = config.ems_kb > 0;
  if (!present) return;  // vector 67h keeps pointing at the BIOS, where no name is
  store_bytes = size_t(total_pages) * kPageBytes;
  void* p = mmap(nullptr, store_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) Fail("siftwise: expanded memory");
  store = static_cast<uint8_t*>(p);
  WriteDeviceHeader();
}

void EmsShutdown() {
  // The frame is left as it is (the memory stays readable after the run).
  if (store && Memory) EmsFrameToMemory();
  viewing = unsettled = false;
  if (store) munmap(store, store_bytes);
  store = nullptr;
  store_bytes = 0;
}

uint8_t* EmsFrameAt(uint32_t in_frame) {
  if (unsettled) Settle();
  return viewing ? StorePage(showing[0]) + in_frame : Memory + kEmsFrameLinear + in_frame;
}

void EmsFrameToMemory() {
  if (unsettled) Settle();
  if (viewing) Materialize();
}

int EmsMapCallCount() {
  return map_calls;
}
const std::vector<uint16_t>& EmsReleasedHandles() {
  return released;
}

void Int67(Regs& r) {
  ServiceEntry();
  if (!present) return;
  NoteWork();
  switch (r.ah()) {
    case 0x40:
      r.set_ah(kOk);
      break;
    case 0x41:
      r.bx = kEmsFrameSegment;
      r.set_ah(kOk);
      break;
    case 0x42:
      r.bx = uint16_t(free_pages);
      r.dx = uint16_t(total_pages);
      r.set_ah(kOk);
      break;
    case 0x43:
      Allocate(r);
      break;
    case 0x44:
      Map(r);
      break;
    case 0x45:
      Release(r);
      break;
    case 0x46:
      r.set_al(kVersion40);
      r.set_ah(kOk);
      break;
    default:
      r.set_ah(kBadFunction);
      break;
  }
}

}  // namespace machine
