// The DOS file unit: thin procedures over the handle services. The first half of the data
// segment's file buffer holds what the line reader has read ahead, the second half the
// line the writer hands to DOS.
#include "platform/dos_file.h"

#include <cstring>

#include "machine/machine.h"
#include "platform/data_segment.h"
#include "platform/long_name_layer.h"

namespace {

// Calls by path go through PathCall and calls by handle through HandleCall, and both end in
// Result, which sets DosErrorCode. DosReadLine and DosEof take their bytes from Peek, which
// refills this half through DosRead. The half is shared, but the place in it is kept in each
// DosFile, so reading lines from a second file overwrites bytes the first still counts as unread.
constexpr uint16_t kReadHalf = ds::kFileBuffer;
// Apart from the read half, so lines can be read from one file and written to another in turn.
constexpr uint16_t kWriteHalf = ds::kFileBuffer + ds::kFileBufferSize / 2;
constexpr uint16_t kHalfSize = ds::kFileBufferSize / 2;
constexpr uint8_t kCr = 0x0D, kLf = 0x0A;
constexpr uint8_t kReplaceMode = 0x01;  // AL of AH=56h: the new name may exist
constexpr uint8_t kGiveUpMode = 0x02;   // AL of AH=56h: the replacement is given up

machine::Regs DataRegs(uint8_t function) {
  machine::Regs r;
  r.ds = ds::kSegment;
  r.es = ds::kSegment;
  r.set_ah(function);
  return r;
}

// AX is an error code only when carry is set; otherwise it belongs to the caller, as a handle or a
// count.
bool Result(const machine::Regs& r) {
  DosErrorCode = r.carry ? int16_t(r.ax) : 0;
  return !r.carry;
}

// Copies a path into the data segment; a path DOS would read differently is never passed.
bool PutPath(uint16_t offset, std::string_view path) {
  // 259 characters and the terminator take 260 of the buffer's 261 bytes. A NUL inside would end
  // the path early, and DOS would act on a shorter name.
  if (path.empty() || path.size() > kMaxDosPath || path.find('\0') != std::string_view::npos) {
    DosErrorCode = kErrBadPath;
    return false;
  }
  uint8_t* p = ds::At(offset);
  std::memcpy(p, path.data(), path.size());
  p[path.size()] = 0;
  return true;
}

bool PathCall(std::string_view path, machine::Regs& r) {
  if (!PutPath(ds::kPathIn, path)) return false;
  r.dx = ds::kPathIn;
  machine::Int21(r);
  return Result(r);
}

// The failed flag is set here and not cleared by a later success, so one test after a series of
// calls covers them all.
bool HandleCall(DosFile& file, machine::Regs& r) {
  if (file.handle == kNoHandle) {
    DosErrorCode = kErrInvalidHandle;
    file.failed = true;
    return false;
  }
  r.bx = file.handle;
  machine::Int21(r);
  if (!Result(r)) file.failed = true;
  return !r.carry;
}

void Opened(DosFile& file, const machine::Regs& r) {
  file = DosFile();
  file.handle = r.ax;
}

// The next byte of the file without taking it; false at the end.
bool Peek(DosFile& file, uint8_t& byte) {
  if (file.next == file.filled) {
    if (file.drained) return false;
    file.next = 0;
    // A failed read also gives 0 and so looks like the end of the file; file.failed tells the two
    // apart.
    file.filled = DosRead(file, ds::kSegment, kReadHalf, kHalfSize);
    if (file.filled == 0) {
      file.drained = true;
      return false;
    }
  }
  byte = *ds::At(uint16_t(kReadHalf + file.next));
  return true;
}

}  // namespace

bool DosOpen(DosFile& file, std::string_view path, uint8_t mode) {
  // Cleared first, so a failed open leaves kNoHandle. A handle still held here is forgotten, not
  // closed.
  file = DosFile();
  machine::Regs r = DataRegs(0x3D);
  r.set_al(mode);
  if (!PathCall(path, r)) return false;
  Opened(file, r);
  return true;
}

bool DosCreate(DosFile& file, std::string_view path, uint8_t attr) {
  file = DosFile();
  machine::Regs r = DataRegs(0x3C);
  r.cx = attr;
  if (!PathCall(path, r)) return false;
  Opened(file, r);
  return true;
}

