// The start-up sequence: each layer is brought up in order and reported on the scrolling
// start-up screen; a missing resource ends the program through FatalError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/ini_file.h"      // IniPath
#include "search/grep_scanner.h"  // GrepBufferSegment, kGrepBufferSize

// The INI file beside the program: the program path without its last 12 characters (an
// 8.3 program file name), then "SIFTWISE.INI".
std::string MakeIniPath(std::string_view program_path);

// DOS memory blocks (INT 21h AH=48h): the largest free block in bytes, and a new block.
uint32_t LargestFreeBlock();
uint16_t AllocateBlock(uint32_t bytes);

void RunStartupSequence();
