// A lower folder reaching up into one above it: the layering check must name this line.
#pragma once

#include "filelist/file_entry.h"
#include "ui/screen.h"
