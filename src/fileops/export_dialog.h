// The export dialog (Ctrl+C in the browser): a file name and two options on a band across
// the middle of the screen; Enter writes the list and lists the directory (or the drives)
// again, so that a file written into it shows up.
#pragma once

#include <cstdint>

constexpr int16_t kExportHelpTopic = 11;

void ExportDialog();