// Reads from DOS's own file position, which the line reader has moved ahead: after one short line
// of a 5000-byte file, this starts at byte 2048.
uint16_t DosRead(DosFile& file, uint16_t segment, uint16_t offset, uint16_t count) {
  machine::Regs r = DataRegs(0x3F);
  r.ds = segment;
  r.dx = offset;
  r.cx = count;
  return HandleCall(file, r) ? r.ax : 0;
}

uint16_t DosWrite(DosFile& file, uint16_t segment, uint16_t offset, uint16_t count) {
  machine::Regs r = DataRegs(0x40);
  r.ds = segment;
  r.dx = offset;
  r.cx = count;
  if (!HandleCall(file, r)) return 0;
  if (r.ax < count) {
    DosErrorCode = kErrWriteFault;
    file.failed = true;
  }
  return r.ax;
}

bool DosCommit(DosFile& file) {
  machine::Regs r = DataRegs(0x68);
  return HandleCall(file, r);
}

bool DosRewind(DosFile& file) {
  machine::Regs r = DataRegs(0x42);
  r.set_al(0);
  r.cx = 0;
  r.dx = 0;
  // Bytes read ahead belong to the old position, and drained would keep Peek from reading again.
  file.next = file.filled = 0;
  file.drained = false;
  return HandleCall(file, r);
}

bool DosClose(DosFile& file) {
  machine::Regs r = DataRegs(0x3E);
  bool ok = HandleCall(file, r);
  file.handle = kNoHandle;
  return ok;
}

bool DosDelete(std::string_view path) {
  machine::Regs r = DataRegs(0x41);
  return PathCall(path, r);
}

namespace {

// DOS needs both names at once, so the new one goes in kPathOut (ES:DI) while PathCall puts the
// old one in kPathIn.
bool Rename(std::string_view from, std::string_view to, uint8_t mode) {
  if (!PutPath(ds::kPathOut, to)) return false;
  machine::Regs r = DataRegs(0x56);
  r.set_al(mode);
  r.di = ds::kPathOut;
  return PathCall(from, r);
}

}  // namespace

bool DosRename(std::string_view from, std::string_view to) {
  return Rename(from, to, 0);
}

bool DosReplace(std::string_view from, std::string_view to) {
  return Rename(from, to, kReplaceMode);
}

bool DosGiveUpReplace(std::string_view from, std::string_view to) {
  return Rename(from, to, kGiveUpMode);
}

bool DosGetAttr(std::string_view path, uint8_t& attr) {
  uint16_t word = 0;
  if (!DosGetAttrWord(path, word)) return false;
  // Drops the high byte: a word of 0420h gives 20h, without kAttrReparsePoint.
  attr = uint8_t(word);
  return true;
}

bool DosGetAttrWord(std::string_view path, uint16_t& word) {
  machine::Regs r = DataRegs(0x43);
  r.set_al(0);
  if (!PathCall(path, r)) return false;
  word = r.cx;
  return true;
}

bool DosSetAttr(std::string_view path, uint8_t attr) {
  machine::Regs r = DataRegs(0x43);
  r.set_al(1);
  r.cx = attr;
  return PathCall(path, r);
}

bool DosRemoveDir(std::string_view path) {
  machine::Regs r = DataRegs(0x3A);
  return PathCall(path, r);
}

bool DosEof(DosFile& file) {
  uint8_t byte;
  return !Peek(file, byte);
}

bool DosReadLine(DosFile& file, std::string& line) {
  line.clear();
  uint8_t byte;
  // Tells the end of the file from an empty line, which returns true with no text. A last line
  // without an ending still counts.
  if (!Peek(file, byte)) return false;
  while (Peek(file, byte)) {
    ++file.next;
    if (byte == kLf) break;
    if (byte == kCr) {
      // The LF may lie in the next block; Peek then refills the buffer, so the pair still ends
      // just one line.
      if (Peek(file, byte) && byte == kLf) ++file.next;
      break;
    }
    if (line.size() < kMaxLineLength) line += char(byte);
  }
  return true;
}

bool DosWriteLine(DosFile& file, std::string_view text) {
  size_t n = text.size() < kMaxLineLength ? text.size() : kMaxLineLength;
  uint8_t* p = ds::At(kWriteHalf);
  std::memcpy(p, text.data(), n);
  p[n] = kCr;
  p[n + 1] = kLf;
  // At most 255 + 2 = 257 bytes, well within the 2048 of the write half.
  uint16_t count = uint16_t(n + 2);
  return DosWrite(file, ds::kSegment, kWriteHalf, count) == count;
}
