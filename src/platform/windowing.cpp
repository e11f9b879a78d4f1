// The window title and the idle call of a DOS box under Windows, on INT 2Fh AX=168Eh and
// AX=1680h. The title buffers live in the data segment, where the service reads and fills
// them through ES:DI.
#include "platform/windowing.h"

#include <cstring>

#include "machine/machine.h"
#include "platform/data_segment.h"
#include "platform/long_name_layer.h"

int16_t IdleProbeTicks = 0;

namespace {

constexpr uint16_t kTitleService = 0x168E;
constexpr uint16_t kSetTitle = 0x0000, kGetTitle = 0x0002;
constexpr uint16_t kIdleService = 0x1680;
constexpr int kTitleBuffer = 256;
constexpr int kTitleBufferSize = 255;  // what the get service may fill
constexpr size_t kTitleLimit = 254;    // text of a title to set

}  // namespace

void ReadWindowTitle() {
  uint8_t* buffer = ds::At(ds::kTitleSaved);
  std::memset(buffer, 0, kTitleBuffer);
  machine::Regs r;
  r.ax = kTitleService;
  r.dx = kGetTitle;
  r.es = ds::kSegment;
  r.di = ds::kTitleSaved;
  r.cx = kTitleBufferSize;
  machine::Int2F(r);
  buffer[kTitleBuffer - 1] = 0;  // the text stays terminated whatever came back
}

std::string SavedWindowTitle() {
  const char* p = reinterpret_cast<const char*>(ds::At(ds::kTitleSaved));
  return std::string(p, strnlen(p, kTitleBuffer - 1));
}

void SetWindowTitle(std::string_view text) {
  if (!LfnAvailable) return;
  uint8_t* buffer = ds::At(ds::kTitleSet);
  size_t n = text.size() < kTitleLimit ? text.size() : kTitleLimit;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  machine::Regs r;
  r.ax = kTitleService;
  r.dx = kSetTitle;
  r.es = ds::kSegment;
  r.di = ds::kTitleSet;
  machine::Int2F(r);
}

void IdleCall() {
  machine::Regs r;
  r.ax = kIdleService;
  machine::Int2F(r);
}

void ResetWindowing() {
  IdleProbeTicks = 0;
}

void ReleaseTimeSlice() {
  if (IdleProbeTicks == 0) IdleCall();
}
