// The Grep scanner: keeps the files of the list whose contents hold a byte pattern and, with
// SubDirs, adds the matching files of every directory branch of the list. The byte 3Fh ("?")
// in a pattern matches any byte. Without Case Sensitive, a-z and A-Z are the same; bytes
// from 80h up always compare exactly.
#pragma once

#include <cstdint>
#include <string_view>

constexpr uint16_t kGrepBufferSize = 8192;
constexpr char kGrepScanning[] = "Grep: Scanning current list...";

// GrepBuffer: a DOS memory block of kGrepBufferSize bytes, taken once at start-up.
extern uint16_t GrepBufferSegment;
uint8_t* GrepBuffer();

void GrepScan(std::string_view wildcard, std::string_view pattern, bool sub_dirs,
              bool scan_selected, bool case_sensitive);
// Whether the file of the entry at index holds the pattern; false when it cannot be read.
bool FileHasPattern(int32_t index, std::string_view pattern, bool case_sensitive);
// Whether the first count bytes of GrepBuffer hold the pattern; without case_sensitive those
// bytes are upper-cased in place first.
bool BufferHasPattern(int count, std::string_view pattern, bool case_sensitive);
