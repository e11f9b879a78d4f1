// Files through the plain DOS handle services of INT 21h: open (3Dh), create (3Ch), read and
// write (3Fh, 40h), close (3Eh), commit (68h), delete (41h), rename (56h), attributes
// (4300h, 4301h) and remove directory (3Ah). Paths are DOS paths; the machine resolves every
// component by its 8.3 alias or by its long name, so the 8.3 services serve long names too
// and the long-file-name variants (716Ch, 7141h, 7156h, 7143h, 713Ah) are not needed.
//
// Every call leaves its result in DosErrorCode (0 = success). Paths and the line buffers
// live in the data segment; there is one line reader and one line writer at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// DOS attribute bits.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

constexpr uint16_t kNoHandle = 0xFFFF;
constexpr uint8_t kOpenRead = 0, kOpenWrite = 1, kOpenReadWrite = 2;
// DosErrorCode of a path DOS cannot take (too long, or with a NUL in it) and of a write that
// did not take all its bytes (a full disk: DOS itself reports only the shorter count).
constexpr int16_t kErrBadPath = 3;
constexpr int16_t kErrInvalidHandle = 6;
constexpr int16_t kErrWriteFault = 29;
constexpr size_t kMaxDosPath = 259;  // characters, before the terminator
constexpr size_t kMaxLineLength = 255;

struct DosFile {
  uint16_t handle = kNoHandle;
  bool failed = false;  // a call on this file failed since it was opened (checked at the end)
  // The line reader's place in its buffer.
  uint16_t next = 0;
  uint16_t filled = 0;
  bool drained = false;  // the last read of the file returned nothing
};

bool DosOpen(DosFile& file, std::string_view path, uint8_t mode = kOpenRead);
bool DosCreate(DosFile& file, std::string_view path, uint8_t attr = 0);  // truncates
// Blocks to and from a far buffer; each returns the count moved (short at the end of the
// file, 0 on failure).
uint16_t DosRead(DosFile& file, uint16_t segment, uint16_t offset, uint16_t count);
uint16_t DosWrite(DosFile& file, uint16_t segment, uint16_t offset, uint16_t count);
bool DosCommit(DosFile& file);  // what was written is on the disk when this returns
bool DosRewind(DosFile& file);  // back to the first byte (AX=4200h), the line buffer emptied
bool DosClose(DosFile& file);   // the handle is given back even when the close fails

bool DosDelete(std::string_view path);
bool DosRename(std::string_view from, std::string_view to);  // fails when `to` exists
// Renames `from` over `to` in one step: afterwards `to` is either the old or the new file,
// never missing. The directory is on the disk when this returns.
bool DosReplace(std::string_view from, std::string_view to);
// The replacement of `to` by `from` is given up: `from` goes, `to` stays as it was, and the
// user is told at the end of the run that `to` was not saved, and why.
bool DosGiveUpReplace(std::string_view from, std::string_view to);
bool DosGetAttr(std::string_view path, uint8_t& attr);
// The whole attribute word, with the bit above the DOS byte that marks a symbolic link or
// the root of another mounted file system (what a branch walk must not enter).
constexpr uint16_t kAttrReparsePoint = 0x0400;
bool DosGetAttrWord(std::string_view path, uint16_t& word);
bool DosSetAttr(std::string_view path, uint8_t attr);
bool DosRemoveDir(std::string_view path);

// Text lines: CR LF, LF alone or CR alone ends a line. A longer line gives its first 255
// characters and the rest is skipped. False at the end of the file or on failure.
bool DosReadLine(DosFile& file, std::string& line);
bool DosEof(DosFile& file);  // nothing more to read
// Writes text and a CR LF (the text cut to 255 characters).
bool DosWriteLine(DosFile& file, std::string_view text);
