// The multiplex interrupt, INT 2Fh, as a DOS box of Windows 95 answers it: the time-slice
// release (AX=1680h), the application title (AX=168Eh) and the clipboard (AX=1700h-1708h).
// The clipboard answers only when the host can reach a desktop clipboard; otherwise AX=1700h
// comes back as it was, which is how a DOS program learns that there is none. Like Windows,
// it takes data only between open and close, and only text here (CF_TEXT, CF_OEMTEXT): the
// bytes up to the closing zero go to the host in code page 437 and as the Linux desktop takes
// them, where a path is only of use as the Linux path of the entry. A plain DOS machine has
// no Windows: then none of these answer. MSCDEX (AX=150Bh) and anything else belong to the
// disk.
#include <cstring>
#include <string>

#include "machine/code_page.h"
#include "machine/host.h"
#include "machine/services.h"

namespace machine {

namespace {

constexpr uint16_t kReleaseTimeSlice = 0x1680;
constexpr uint16_t kTitle = 0x168E;
constexpr uint16_t kSetAppTitle = 0, kSetVmTitle = 1, kGetAppTitle = 2, kGetVmTitle = 3;
constexpr int64_t kTimeSliceMicros = 0;  // a yield: give the processor up, no sleep
constexpr size_t kTitleLimit = 255;      // the longest title Windows keeps

constexpr uint16_t kClipboardIdentify = 0x1700, kClipboardOpen = 0x1701;
constexpr uint16_t kClipboardSetData = 0x1703, kClipboardClose = 0x1708;
constexpr uint16_t kClipboardVersion = 0x0200;  // what the identify call answers in AX
constexpr uint16_t kTextFormat = 1, kOemTextFormat = 7;

bool clipboard_open = false;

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

// ES:BX, SI:CX bytes: the text up to its closing zero, never past the end of memory.
std::string_view ClipboardData(const Regs& r) {
  uint32_t size = (uint32_t(r.si) << 16) | r.cx;
  uint32_t linear = (uint32_t(r.es) << 4) + r.bx;
  if (linear >= kMemorySize) return {};
  if (size > kMemorySize - linear) size = kMemorySize - linear;
  if (linear < kEmsFrameLinear + kEmsFrameBytes && linear + size > kEmsFrameLinear)
    EmsFrameToMemory();
  const char* data = reinterpret_cast<const char*>(Memory + linear);
  return std::string_view(data, strnlen(data, size));
}

void Clipboard(Regs& r) {
  Host& host = ActiveHost();
  if (!host.ClipboardReachable()) return;  // no clipboard: AX stays as it came
  switch (r.ax) {
    case kClipboardIdentify:
      r.ax = kClipboardVersion;
      break;
    case kClipboardOpen:
      r.ax = clipboard_open ? 0 : 1;  // another open holds it already
      clipboard_open = true;
      break;
    case kClipboardSetData: {
      bool text = r.dx == kTextFormat || r.dx == kOemTextFormat;
      if (!clipboard_open || !text) {
        r.ax = 0;
        break;
      }
      std::string_view program = ClipboardData(r);
      std::string desktop = DesktopClipboardText(program, ActiveConfig().clipboard_dos_paths);
      r.ax = host.SetClipboardText(program, desktop) ? 1 : 0;
      break;
    }
    case kClipboardClose:
      r.ax = clipboard_open ? 1 : 0;
      clipboard_open = false;
      break;
    default:
      r.ax = 0;  // the other clipboard functions are not offered
      break;
  }
}

}  // namespace

std::string DesktopClipboardText(std::string_view cp437, bool dos_paths) {
  constexpr std::string_view kLineEnd = "\r\n";
  std::string out;
  out.reserve(cp437.size());
  bool first = true;
  while (!cp437.empty()) {
    size_t end = cp437.find(kLineEnd);
    std::string_view line = cp437.substr(0, end);
    cp437.remove_prefix(end == std::string_view::npos ? cp437.size() : end + kLineEnd.size());
    if (!first) out += '\n';
    first = false;
    std::string linux_path = dos_paths ? "" : DiskLinuxPath(line);
    out += linux_path.empty() ? Cp437ToUtf8(line) : linux_path;
  }
  return out;
}

void WindowsReset() {
  clipboard_open = false;
}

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
    } else if (group == 0x17) {
      Clipboard(r);
    }
    return;
  }
  if (DiskInt2F(r)) NoteWork();
}

}  // namespace machine
