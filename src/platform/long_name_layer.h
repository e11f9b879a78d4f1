// Directory searches, changes of directory and current-directory queries, through the
// Windows 95 long-file-name services when they answer and plain DOS otherwise.
#pragma once

#include <cstdint>
#include <string>

extern bool LfnAvailable;
extern int16_t DosErrorCode;

void InitLongNameLayer();
