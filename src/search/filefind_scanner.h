// The FileFind scanner: keeps the entries of the list that meet a criterion on their name,
// size or stamp and, with SubDirs, adds those of every directory branch of the list. It
// never opens a file. In the list the wildcard is matched by WildcardMatch; in walked
// directories the file system's own find does the matching.
#pragma once

#include <cstdint>

#include "search/filefind_criteria.h"

constexpr char kFileFindScanning[] = "FileFind: Scanning Current List...";

struct FileEntry;

void FileFindScan(const FindCriterion& criterion, bool sub_dirs, bool scan_selected);
// The test for entries of the starting list: the wildcard on the name; the size range on
// files only; the stamp range on files, directories and drives alike.
bool EntryMatches(const FindCriterion& criterion, const FileEntry& entry);
