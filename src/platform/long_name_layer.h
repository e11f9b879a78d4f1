// Directory searches, changes of directory and current-directory queries, through the
// Windows 95 long-file-name services when they answer and plain DOS otherwise.
//
// Every operation leaves its result in DosErrorCode (0 = success, else the DOS code: 2 file
// not found, 3 path not found, 15 invalid drive, 18 no more files, 21 not ready, ...). One
// directory search runs at a time: starting a new one abandons the running one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The find data of one directory entry: the Win32 find-data layout that INT 21h AX=714Eh
// and 714Fh fill (DOS date and time format), followed by two fields of our own. The working
// path has room for one character more than a path may have, so that a caller can tell a
// path that is too long from one that fits.
#pragma pack(push, 1)
struct FindRecord {
  uint32_t Attributes;    // the low byte is the DOS attribute byte
  uint64_t CreationTime;  // DOS packed date (high word) and time (low word) in the low half
  uint64_t AccessTime;
  uint64_t WriteTime;  // last write: the stamp the program uses
  uint32_t SizeHigh;
  uint32_t SizeLow;
  uint8_t Reserved[8];
  char LongName[260];     // zero-terminated
  char ShortName[14];     // zero-terminated 8.3 name
  char DisplayText[261];  // a listing's working path for the entry; never set by a find
  uint32_t Extra;         // cleared by every find
};
#pragma pack(pop)
static_assert(sizeof(FindRecord) == 583, "FindRecord is 583 bytes");
static_assert(offsetof(FindRecord, DisplayText) == 318,
              "the long-file-name services fill 318 bytes");

// The plain DOS search record (the DTA of INT 21h AH=4Eh/4Fh).
#pragma pack(push, 1)
struct DosSearchRecord {
  uint8_t Reserved[21];  // kept by DOS between find-first and find-next
  uint8_t Attr;
  uint32_t Time;  // packed time (low word) and date (high word)
  uint32_t Size;
  char Name[13];  // zero-terminated 8.3 name
};
#pragma pack(pop)
static_assert(sizeof(DosSearchRecord) == 43, "the DOS search record is 43 bytes");

// Attributes bit of an entry that is a symbolic link, shown as what it points to (the
// reparse-point bit); a plain DOS find reports it as bit 6 of the attribute byte, which the
// layer moves here.
constexpr uint32_t kFindAttrLink = 0x400;
constexpr uint8_t kDosAttrLink = 0x40;

constexpr uint16_t kLfnUnsupported = 0x7100;  // AX with carry: function not supported
constexpr uint8_t kNoRequiredAttr = 0xFF;

// DOS error codes the callers test.
constexpr int16_t kErrFileNotFound = 2;
constexpr int16_t kErrPathNotFound = 3;
constexpr int16_t kErrInvalidDrive = 15;
constexpr int16_t kErrNotReady = 21;
constexpr int16_t kErrNoMoreFiles = 18;

extern bool LfnAvailable;
extern int16_t DosErrorCode;
extern uint16_t FindHandle;
extern uint8_t RequiredAttr;
extern DosSearchRecord DosSearchRec;

void InitLongNameLayer();
bool ProbeLongNames();

void FindFirstEntry(std::string_view pattern, uint8_t allowed, uint8_t required,
                    FindRecord& record);
void FindNextEntry(FindRecord& record);
void FindCloseEntry(uint16_t handle);
void FillMissingNames(FindRecord& record);

std::string GetLongPathName(std::string_view path);  // "" when the system refuses
void SetDrive(char letter);
void ChangeDir(std::string_view path);
// The same through the plain DOS service alone, where an 8.3 name must be taken as the alias
// it is (the long-file-name service takes an exact long name first).
void ChangeDirShort(std::string_view path);
std::string GetCurrentDir(int drive);  // 0 = current, 1 = A:, ...; always ends with "\"

// The DOS (8.3) current directory of a drive (INT 21h AH=47h) in the same form: drive
// letter, ":\", the path and a closing "\". Leaves DosErrorCode alone.
std::string GetShortCurrentDir(int drive);
// The current drive's letter (INT 21h AH=19h).
char CurrentDriveLetter();

// A zero-terminated text in a fixed field of a record, read (never past the field) and
// written (cut to leave room for the terminator, the rest of the field zeroed).
template <size_t N>
size_t FieldLength(const char (&field)[N]) {
  const void* end = std::memchr(field, 0, N);
  return end ? size_t(static_cast<const char*>(end) - field) : N;
}
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, FieldLength(field));
}
template <size_t N>
std::string_view FieldView(const char (&field)[N]) {
  return std::string_view(field, FieldLength(field));
}
template <size_t N>
void SetField(char (&field)[N], std::string_view text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  for (size_t i = 0; i < n; ++i) field[i] = text[i];
  std::memset(field + n, 0, N - n);
}
