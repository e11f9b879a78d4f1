// The multiplex interrupt, INT 2Fh, as a DOS box of Windows 95 answers it: the time-slice
// release (AX=1680h), the application title (AX=168Eh) and the clipboard (AX=1700h-1708h,
// which reports "not available" by leaving AX=1700h as it was). A plain DOS machine has no
// Windows: then none of these answer. MSCDEX (AX=150Bh) and anything else belong to the disk.
#include <cstring>
#include <string>

#include "machine/host.h"
#include "machine/services.h"

namespace machine {

namespace {

constexpr uint16_t kReleaseTimeSlice = 0x1680;
constexpr uint16_t kTitle = 0x168E;
constexpr uint16_t kSetAppTitle = 0, kSetVmTitle = 1, kGetAppTitle = 2, kGetVmTitle = 3;
constexpr int64_t kTimeSliceMicros = 0;  // a yield: give the processor up, no sleep
constexpr size_t kTitleLimit = 255;         // the longest title Windows keeps

void Title(Regs& r) {
  uint8_t* text = Far(r.es, r.di);
  switch (r.dx) {
    case kSetAppTitle:
    case kSetVmTitle: {
      size_t n = strnlen(reinterpret_cast<const char*>(text), kTitleLimit);
      ActiveHost().SetTitle(std::string_view(reinterpret_cast<const char*>(text), n));
      r.ax = 1;
      break;
    }
    case kGetAppTitle:
    case kGetVmTitle: {
      std::string title = ActiveHost().GetTitle();
      if (r.cx > 0) {
        size_t n = title.size() < size_t(r.cx - 1) ? title.size() : size_t(r.cx - 1);
        std::memcpy(text, title.data(), n);
        text[n] = 0;
      }
      r.ax = 1;
      break;
    }
    default:
      r.ax = 0;  // not a title function
      break;
  }
}

}  // namespace

void Int2F(Regs& r) {
  ServiceEntry();
  uint8_t group = r.ah();
  if (group == 0x16 || group == 0x17) {
    if (!ActiveConfig().lfn) return;
    if (r.ax == kReleaseTimeSlice) {
      ActiveHost().Sleep(kTimeSliceMicros);
      r.set_al(0);
    } else if (r.ax == kTitle) {
      Title(r);
    }
    return;  // the clipboard (17xxh) is not available: AX stays as it came
  }
  if (DiskInt2F(r)) NoteWork();
}

}  // namespace machine
