// The one way a run gives up: the message is kept for the exit handler, which writes it
// after the exit code, and the program ends with that code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern std::string LastErrorMessage;

[[noreturn]] void FatalError(uint8_t code, std::string_view message);
void ResetFatalError();  // no message kept (the start of a run)
