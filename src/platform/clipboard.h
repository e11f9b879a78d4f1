// The Windows clipboard as Windows offers it to DOS programs (INT 2Fh AX=1700h-1708h).
#pragma once

#include <cstdint>

constexpr uint16_t kClipboardText = 1;  // CF_TEXT

void ClipboardInit();
bool ClipboardAvailable();
bool ClipboardOpen();
// The bytes at segment:offset become the clipboard's content in the given format.
bool ClipboardSetData(uint16_t format, uint16_t segment, uint16_t offset, uint16_t size);
bool ClipboardClose();
