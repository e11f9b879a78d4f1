// Filling the list from the disk: the current directory and the drive list.
#pragma once

#include <string>

void ListCurrentDirectory();
void ListDrives(bool progress, bool echo);
