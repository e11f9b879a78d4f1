// Finishing a list: readable mixed case for listed 8.3 names, then the sort by the current
// key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct FileEntry;

// Settings.SortType values.
constexpr uint8_t kSortUnsorted = 0;
constexpr uint8_t kSortName = 1;
constexpr uint8_t kSortSize = 2;
constexpr uint8_t kSortPath = 3;
constexpr uint8_t kSortExtension = 4;
constexpr uint8_t kSortTime = 5;
constexpr uint8_t kSortAscii = 6;

constexpr char kAdjustingStatus[] = "Adjusting Uppercasing on Filenames...";
constexpr char kSortingStatus[] = "Sorting...";

void FinishList();
void AdjustNameCase(FileEntry& entry);
// Letters A-Z lowered, then the first character and each one after a blank, "_" or "-"
// raised: README.TXT gives Readme.txt, MY_FILE.DOC gives My_File.doc.
std::string MixedCase(std::string_view text);
void QuickSort(int left, int right);
bool EntryBefore(const FileEntry& x, const FileEntry& y);
bool NameBefore(std::string_view a, std::string_view b);
bool AsciiBefore(std::string_view a, std::string_view b);
bool ClassBefore(const FileEntry& x, const FileEntry& y);
