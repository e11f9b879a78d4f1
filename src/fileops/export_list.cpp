// WriteList: the file and the clipboard get the same lines, in the order of the list as it is
// sorted on screen. Entry 0 is never written: it is the ".." entry of a listing or a search,
// or the first drive of the drive list. The clipboard text stops taking lines that would
// reach 65,535 bytes (a later, shorter one may still fit) and ends with the zero byte that
// CF_TEXT requires. Failures do not stop it: a file that cannot be created leaves the
// clipboard, a clipboard that is not there leaves the file; the result tells the caller what
// was done, a file created but not written whole included.
#include "fileops/export_list.h"

#include <cstring>
#include <string>

#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "machine/machine.h"
#include "platform/clipboard.h"
#include "platform/dos_file.h"
#include "platform/formatting.h"
#include "platform/status_row.h"

namespace {

constexpr uint16_t kBufferParagraphs = 0x1000;  // 64 KB: room for kClipboardBufferSize
constexpr uint16_t kNoBlock = 0;
constexpr std::string_view kLineEnd = "\r\n";

// The clipboard text is gathered in a DOS memory block of its own.
uint16_t TakeBlock() {
  machine::Regs r;
  r.set_ah(0x48);
  r.bx = kBufferParagraphs;
  machine::Int21(r);
  return r.carry ? kNoBlock : r.ax;
}

void ReleaseBlock(uint16_t segment) {
  machine::Regs r;
  r.set_ah(0x49);
  r.es = segment;
  machine::Int21(r);
}

// No name, or the console device, which DOS finds in every directory.
bool NamesNoFile(const std::string& upper) {
  std::string_view last = upper;
  size_t cut = last.find_last_of(":\\");
  if (cut != std::string_view::npos) last.remove_prefix(cut + 1);
  return upper.empty() || last == "CON" || last == "CON.";
}

}  // namespace

ExportResult WriteList(std::string_view name, bool clipboard_only, bool selected_only) {
  ExportResult result;
  std::string upper = UpperCase(name);
  ShowStatus("Writing list to file...");
  bool use_clipboard = ClipboardAvailable();
  DosFile file;
  bool to_file = !clipboard_only && !NamesNoFile(upper) && DosCreate(file, upper);
  if (to_file) result.file = true, result.file_name = upper;
  if (!to_file && !use_clipboard) return result;

  uint16_t buffer = kNoBlock;
  if (use_clipboard) {
    buffer = TakeBlock();
    use_clipboard = buffer != kNoBlock;  // without its buffer the clipboard is left alone
  }
  uint32_t used = 0;
  for (int32_t i = 1; i < EntryCount; ++i) {
    const FileEntry& e = EntryAt(i);
    if (selected_only && !e.Tagged) continue;
    std::string line = FieldText(e.DisplayPath);
    if (to_file) DosWriteLine(file, line);  // a failure marks the file
    if (use_clipboard && used + line.size() + kLineEnd.size() < kClipboardBufferSize) {
      line += kLineEnd;
      std::memcpy(machine::Far(buffer, 0) + used, line.data(), line.size());
      used += uint32_t(line.size());
      ++result.clipboard_lines;
    }
  }
  if (use_clipboard) {
    *machine::Far(buffer, uint16_t(used)) = 0;
    ClipboardOpen();  // its answer changes nothing: set and close follow in any case
    result.clipboard = ClipboardSetData(kClipboardText, buffer, 0, uint16_t(used + 1));
    ClipboardClose();
    ReleaseBlock(buffer);
  }
  if (!to_file) return result;
  bool whole = !file.failed;
  result.whole = DosClose(file) && whole;
  return result;
}
