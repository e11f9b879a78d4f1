// The file list store: FileEntry records in expanded memory, as many to a group as its four
// pages hold, one group mapped into the page frame at a time.
#pragma once

#include <cstdint>

struct FileEntry;  // filelist/file_entry.h

constexpr int kFileEntrySize = 536;  // the store sees entries as opaque records of this size
constexpr int kPagesPerGroup = 4;
constexpr int kPageBytes = 16384;
constexpr int kEntriesPerGroup = kPagesPerGroup * kPageBytes / kFileEntrySize;  // 122
constexpr int kStoreCapacity = 2960;  // room for the list's 2,801 entries and more
constexpr int kAllocatedGroups = (kStoreCapacity + kEntriesPerGroup - 1) / kEntriesPerGroup;
constexpr int kGroupSlots = 255;
constexpr uint8_t kNoGroup = 255;

extern uint16_t GroupHandles[kGroupSlots];
extern int AllocatedGroupCount;  // handles taken so far (for the release at exit)
extern uint8_t CurrentGroup;
extern uint16_t EmsFrameSegment;  // page-frame segment (EntryWindow = segment:0000)
extern uint16_t EmsTotalPages, EmsFreePages;
extern int32_t EntryCount;
extern int32_t TaggedCount;

bool EmsPresent();
uint8_t EmsPageFrame(uint16_t& segment);
uint8_t EmsPageCounts(uint16_t& total, uint16_t& free);
uint8_t EmsAllocate(uint16_t pages, uint16_t& handle);
uint8_t EmsMapPage(uint16_t handle, uint16_t logical, uint8_t physical);
uint8_t EmsRelease(uint16_t handle);

void ResetFileListStore();  // no handle taken, nothing mapped, no entry (the start of a run)
void MapEntryGroup(int32_t i);
FileEntry& EntryAt(int32_t i);
