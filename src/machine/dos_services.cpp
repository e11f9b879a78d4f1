// The DOS function dispatcher, INT 21h: the date and time (AH=2Ah, 2Ch), the interrupt
// vectors (AH=25h, 35h), the memory blocks of conventional memory (AH=48h, 49h, 4Ah) and
// the end of the program (AH=4Ch); the disk, the long-file-name services and the loader
// answer the rest. A function nobody knows fails with carry and AX=1. INT 11h (the
// equipment list) counts the disk's floppies, so it is the disk's too. The faults a test
// configures are answered here, before the disk sees the call.
//
// Blocks are handed out first-fit from kFirstFreeSegment up to the end of conventional
// memory (config.conventional_kb, never past the video memory at A000h). An allocation that
// does not fit tells the largest block there is, which is how a program asks for it
// (BX=FFFFh).
#include <algorithm>
#include <iterator>
#include <map>

#include "machine/host.h"
#include "machine/services.h"

namespace machine {

namespace {

constexpr uint16_t kConventionalEnd = 0xA000;
constexpr int kParagraphsPerKb = 64;
constexpr uint16_t kErrInvalidFunction = 1;
constexpr uint16_t kErrNotEnoughMemory = 8;
constexpr uint16_t kErrBadBlock = 9;

uint32_t memory_end = kConventionalEnd;
int calls_made[256];  // INT 21h calls of each function this run, for the configured faults
std::map<uint32_t, uint32_t> blocks;  // start segment -> paragraphs (at least 1)

// The free stretch that starts at `from` (the end of a block or the start of memory).
uint32_t GapAfter(uint32_t from) {
  auto next = blocks.lower_bound(from);
  uint32_t end = next == blocks.end() ? memory_end : next->first;
  return end > from ? end - from : 0;
}

uint32_t LargestFree() {
  uint32_t largest = GapAfter(kFirstFreeSegment);
  for (const auto& [start, size] : blocks) {
    uint32_t gap = GapAfter(start + size);
    if (gap > largest) largest = gap;
  }
  return largest;
}

void Fail(Regs& r, uint16_t error) {
  r.carry = true;
  r.ax = error;
}

void AllocateBlock(Regs& r) {
  uint32_t need = r.bx > 0 ? r.bx : 1;
  uint32_t at = kFirstFreeSegment;
  bool found = GapAfter(at) >= need;
  for (auto it = blocks.begin(); !found && it != blocks.end(); ++it) {
    at = it->first + it->second;
    found = GapAfter(at) >= need;
  }
  if (!found) {
    uint32_t largest = LargestFree();
    Fail(r, kErrNotEnoughMemory);
    r.bx = uint16_t(largest > 0xFFFF ? 0xFFFF : largest);
    return;
  }
  blocks[at] = need;
  r.carry = false;
  r.ax = uint16_t(at);
}

void FreeBlock(Regs& r) {
  if (blocks.erase(r.es) == 0) return Fail(r, kErrBadBlock);
  r.carry = false;
}

void ResizeBlock(Regs& r) {
  auto it = blocks.find(r.es);
  if (it == blocks.end()) return Fail(r, kErrBadBlock);
  uint32_t want = r.bx > 0 ? r.bx : 1;
  uint32_t room = it->second + GapAfter(it->first + it->second);
  if (want > room) {
    Fail(r, kErrNotEnoughMemory);
    r.bx = uint16_t(room > 0xFFFF ? 0xFFFF : room);
    return;
  }
  it->second = want;
  r.carry = false;
}

// A configured fault for this call: the call is answered here and never reaches the disk.
bool InjectedFault(Regs& r) {
  int call = ++calls_made[r.ah()];
  for (const FileFault& f : ActiveConfig().file_faults) {
    if (f.function != r.ah() || f.occurrence != call) continue;
    bool moves_bytes = r.ah() == 0x3F || r.ah() == 0x40;
    DiskFaultAnswered(f.error);
    if (f.error == 0 && moves_bytes) {
      r.carry = false;
      r.ax = 0;
    } else {
      Fail(r, f.error ? f.error : kErrInvalidFunction);
    }
    return true;
  }
  return false;
}

}  // namespace

void DosMemoryReset(const MachineConfig& config) {
  blocks.clear();
  uint32_t end =
      kFirstFreeSegment +
      uint32_t(config.conventional_kb > 0 ? config.conventional_kb : 0) * kParagraphsPerKb;
  memory_end = end < kConventionalEnd ? end : kConventionalEnd;
  std::fill(std::begin(calls_made), std::end(calls_made), 0);  // a new run counts afresh
}

void Int21(Regs& r) {
  ServiceEntry();
  switch (r.ah()) {
    case 0x2A:
      return DosGetDate(r);
    case 0x2C:
      return DosGetTime(r);
    default:
      break;
  }
  NoteWork();
  switch (r.ah()) {
    case 0x25:
      SetVector(r.al(), r.ds, r.dx);
      return;
    case 0x35:
      r.es = VectorSegment(r.al());
      r.bx = VectorOffset(r.al());
      return;
    case 0x48:
      return AllocateBlock(r);
    case 0x49:
      return FreeBlock(r);
    case 0x4A:
      return ResizeBlock(r);
    case 0x4C:
      Halt(r.al());
    default:
      break;
  }
  if (InjectedFault(r)) return;
  if (!DiskInt21(r)) Fail(r, kErrInvalidFunction);
  // A signal that ends the program cuts a disk call short that would otherwise wait for good
  // (a read of a pipe, a hung network file): the program ends here, before its next call
  // could wait again.
  if (BreakPending()) CheckBreak();
}

void Int11(Regs& r) {
  ServiceEntry();
  DiskInt11(r);
}

}  // namespace machine
