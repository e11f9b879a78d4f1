// The single exit path: FatalError ends the program with a code and a message, and
// ExitHandler runs at every end (normal, refused start, Ctrl+Break, crash).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern std::string LastErrorMessage;

[[noreturn]] void FatalError(uint8_t code, std::string_view message);
void InstallExitHandler();  // saves the current exit procedure and puts ExitHandler in its place
void ExitHandler();
