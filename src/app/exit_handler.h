// The single exit path: FatalError ends the program with a code and a message, and
// ExitHandler runs at every end (normal, refused start, Ctrl+Break, crash).
#pragma once

#include "platform/fatal_error.h"

void InstallExitHandler();  // saves the current exit procedure and puts ExitHandler in its place
void ExitHandler();
