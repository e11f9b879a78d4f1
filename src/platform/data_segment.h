// The program's data segment: the records and buffers that services read and fill through
// far pointers (DS:DX, ES:DI, ...) live at fixed offsets in segment kDataSegment, as the
// static data of a DOS program does. Each area belongs to the unit named beside it.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace ds {

constexpr uint16_t kSegment = machine::kDataSegment;

constexpr uint16_t kFindRecord = 0x0000;    // 318 bytes: long-file-name find data
constexpr uint16_t kDosSearchRec = 0x01A0;  // 43 bytes: the DTA of plain DOS finds
constexpr uint16_t kPathIn = 0x0200;        // 261 bytes: a path or pattern handed to DOS
constexpr uint16_t kPathOut = 0x0310;       // 261 bytes: a path that DOS hands back
constexpr uint16_t kTitleSaved = 0x0420;    // 256 bytes: SavedWindowTitle
constexpr uint16_t kTitleSet = 0x0520;      // 256 bytes: text for SetWindowTitle
constexpr uint16_t kExecBlock = 0x0620;     // 22 bytes: the loader's parameter block
constexpr uint16_t kExecTail = 0x2000;      // 262 bytes: the loader's command tail
constexpr uint16_t kExecProgram = 0x06C0;   // 256 bytes: the program path for the loader
constexpr uint16_t kFileBuffer = 0x0800;    // 4096 bytes: line I/O of INI, help and export
constexpr uint16_t kFileBufferSize = 4096;
constexpr uint16_t kScratch = 0x1800;  // 2048 bytes: short-lived buffers of one call

inline uint8_t* At(uint16_t offset) {
  return machine::Far(kSegment, offset);
}

}  // namespace ds
