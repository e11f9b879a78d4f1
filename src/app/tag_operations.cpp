// The tag loops walk the whole list through EntryAt, one entry at a time.
#include "app/tag_operations.h"

#include <string_view>

#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "platform/formatting.h"

namespace {

// '!' '@' '#' '$' '%' '^' '&' '*' '(' ')' are Shift with 1 2 3 4 5 6 7 8 9 0.
constexpr std::string_view kShiftedDigits = "!@#$%^&*()";
// Paired by position with kShiftedDigits: '!' at 0 gives '1', ')' at 9 gives '0'.
constexpr std::string_view kDigitsInShiftOrder = "1234567890";

char UpperInitial(const FileEntry& e) {
  return UpperAscii(e.LongName[0]);
}

bool Untagged(const FileEntry& e) {
  return e.Tagged == 0;
}

// Counts without looking at the old flag, so callers check Untagged first; a second call would
// count the entry twice.
void SetTag(FileEntry& e) {
  e.Tagged = 1;
  ++TaggedCount;
}

constexpr std::array<char, kScanCodes> BuildScanCodeTable() {
  std::array<char, kScanCodes> t{};
  using namespace std::string_view_literals;  // the rows hold NULs for Ctrl, Shift, Alt
  // The sv suffix keeps the length past embedded NULs. The first literal is split after \x1B
  // because the digits that follow would otherwise join the hex escape.
  constexpr std::string_view kRows[] = {
      "\0\x1B"
      "1234567890-=\b\t"sv,  // 00h to 0Fh
      "QWERTYUIOP[]\r\0"
      "AS"sv,                  // 10h to 1Fh
      "DFGHJKL;'`\0\\ZXCV"sv,  // 20h to 2Fh
      "BNM,./\0*\0 "sv,        // 30h to 39h; the rest are function and keypad keys
  };
  // Runs on across the rows, so a character's overall position is its scan code: 'A' is 16 + 14 =
  // 1Eh. Codes after the last row stay NUL.
  int code = 0;
  for (std::string_view row : kRows)
    for (char c : row) t[code++] = c;
  return t;
}

}  // namespace

const std::array<char, kScanCodes> ScanCodeTable = BuildScanCodeTable();

void TagAll() {
  for (int32_t i = 0; i < EntryCount; ++i) EntryAt(i).Tagged = 1;
  TaggedCount = EntryCount;
}

void InvertTags() {
  for (int32_t i = 0; i < EntryCount; ++i) {
    FileEntry& e = EntryAt(i);
    e.Tagged = uint8_t(1 - e.Tagged);
  }
  // Holds only if the count was right before: 3 tagged of 10 become 7.
  TaggedCount = EntryCount - TaggedCount;
}

void TagDirectories() {
  for (int32_t i = 0; i < EntryCount; ++i) {
    FileEntry& e = EntryAt(i);
    if (Untagged(e) && (e.Attr & kAttrDirectory)) SetTag(e);
  }
}

void TagFiles() {
  for (int32_t i = 0; i < EntryCount; ++i) {
    FileEntry& e = EntryAt(i);
    if (Untagged(e) && !(e.Attr & (kAttrDirectory | kAttrVolume))) SetTag(e);
  }
}

// Only the entry's initial is folded, so c must already be upper case.
void TagByInitial(char c) {
  for (int32_t i = 0; i < EntryCount; ++i) {
    FileEntry& e = EntryAt(i);
    if (Untagged(e) && UpperInitial(e) == c) SetTag(e);
  }
}

void JumpToInitial(char c, int32_t& cursor) {
  for (int32_t i = 0; i < EntryCount; ++i)
    if (UpperInitial(EntryAt(i)) == c) {
      cursor = i;
      return;
    }
}

// The second loop stops before the cursor's own entry; without another match the cursor stays put.
void NextByInitial(int32_t& cursor, char c) {
  c = ShiftedDigit(c);
  for (int32_t i = cursor + 1; i < EntryCount; ++i)
    if (UpperInitial(EntryAt(i)) == c) {
      cursor = i;
      return;
    }
  for (int32_t i = 0; i < cursor && i < EntryCount; ++i)
    if (UpperInitial(EntryAt(i)) == c) {
      cursor = i;
      return;
    }
}

// The index must name an existing entry; the browser loop checks this with HaveEntry.
bool ToggleTag(int32_t index) {
  FileEntry& e = EntryAt(index);
  e.Tagged = uint8_t(1 - e.Tagged);
  // Reads the flag after the flip, so a newly set tag adds one.
  TaggedCount += e.Tagged ? 1 : -1;
  return e.Tagged == 1;
}

char ShiftedDigit(char c) {
  size_t at = kShiftedDigits.find(c);
  return at == std::string_view::npos || c == 0 ? c : kDigitsInShiftOrder[at];
}

bool IsShiftedDigit(char c) {
  return c != 0 && kShiftedDigits.find(c) != std::string_view::npos;
}

bool IsInitial(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}
