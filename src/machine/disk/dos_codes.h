// The DOS codes the disk services speak: error codes in AX with the carry set, attribute
// bits, the longest path.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace machine::disk {

// DOS error codes, as the services return them in AX with the carry set.
constexpr uint16_t kErrInvalidFunction = 1;
constexpr uint16_t kErrFileNotFound = 2;
constexpr uint16_t kErrPathNotFound = 3;
constexpr uint16_t kErrTooManyOpenFiles = 4;
constexpr uint16_t kErrAccessDenied = 5;
constexpr uint16_t kErrInvalidHandle = 6;
constexpr uint16_t kErrInvalidAccessCode = 12;
constexpr uint16_t kErrInvalidDrive = 15;
constexpr uint16_t kErrCurrentDirectory = 16;
constexpr uint16_t kErrNotSameDevice = 17;
constexpr uint16_t kErrNoMoreFiles = 18;
constexpr uint16_t kErrNotReady = 21;
constexpr uint16_t kLfnUnsupported = 0x7100;  // AX of every 71xxh call DOS does not know

// DOS attribute bits.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrLabel = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;
// The attribute word's reparse-point bit (above the DOS byte, as in Windows' attributes): a
// symbolic link, or a directory that is the root of another mounted file system.
constexpr uint16_t kAttrReparsePoint = 0x0400;
// Finds report a symbolic link with it too: in the attribute word of the long-file-name find
// data, and as bit 6 of the plain DOS search record's attribute byte (a bit DOS never sets in
// a find).
constexpr uint8_t kDtaAttrLink = 0x40;

constexpr int kMaxPath = 260;  // longest path a service takes or hands back, terminator included

inline void Fail(Regs& r, uint16_t code) {
  r.carry = true;
  r.ax = code;
}

}  // namespace machine::disk
