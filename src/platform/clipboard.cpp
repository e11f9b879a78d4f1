// The Windows clipboard services of a DOS box. Each call passes its values in registers
// and is judged by AX alone; outside Windows nothing answers and AX comes back unchanged.
#include "platform/clipboard.h"

#include "machine/machine.h"

namespace {

constexpr uint16_t kIdentify = 0x1700, kOpen = 0x1701, kSetData = 0x1703, kClose = 0x1708;

uint16_t Call(machine::Regs& r) {
  machine::Int2F(r);
  return r.ax;
}

}  // namespace

void ClipboardInit() {}  // the services keep no state on our side

bool ClipboardAvailable() {
  machine::Regs r;
  r.ax = kIdentify;
  return Call(r) != kIdentify;
}

bool ClipboardOpen() {
  machine::Regs r;
  r.ax = kOpen;
  return Call(r) != 0;
}

bool ClipboardSetData(uint16_t format, uint16_t segment, uint16_t offset, uint16_t size) {
  machine::Regs r;
  r.ax = kSetData;
  r.dx = format;
  r.es = segment;
  r.bx = offset;
  r.si = 0;
  r.cx = size;
  return Call(r) != 0;
}

bool ClipboardClose() {
  machine::Regs r;
  r.ax = kClose;
  return Call(r) != 0;
}
