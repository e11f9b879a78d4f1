// One line of the list: the FileEntry record, the counters that summarise the list and the
// operations that fill, copy, shrink and untag it. Every entry is reached through EntryAt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "filelist/file_list_store.h"
#include "platform/dos_file.h"
#include "platform/long_name_layer.h"

#pragma pack(push, 1)
struct FileEntry {
  char LongName[260];     // the name as found; a drive's line text; ".." for the parent entry
  char DisplayPath[260];  // the working path, at most 259 characters; ">" for a root's parent
  uint8_t Attr;           // DOS attribute bits, plus kAttrPathCut
  uint32_t Size;          // low 32 bits of the size (a drive: of its free bytes)
  uint32_t Extra;         // high 32 bits of the size
  uint32_t Time;          // DOS packed date (high word) and time (low word) of the last write
  uint8_t Tagged;         // 1 = tagged
  uint16_t AddedIndex;    // EntryCount when the entry was added: the unsorted order
};
#pragma pack(pop)
static_assert(sizeof(FileEntry) == kFileEntrySize, "FileEntry is 536 bytes");

// Directories and drive lines: the entries that hold others.
constexpr uint8_t kContainerBits = kAttrDirectory | kAttrVolume;
// The entry's working path was longer than DisplayPath holds, so DisplayPath names some
// other place: the list shows the entry, but nothing opens, runs, deletes, reads or walks it.
constexpr uint8_t kAttrPathCut = 0x80;
// The entry is a symbolic link: listed and opened as what it points to, never walked by a
// search (a link can lead back up its own branch or out of the drive).
constexpr uint8_t kAttrLink = 0x40;

constexpr int32_t kListLimit = 2800;     // listings and searches add while below this
constexpr int kDisplayPathLength = 259;  // the long-file-name services' own limit
constexpr char kRootParentPath[] = ">";  // DisplayPath of the parent entry at a root
constexpr char kParentName[] = "..";
constexpr char kNoFilesMatch[] = "No Files Match";  // the one entry of an empty search result

extern int32_t DirCount;
extern uint64_t TotalBytes;  // sums whole 64-bit sizes
extern bool ListIsDrives;
extern bool ListIsSearchResult;

inline uint64_t EntrySize(const FileEntry& e) {
  return (uint64_t(e.Extra) << 32) | e.Size;
}
inline void SetEntrySize(FileEntry& e, uint64_t size) {
  e.Size = uint32_t(size);
  e.Extra = uint32_t(size >> 32);
}
inline bool EntryPathCut(const FileEntry& e) {
  return (e.Attr & kAttrPathCut) != 0;
}
inline bool EntryIsLink(const FileEntry& e) {
  return (e.Attr & kAttrLink) != 0;
}
inline uint64_t RecordSize(const FindRecord& r) {
  return (uint64_t(r.SizeHigh) << 32) | r.SizeLow;
}

void ResetList();
// The search form of AddEntry declines "." and ".."; names that only begin with a dot (the
// hidden files of Linux) are entries like any other.
void AddEntry(const FindRecord& record, uint8_t tag, bool search);
inline bool IsDotEntry(std::string_view name) {
  return name == "." || name == "..";
}
// Where a walk's hits are found: the current directory's short text and whether its drive is
// a CD-ROM, asked once per directory entered instead of once per hit.
struct FoundIn {
  std::string short_dir;
  bool cd_rom = false;
};
FoundIn CurrentFoundIn();
// The working path of a hit found in `where`, as AddFoundEntry gives it (valid until the
// next call).
const std::string& FoundEntryPath(const FindRecord& record, const FoundIn& where);
// AddEntry of the search form, for a hit found in `where` (the current directory).
void AddFoundEntry(const FindRecord& record, uint8_t tag, const FoundIn& where);
void DuplicateEntry(int32_t index, uint8_t tag);
void CopyEntry(int32_t source, int32_t target, uint8_t tag);
void RemoveEntry(int32_t index);
void KeepTaggedOnly();
void ClearAllTags();
bool IsCdRomDrive(std::string_view path);
